#pragma once
// The one application of a window test program, made by the first test that needs it and kept to the
// end of the program: Qt keeps per-application state (styles, popups, the active window, the modal
// stack) that a second QApplication in the same process does not get back cleanly, so no test makes
// one of its own and the tests pass in any order.
#include <QApplication>

namespace sorvex::configurator::app {

struct ConAplicacion {
    ConAplicacion() {
        static int argc = 1;
        static char nombre[] = "prueba";
        static char* argv[] = {nombre, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};

}  // namespace sorvex::configurator::app
