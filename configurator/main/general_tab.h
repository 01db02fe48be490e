#pragma once
// The "Aceptar" buttons of the General tab's three pages. "Parámetros generales" saves the schedules
// first and writes the parameters only when they were saved; the two notification pages save the
// parameters alone. Every save writes every parameter key; a successful one loads the page's models
// again and shows "La información se guardo correctamente.".
#include "configurator/main/general_params.h"
#include "configurator/main/schedules.h"

namespace sorvex::configurator {

// "Parámetros generales": true when both were saved.
bool AceptarParametrosGenerales(Frecuencias& frecuencias, ParametrosGenerales& parametros, ui::UiServices& ui);
// "Notificaciones por correo electrónico" and "Notificaciones por mensaje".
bool AceptarNotificaciones(ParametrosGenerales& parametros, ui::UiServices& ui);

}  // namespace sorvex::configurator
