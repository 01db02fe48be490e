#pragma once
// SIGINT and SIGTERM end the program the way an answered close does, without the question: the
// signal handler only writes the signal's number to a pipe; a socket notifier reads it on the window
// thread and runs the given action there. When the window thread does not get there in time (it is
// blocked in a request or in the database), the program ends at once after kPlazoSalidaSegundos with
// exit code 128 + the signal's number.
#include <functional>

#include <QObject>
#include <QSocketNotifier>

namespace sorvex::ui {

class SalidaPorSenal : public QObject {
    Q_OBJECT
public:
    // Installs the handlers of SIGINT and SIGTERM; `alRecibir` gets the signal's number on the window
    // thread. One object at a time; the destructor puts the previous handlers back.
    explicit SalidaPorSenal(std::function<void(int)> alRecibir, QObject* parent = nullptr);
    ~SalidaPorSenal() override;
    SalidaPorSenal(const SalidaPorSenal&) = delete;
    SalidaPorSenal& operator=(const SalidaPorSenal&) = delete;

    static constexpr unsigned kPlazoSalidaSegundos = 15;

    // While on, a signal ends the program at once with exit code 0: the window thread is inside a call
    // that nothing interrupts (a connection attempt) and there is nothing to clean up yet.
    void salidaInmediata(bool activa);
    // Puts this object's handlers back over whatever was installed since. The database client
    // installs its own when it first opens a database; they shut its engine down under the program,
    // so the clean-up could no longer roll back and disconnect.
    void reinstala();

private:
    void lee();

    std::function<void(int)> alRecibir_;
    QSocketNotifier* notificador_ = nullptr;
};

}  // namespace sorvex::ui
