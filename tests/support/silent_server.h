#pragma once
// A database server's address that accepts connections and never answers, and a root of the database
// client that sends a local database's attach there once its file is away.
//
// A local path attaches through the embedded engine; with the file away the client goes on to the
// server of its loopback provider (RemoteServicePort of the client's configuration): with the root
// below given to a child process as FIREBIRD, that is the silent listener, the same connect as to
// "127.0.0.1/<port>:<path>", and the file put back is the database that is there again.
//
//   testkit::ServidorMudo servidor;
//   const fs::path raiz = testkit::raizCliente(carpeta / "cliente", servidor.puerto());
//   ... start the child with "FIREBIRD=" + raiz.string() ...
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace sorvex::testkit {

// Accepts every connection on 127.0.0.1, reads what comes and never writes; notes when each opened
// and closed.
class ServidorMudo {
public:
    using Reloj = std::chrono::steady_clock;
    struct Visita {
        Reloj::time_point abierta;
        std::optional<Reloj::time_point> cerrada;
    };

    ServidorMudo();
    ~ServidorMudo();
    ServidorMudo(const ServidorMudo&) = delete;
    ServidorMudo& operator=(const ServidorMudo&) = delete;

    int puerto() const { return puerto_; }
    std::vector<Visita> visitas() const;

private:
    void atiende();

    int escucha_ = -1;
    int puerto_ = 0;
    std::atomic<bool> fin_ = false;
    std::thread hilo_;
    mutable std::mutex m_;
    std::vector<std::pair<int, size_t>> abiertas_;  // descriptor, visit
    std::vector<Visita> visitas_;
};

// A root of the database client for a child process alone, made in `carpeta`: the system's files,
// and a configuration whose loopback server is `puerto` (and whose engine shares a database file
// with other processes). The character sets are copied, not linked: the client finds them relative
// to the real path.
std::filesystem::path raizCliente(const std::filesystem::path& carpeta, int puerto);

}  // namespace sorvex::testkit
