#pragma once
// The window side of the marketplace links and of the Shopify access type: the "Generar Token" and
// "Verificar" buttons of the eBay and Amazon pages, bound to the link models of configurator/tokens,
// and the "Tipo de acceso: " combos of the Shopify pages. The browser opens through
// QDesktopServices::openUrl. Everything the buttons do runs through the window's guard, so nothing
// they throw ends the program.
#include <QObject>

#include "configurator/app/main_window.h"
#include "configurator/rest/rest_helpers.h"

namespace sorvex::configurator::app {

// Adds the buttons to the eBay and Amazon pages and binds them and the Shopify combos. `rest` is the
// window's web client (its response buffer), alive as long as the window.
void EnlazaVinculos(TfmPrincipal& ventana, Principal& principal, PaginasTienda& paginas, RestPrincipal& rest);

}  // namespace sorvex::configurator::app
