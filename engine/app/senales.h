#pragma once
// SIGINT and SIGTERM end the program the way an answered close does, without the question: the
// signal handler only writes the signal's number to a pipe; a socket notifier reads it on the window
// thread and runs the given action there.
#include <functional>

#include <QObject>
#include <QSocketNotifier>

namespace sorvex::engine::app {

class SalidaPorSenal : public QObject {
    Q_OBJECT
public:
    // Installs the handlers of SIGINT and SIGTERM; `alRecibir` gets the signal's number on the window
    // thread. One object at a time; the destructor puts the previous handlers back.
    explicit SalidaPorSenal(std::function<void(int)> alRecibir, QObject* parent = nullptr);
    ~SalidaPorSenal() override;
    SalidaPorSenal(const SalidaPorSenal&) = delete;
    SalidaPorSenal& operator=(const SalidaPorSenal&) = delete;

private:
    void lee();

    std::function<void(int)> alRecibir_;
    QSocketNotifier* notificador_ = nullptr;
};

}  // namespace sorvex::engine::app
