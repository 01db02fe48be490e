/*
 * Implements the General tab's "Aceptar" buttons. Each save is tried in turn, and the first one
 * that fails returns false at once, with no reload and no success box. After every save succeeds,
 * the models are loaded again from what was committed, and only then is the success text shown.
 */
#include "configurator/main/general_tab.h"

namespace sorvex::configurator {

bool AceptarParametrosGenerales(Frecuencias& frecuencias, ParametrosGenerales& parametros, ui::UiServices& ui) {
    // Schedules go first, so a refused hour or minute count returns before `parametros.Guarda`
    // writes any ZELTAR_CONFIG key.
    if (!frecuencias.Guarda()) return false;
    if (!parametros.Guarda()) return false;
    frecuencias.Carga();
    parametros.Carga();
    ui.information(std::string(textos::kGuardadoCorrecto));
    return true;
}

bool AceptarNotificaciones(ParametrosGenerales& parametros, ui::UiServices& ui) {
    if (!parametros.Guarda()) return false;
    parametros.Carga();
    ui.information(std::string(textos::kGuardadoCorrecto));
    return true;
}

}  // namespace sorvex::configurator
