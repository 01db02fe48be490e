/*
 * Turns SIGINT and SIGTERM into a call on the window thread through a pipe: the handler writes the
 * signal's number as one byte, and a QSocketNotifier on the read end calls lee(), which drains the
 * pipe and passes each byte to alRecibir_. A handler cannot reach an object, so the pipe, the
 * saved handlers and the flags live at file scope, and the constructor refuses a second instance.
 * The first signal arms an alarm whose handler ends the process if the clean exit has not come by
 * then. The destructor restores the previous handlers, cancels the alarm and closes the pipe,
 * resetting it to -1 so a new instance can be made.
 */
#include "platform/ui/qt/signal_exit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sorvex::ui {

namespace {

// -1 means no instance exists; the constructor throws when the read end is already open.
int tuberia[2] = {-1, -1};
struct sigaction anteriorInt {};
struct sigaction anteriorTerm {};
struct sigaction anteriorAlrm {};
volatile sig_atomic_t inmediata = 0;
volatile sig_atomic_t ultimaSenal = 0;

// Async-signal-safe: a write, an alarm or _exit, errno kept.
void manejador(int senal) {
    if (inmediata) ::_exit(0);
    const int guardado = errno;
    // Only the first signal arms the alarm, so later signals cannot push the deadline back; the
    // exit code still uses the last one, e.g. SIGTERM then SIGINT gives 128 + 2 = 130.
    if (ultimaSenal == 0) ::alarm(SalidaPorSenal::kPlazoSalidaSegundos);
    ultimaSenal = senal;
    const unsigned char byte = static_cast<unsigned char>(senal);
    // The write end is non-blocking, so when the pipe is full the byte is lost instead of the
    // handler blocking.
    [[maybe_unused]] const ssize_t n = ::write(tuberia[1], &byte, 1);
    errno = guardado;
}

// The clean end did not come in time.
void plazoVencido(int) { ::_exit(128 + ultimaSenal); }

void instala(struct sigaction* anteriorDeInt, struct sigaction* anteriorDeTerm) {
    struct sigaction accion {};
    accion.sa_handler = manejador;
    sigemptyset(&accion.sa_mask);
    // With SA_RESTART, calls interrupted by the signal on the window thread resume instead of
    // failing with EINTR.
    accion.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &accion, anteriorDeInt);
    ::sigaction(SIGTERM, &accion, anteriorDeTerm);
}

}  // namespace

SalidaPorSenal::SalidaPorSenal(std::function<void(int)> alRecibir, QObject* parent)
    : QObject(parent), alRecibir_(std::move(alRecibir)) {
    if (tuberia[0] >= 0) throw std::logic_error("SalidaPorSenal: ya hay una instancia");
    // The non-blocking read end lets lee() read until the pipe is empty without blocking;
    // O_CLOEXEC keeps both ends out of child processes.
    if (::pipe2(tuberia, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("No se pudo crear la tubería de señales: ") + std::strerror(errno));
    notificador_ = new QSocketNotifier(tuberia[0], QSocketNotifier::Read, this);
    connect(notificador_, &QSocketNotifier::activated, this, [this] { lee(); });

    inmediata = 0;
    ultimaSenal = 0;
    struct sigaction alarma {};
    alarma.sa_handler = plazoVencido;
    sigemptyset(&alarma.sa_mask);
    ::sigaction(SIGALRM, &alarma, &anteriorAlrm);
    instala(&anteriorInt, &anteriorTerm);
}

void SalidaPorSenal::salidaInmediata(bool activa) { inmediata = activa ? 1 : 0; }

void SalidaPorSenal::reinstala() { instala(nullptr, nullptr); }

SalidaPorSenal::~SalidaPorSenal() {
    inmediata = 0;
    ::sigaction(SIGINT, &anteriorInt, nullptr);
    ::sigaction(SIGTERM, &anteriorTerm, nullptr);
    ::alarm(0);
    ::sigaction(SIGALRM, &anteriorAlrm, nullptr);
    ultimaSenal = 0;
    // The notifier goes before the descriptor it watches is closed.
    delete notificador_;
    ::close(tuberia[0]);
    ::close(tuberia[1]);
    tuberia[0] = tuberia[1] = -1;
}

void SalidaPorSenal::lee() {
    unsigned char byte = 0;
    // The loop ends when a read returns no byte, which on the non-blocking pipe happens once it is
    // empty.
    while (::read(tuberia[0], &byte, 1) == 1) {
        if (alRecibir_) alRecibir_(byte);
    }
}

}  // namespace sorvex::ui
