#pragma once
// What the configurator's window tests share: the application the windows need, made before them,
// and a way to act on a modal dialog while its opener waits in exec().
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace sorvex::configurator::app::test {

// One application for the whole test program: Qt keeps per-application state (styles, popups) that
// a second QApplication in the same process does not get back cleanly.
struct ConAplicacion {
    ConAplicacion() {
        static int argc = 1;
        static char nombre[] = "prueba";
        static char* argv[] = {nombre, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};

// Runs `accion` on the modal dialog the next call opens (it must close it).
inline void alAbrirse(std::function<void(QWidget& dialogo)> accion) {
    QTimer::singleShot(0, [accion = std::move(accion)] {
        if (QWidget* w = QApplication::activeModalWidget()) accion(*w);
    });
}

}  // namespace sorvex::configurator::app::test
