#pragma once
// The one application of a window test program, made by the first test that needs it and kept to the
// end of the program: Qt keeps per-application state (styles, popups, the active window, the modal
// stack) that a second QApplication in the same process does not get back cleanly, so no test makes
// one of its own and the tests pass in any order. It is the program's own application class, so an
// error that leaves a handler meets the same last line of defence; in a test that is a failure.
#include <gtest/gtest.h>

#include <QApplication>

#include "configurator/app/application.h"

namespace sorvex::configurator::app {

struct ConAplicacion {
    ConAplicacion() {
        static int argc = 1;
        static char nombre[] = "prueba";
        static char* argv[] = {nombre, nullptr};
        if (!QApplication::instance()) {
            auto* app = new AplicacionConfigurador(argc, argv);
            app->avisa = [](const std::string& texto) { ADD_FAILURE() << "an error left a handler: " << texto; };
        }
    }
};

}  // namespace sorvex::configurator::app
