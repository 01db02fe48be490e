#pragma once
// Two ends of a database address that never answer, on 127.0.0.1, for what a connection attempt does
// when the network does nothing:
// - ServidorMudo accepts every connection, reads what comes and never writes: a server that hangs,
//   or a port forwarded to nowhere. It notes when each connection opened and closed.
// - PuertoQueDescarta listens with a full queue and never accepts: the system drops every new
//   attempt's first packet, as a host behind a firewall that drops does, and connect() retries it for
//   about 2 minutes. Destroying it closes the port, so a waiting attempt is refused at its next retry.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace sorvex::testkit {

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

class PuertoQueDescarta {
public:
    PuertoQueDescarta();
    ~PuertoQueDescarta();
    PuertoQueDescarta(const PuertoQueDescarta&) = delete;
    PuertoQueDescarta& operator=(const PuertoQueDescarta&) = delete;

    int puerto() const { return puerto_; }

private:
    int escucha_ = -1;
    int relleno_ = -1;  // the one connection the queue holds
    int puerto_ = 0;
};

// Runs `prueba` with the port of each end that never answers (a ServidorMudo, then a
// PuertoQueDescarta) under a trace that names it; each end is closed once `prueba` returns.
void conCadaPuertoSinRespuesta(const std::function<void(int puerto)>& prueba);

// Waits, up to `limite`, until no attach given up on is still inside the database client (an attempt
// on a server that never answers lasts until the client's own time-out): a process must not end under
// one. True once none is.
bool esperaIntentosFuera(std::chrono::seconds limite = std::chrono::seconds(30));

// A root of the database client for a program of its own (its FIREBIRD variable): the system's files,
// and a configuration whose loopback server is `puerto`. A plain path whose file is not there then
// goes to that port, as "127.0.0.1/<port>:<path>" would. The character sets are copied, not linked:
// the client finds them relative to the real path.
std::filesystem::path raizCliente(const std::filesystem::path& carpeta, int puerto);

}  // namespace sorvex::testkit
