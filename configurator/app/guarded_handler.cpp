/*
 * Runs an action in a try block; a std::exception becomes an error box and a false result.
 */
#include "configurator/app/guarded_handler.h"

#include <exception>

#include "configurator/app/connection_watch.h"

namespace sorvex::configurator::app {

bool conAviso(ui::UiServices& ui, const std::function<void()>& accion) {
    const AccionVigilada vigilada(ui);
    try {
        accion();
        return true;
    } catch (const std::exception& e) {
        avisaFallo(ui, e);
    }
    return false;
}

}  // namespace sorvex::configurator::app
