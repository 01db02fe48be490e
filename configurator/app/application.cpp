/*
 * Sends every event through Qt's usual dispatch inside a catch: a std::exception that escapes a
 * handler goes to avisa, or to standard error while avisa is unset, and that event then counts as
 * not handled.
 */
#include "configurator/app/application.h"

#include <cstdio>
#include <exception>

namespace sorvex::configurator::app {

bool AplicacionConfigurador::notify(QObject* receptor, QEvent* evento) {
    try {
        return QApplication::notify(receptor, evento);
    } catch (const std::exception& e) {
        if (avisa)
            avisa(e.what());
        else
            std::fprintf(stderr, "%s\n", e.what());
    }
    return false;
}

}  // namespace sorvex::configurator::app
