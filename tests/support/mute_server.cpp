/*
 * Provides loopback ports that never answer a connection. ServidorMudo runs one polling thread
 * that accepts every connection, discards what arrives and records when each opened and closed,
 * sharing that record with visitas() under a mutex. PuertoQueDescarta fills a zero backlog with
 * its own connection and never accepts. The free functions wait for the database client's attach
 * attempts to drain, run a test against each kind of port, and build a client root aimed at a
 * chosen port.
 */
#include "tests/support/mute_server.h"

#include "platform/db/db.h"

#include <arpa/inet.h>
#include <firebird/Interface.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace sorvex::testkit {

namespace {

// A listening socket on 127.0.0.1 and a free port; `cola` is listen()'s backlog.
int escuchaEnLoopback(int cola, int& puerto) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it chose.
    dir.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 || ::listen(fd, cola) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no se pudo abrir el puerto de prueba");
    }
    socklen_t largo = sizeof dir;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&dir), &largo);
    puerto = ntohs(dir.sin_port);
    return fd;
}

}  // namespace

ServidorMudo::ServidorMudo() {
    escucha_ = escuchaEnLoopback(16, puerto_);
    hilo_ = std::thread([this] { atiende(); });
}

ServidorMudo::~ServidorMudo() {
    fin_ = true;
    // The thread is joined before the descriptors are closed, so it no longer polls them; with
    // poll's 50 ms timeout the join waits at most about that long.
    hilo_.join();
    for (const auto& [fd, i] : abiertas_) ::close(fd);
    ::close(escucha_);
}

std::vector<ServidorMudo::Visita> ServidorMudo::visitas() const {
    std::lock_guard lock(m_);
    return visitas_;
}

void ServidorMudo::atiende() {
    while (!fin_) {
        std::vector<pollfd> fds{{escucha_, POLLIN, 0}};
        for (const auto& [fd, i] : abiertas_) fds.push_back({fd, POLLIN, 0});
        // The timeout makes the loop recheck fin_ even when nothing arrives; a timeout or a poll
        // error just starts the next round.
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(escucha_, nullptr, nullptr);
            if (fd >= 0) {
                std::lock_guard lock(m_);
                // The stored index is taken before push_back, so it is the index of the visit
                // added next.
                abiertas_.emplace_back(fd, visitas_.size());
                visitas_.push_back({Reloj::now(), std::nullopt});
            }
        }
        for (size_t k = 1; k < fds.size(); ++k) {
            if (!fds[k].revents) continue;
            char buf[4096];
            // Data read is thrown away and the connection stays open; only a read of 0 (peer
            // closed) or an error ends the visit.
            if (::read(fds[k].fd, buf, sizeof buf) > 0) continue;
            std::lock_guard lock(m_);
            for (auto it = abiertas_.begin(); it != abiertas_.end(); ++it) {
                if (it->first != fds[k].fd) continue;
                visitas_[it->second].cerrada = Reloj::now();
                ::close(it->first);
                abiertas_.erase(it);
                break;
            }
        }
    }
}

PuertoQueDescarta::PuertoQueDescarta() {
    // A backlog of 0 holds one connection not yet accepted; once it is there, the queue is full.
    escucha_ = escuchaEnLoopback(0, puerto_);
    // This connection sits in the zero-length backlog, so later attempts to the port find the
    // queue full.
    relleno_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    dir.sin_port = htons(static_cast<uint16_t>(puerto_));
    if (relleno_ < 0 || ::connect(relleno_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
        if (relleno_ >= 0) ::close(relleno_);
        ::close(escucha_);
        throw std::runtime_error("no se pudo llenar la cola del puerto de prueba");
    }
}

PuertoQueDescarta::~PuertoQueDescarta() {
    ::close(relleno_);
    ::close(escucha_);
}

bool esperaIntentosFuera(std::chrono::seconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    // Polls every 10 ms until no attempt is in flight or the deadline passes.
    while (db::Connection::attemptsInFlight() > 0 && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Counted once more, so an attempt that ends right at the deadline still gives true.
    return db::Connection::attemptsInFlight() == 0;
}

void conCadaPuertoSinRespuesta(const std::function<void(int puerto)>& prueba) {
    {
        SCOPED_TRACE("un servidor que acepta y nunca responde");
        // Each end lives in its own block, so its destructor closes the port before the next end
        // is made.
        ServidorMudo mudo;
        prueba(mudo.puerto());
    }
    {
        SCOPED_TRACE("un anfitrión que descarta el intento");
        PuertoQueDescarta descarta;
        prueba(descarta.puerto());
    }
}

std::filesystem::path raizCliente(const std::filesystem::path& carpeta, int puerto) {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    namespace fs = std::filesystem;
    const fs::path sistema = master->getConfigManager()->getRootDirectory();
    fs::create_directories(carpeta / "intl");
    // Only the entries that exist are linked; create_symlink throws if `carpeta` already holds
    // one, so the folder must be fresh.
    for (const char* nombre : {"plugins", "lib", "UDF", "firebird.msg", "plugins.conf"})
        if (fs::exists(sistema / nombre)) fs::create_symlink(sistema / nombre, carpeta / nombre);
    fs::copy_file(sistema / "intl" / "libfbintl.so", carpeta / "intl" / "libfbintl.so");
    fs::copy_file(sistema / "intl" / "fbintl.conf", carpeta / "intl" / "fbintl.conf");
    std::ofstream(carpeta / "firebird.conf") << "ServerMode = SuperClassic\nRemoteServicePort = " << puerto << "\n";
    return carpeta;
}

}  // namespace sorvex::testkit
