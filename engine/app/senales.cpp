/*
 * Turns SIGINT and SIGTERM into calls on the Qt event thread. The handler writes the signal number
 * as one byte into a non-blocking pipe, and a socket notifier on the pipe's read end drains it and
 * hands each number to the stored action. The pipe and the previous handlers sit in file-scope
 * state shared by the handler and the single permitted instance.
 */
#include "engine/app/senales.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sorvex::engine::app {

namespace {

// Both ends at -1 mean no instance exists, and the constructor checks the read end for that.
int tuberia[2] = {-1, -1};
struct sigaction anteriorInt {};
struct sigaction anteriorTerm {};

// Async-signal-safe: one write, errno kept.
void manejador(int senal) {
    const int guardado = errno;
    const unsigned char byte = static_cast<unsigned char>(senal);
    // The write end is non-blocking, so with a full pipe the byte is dropped instead of the
    // handler blocking.
    [[maybe_unused]] const ssize_t n = ::write(tuberia[1], &byte, 1);
    errno = guardado;
}

}  // namespace

SalidaPorSenal::SalidaPorSenal(std::function<void(int)> alRecibir, QObject* parent)
    : QObject(parent), alRecibir_(std::move(alRecibir)) {
    if (tuberia[0] >= 0) throw std::logic_error("SalidaPorSenal: ya hay una instancia");
    if (::pipe2(tuberia, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("No se pudo crear la tubería de señales: ") + std::strerror(errno));
    notificador_ = new QSocketNotifier(tuberia[0], QSocketNotifier::Read, this);
    connect(notificador_, &QSocketNotifier::activated, this, [this] { lee(); });

    struct sigaction accion {};
    accion.sa_handler = manejador;
    sigemptyset(&accion.sa_mask);
    accion.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &accion, &anteriorInt);
    ::sigaction(SIGTERM, &accion, &anteriorTerm);
}

// The old handlers are restored before the pipe closes, so this handler never writes to a closed
// descriptor. Resetting the ends to -1 allows a new instance.
SalidaPorSenal::~SalidaPorSenal() {
    ::sigaction(SIGINT, &anteriorInt, nullptr);
    ::sigaction(SIGTERM, &anteriorTerm, nullptr);
    delete notificador_;
    ::close(tuberia[0]);
    ::close(tuberia[1]);
    tuberia[0] = tuberia[1] = -1;
}

void SalidaPorSenal::lee() {
    unsigned char byte = 0;
    // One notification may cover several signals, so this loops until the non-blocking read finds
    // the pipe empty.
    while (::read(tuberia[0], &byte, 1) == 1) {
        if (alRecibir_) alRecibir_(byte);
    }
}

}  // namespace sorvex::engine::app
