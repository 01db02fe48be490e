/*
 * Runs a loopback TCP listener that accepts connections and never answers them, recording when
 * each one opened and closed, on a thread the constructor starts and the destructor joins.
 * visitas_ is read under m_, and each entry of abiertas_ pairs an open socket with its index in
 * visitas_. raizCliente prepares a client folder whose firebird.conf sets the remote port to a
 * given one.
 */
#include "tests/support/silent_server.h"

#include <arpa/inet.h>
#include <firebird/Interface.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace sorvex::testkit {

namespace fs = std::filesystem;

ServidorMudo::ServidorMudo() {
    escucha_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    dir.sin_port = 0;
    if (escucha_ < 0 || ::bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 ||
        ::listen(escucha_, 16) != 0) {
        if (escucha_ >= 0) ::close(escucha_);
        throw std::runtime_error("no se pudo abrir el puerto de prueba");
    }
    socklen_t largo = sizeof dir;
    ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo);
    puerto_ = ntohs(dir.sin_port);
    // Started only after the socket listens and puerto_ is set.
    hilo_ = std::thread([this] { atiende(); });
}

ServidorMudo::~ServidorMudo() {
    fin_ = true;
    // The 50 ms poll timeout bounds how long the join waits for the thread to see fin_.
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
        // On timeout or error the list is rebuilt and fin_ checked again.
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(escucha_, nullptr, nullptr);
            if (fd >= 0) {
                std::lock_guard lock(m_);
                // The new socket is polled only from the next round, since fds was built before
                // the accept.
                abiertas_.emplace_back(fd, visitas_.size());
                visitas_.push_back({Reloj::now(), std::nullopt});
            }
        }
        for (size_t k = 1; k < fds.size(); ++k) {
            if (!fds[k].revents) continue;
            char buf[4096];
            // Data is discarded; only end of file or a read error closes the connection and stamps
            // its close time.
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

fs::path raizCliente(const fs::path& carpeta, int puerto) {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    const fs::path sistema = master->getConfigManager()->getRootDirectory();
    fs::create_directories(carpeta / "intl");
    for (const char* nombre : {"plugins", "lib", "UDF", "firebird.msg", "plugins.conf"})
        if (fs::exists(sistema / nombre)) fs::create_symlink(sistema / nombre, carpeta / nombre);
    fs::copy_file(sistema / "intl" / "libfbintl.so", carpeta / "intl" / "libfbintl.so");
    fs::copy_file(sistema / "intl" / "fbintl.conf", carpeta / "intl" / "fbintl.conf");
    std::ofstream(carpeta / "firebird.conf") << "ServerMode = SuperClassic\nRemoteServicePort = " << puerto << "\n";
    return carpeta;
}

}  // namespace sorvex::testkit
