#pragma once
// The rules of the settings pages: which controls a choice enables, disables, clears or focuses. They
// read and set a page's state (configurator/schema/store_settings.h: the control names of the page's
// descriptor and of store_pages.h) and write nothing to the database; the window copies its widgets
// into the state, runs the rule and shows the state again.
//
// One function per rule family, each keyed by the page's descriptor:
//   - the document type (drop-down closed or combo left; eBay and ClaroShop only when left);
//   - the orders' customer ("Crear cliente nuevo" / "Crear consignatario dentro del cliente:");
//   - the point-of-sale customer ("Crear cliente nuevo" / "Cliente eventual", which asks for the
//     occasional-customer notice);
//   - the warehouse radios (the grid only for "Una lista de almacenes:");
//   - the price administration of Mercado Libre and Amazon (the currency look-up);
//   - the focus order when a control is left;
//   - the tabs' first pages.
#include <optional>
#include <string>
#include <string_view>

#include "configurator/schema/store_settings.h"

namespace sorvex::configurator {

// The result of a rule besides the state: the control to focus (when it can take the focus), and
// whether the occasional-customer notice (TfmMnsjClienteEv) is to be shown.
struct EfectoRegla {
    std::string foco;
    bool avisoClienteEventual = false;
};

// The document-type combo's drop-down closed (`alSalir` false) or the combo left (true).
void ReglaTipoDocumento(const schema::DescriptorTienda& d, schema::EstadoPagina& e, bool alSalir);

// A click on either orders' customer radio (reads which one is checked).
void ReglaClientePedidos(const schema::DescriptorTienda& d, schema::EstadoPagina& e);

// A click on either point-of-sale customer radio (Mercado Libre and Amazon).
EfectoRegla ReglaClienteVentaMostrador(const schema::DescriptorTienda& d, schema::EstadoPagina& e);

// A click on any of the three warehouse radios.
EfectoRegla ReglaAlmacenes(const schema::DescriptorTienda& d, schema::EstadoPagina& e);

// The price-administration box of Mercado Libre and Amazon changed (`marcado`: its state).
void ReglaPreciosEnTienda(const schema::DescriptorTienda& d, schema::EstadoPagina& e, bool marcado);

// Leaving a control: the group that takes the focus next, empty when the control has no rule.
// `control` is the control's name as the window gives it ("eSECRETM", "gbArticulosM", ...).
std::string FocoAlSalir(const schema::DescriptorTienda& d, const std::string& control);

// Showing a tab selects its first page: "eCommerce" → "WooCommerce", "General" → "Parámetros
// generales", "Notificaciones por correo electrónico" → "Servidor SMTP"; other tabs, none.
std::optional<std::string_view> PrimeraPaginaDe(std::string_view pestana);

// The names of a page's controls the rules use that the descriptor does not hold.
// The stores' own names where they have them ("gbVM_AM", "gbPuntoVentasSHCta2", "wwDBGrid8", ...),
// else the prefix + store code ("gbPV", "gbPedidos", "gbAdicional", "dbgAlmacenes").
std::string GrupoPuntoVenta(const schema::DescriptorTienda& d);
std::string GrupoPedidos(const schema::DescriptorTienda& d);
std::string GrupoAdicional(const schema::DescriptorTienda& d);
std::string GridAlmacenes(const schema::DescriptorTienda& d);
std::string CheckConservarDireccion(const schema::DescriptorTienda& d);  // Shopify: "cbConsDirConsig", "cbConsDirConsigSH2", ...

}  // namespace sorvex::configurator
