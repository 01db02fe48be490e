/*
 * Derives, from a store descriptor, the names of the controls on that store's configuration page,
 * and applies the page's enable, text and focus rules to an EstadoPagina. The name helpers return
 * a family's own name where it has one, else a generic prefix joined to the store code, with an
 * account suffix for later accounts. The rule functions read texts and check marks from the state
 * and write back `habilitado` and `texto` by those names. Some also return an EfectoRegla that
 * asks the caller to move the focus or show a warning. FocoAlSalir and PrimeraPaginaDe only answer
 * where the focus goes next and which page a tab opens on.
 */
#include "configurator/main/page_rules.h"

#include <map>

namespace sorvex::configurator {

using schema::DescriptorTienda;
using schema::EstadoPagina;
using schema::Familia;

namespace {

// The account's suffix in the names of Mercado Libre ("_Cta2"), Shopify ("Cta2") and WooCommerce
// ("WOCta2"); empty for account 1.
std::string cuentaEnNombre(const DescriptorTienda& d, const char* prefijo) {
    // Account 2 with prefix "_Cta" gives "_Cta2"; account 1 gives "" for every family, so the
    // first account keeps the plain name.
    return d.cuenta == 1 ? std::string() : prefijo + std::to_string(d.cuenta);
}

// The name of one of a page's groups: the store's own where it has one, else prefix + store code.
struct NombresGrupo {
    // A null entry means the family has no name of its own for this group and falls back to `otro`
    // plus the store code.
    const char *amazon, *mercado, *shopify, *magento, *woo, *otro;
};

std::string nombreGrupo(const DescriptorTienda& d, const NombresGrupo& n) {
    auto propio = [&](const char* nombre, const std::string& sufijo) {
        // For example, GrupoAdicional on a Magento store passes a null `magento`, so the result is
        // "gbAdicional" followed by the store code.
        return nombre ? nombre + sufijo : n.otro + d.codigo;
    };
    switch (d.familia) {
        case Familia::Amazon: return propio(n.amazon, "");
        case Familia::MercadoLibre: return propio(n.mercado, cuentaEnNombre(d, "_Cta"));
        case Familia::Shopify: return propio(n.shopify, cuentaEnNombre(d, "Cta"));
        case Familia::Magento: return propio(n.magento, "");
        // Only a WooCommerce account above 1 takes `woo` with its "WOCta<n>" suffix; account 1
        // falls through to `otro` + code.
        case Familia::WooCommerce:
            if (d.cuenta > 1) return propio(n.woo, cuentaEnNombre(d, "WOCta"));
            break;
        default: break;
    }
    // Families without a case (eBay, ClaroShop, PrestaShop, Linio) always get `otro` followed by
    // the store code.
    return n.otro + d.codigo;
}

}  // namespace

std::string GrupoPuntoVenta(const DescriptorTienda& d) {
    return nombreGrupo(d, {"gbVM_AM", "gbPVM", "gbPuntoVentasSH", "gbDoctoOrdventas", "gbPV", "gbPV"});
}
std::string GrupoPedidos(const DescriptorTienda& d) {
    return nombreGrupo(d, {"gbVE_AM", "gbDoctoVeM", "gbPedidosSH", "gbDoctoPedidosECM", "gbPedidos", "gbPedidos"});
}
std::string GrupoAdicional(const DescriptorTienda& d) {
    return nombreGrupo(d, {"gbAdicionalVM_AM", "gbAdicionalPVM", "gbAdicionalPVSH", nullptr, nullptr, "gbAdicional"});
}
std::string GridAlmacenes(const DescriptorTienda& d) {
    static const std::map<std::string, std::string> propios = {
        {"O", "wwDBGrid8"}, {"G", "wwDBGrid10"}, {"C", "wwDBGrid5"}, {"E", "wwDBGrid6"}, {"L", "wwDBGrid3"}};
    // These store codes keep fixed grid names that win over the family rule below.
    if (const auto it = propios.find(d.codigo); it != propios.end()) return it->second;
    return nombreGrupo(d, {"dbgAlmacenesAM", "dbgAlmacenesM", nullptr, nullptr, "dbgAlmacenes", "dbgAlmacenes"});
}
std::string CheckConservarDireccion(const DescriptorTienda& d) {
    // Account 1 gives "cbConsDirConsig", account 3 "cbConsDirConsigSH3"; no family is checked
    // here.
    return d.cuenta == 1 ? "cbConsDirConsig" : "cbConsDirConsigSH" + std::to_string(d.cuenta);
}

void ReglaTipoDocumento(const DescriptorTienda& d, EstadoPagina& e, bool alSalir) {
    const std::string tipo = e.textoDe(d.c.tipoDocto);
    const std::string pv = GrupoPuntoVenta(d), pedidos = GrupoPedidos(d);
    switch (d.familia) {
        case Familia::Amazon:
        case Familia::MercadoLibre:
        case Familia::Shopify:
            // Point-of-sale types; the additional group only for a counter sale, and kept otherwise.
            if (tipo == "O" || tipo == "V") {
                e.habilitado[pv] = true;
                e.habilitado[pedidos] = false;
                e.habilitado[GrupoAdicional(d)] = tipo == "V";
            } else {
                e.habilitado[pv] = false;
                e.habilitado[pedidos] = true;
            }
            break;
        case Familia::Magento:
            e.habilitado[pv] = tipo == "O" || tipo == "V";
            // Magento always enables exactly one of the two groups: pedidos is the negation of the
            // value just stored for pv.
            e.habilitado[pedidos] = !e.habilitado[pv];
            break;
        case Familia::WooCommerce:
        case Familia::PrestaShop:
        case Familia::Linio:
            // Here only "O" enables the point-of-sale group; "V" enables pedidos, unlike the two
            // cases above.
            e.habilitado[pv] = tipo == "O";
            e.habilitado[pedidos] = tipo != "O";
            break;
        case Familia::Ebay:
        case Familia::ClaroShop:
            // eBay and ClaroShop change the point-of-sale group only when the control is left, and
            // never touch pedidos.
            if (alSalir) e.habilitado[pv] = tipo == "O";
            break;
    }
}

void ReglaClientePedidos(const DescriptorTienda& d, EstadoPagina& e) {
    const auto& c = d.c;
    // Stores without a client combo, or whose steps have no client radios, leave the state
    // untouched.
    if (c.cliCombo.empty() || d.pasos.sinRadiosCliente) return;
    const bool consignatario = e.estaMarcado(c.cliConsig);
    const bool nuevo = !c.cliNuevo.empty() && e.estaMarcado(c.cliNuevo);
    // With neither radio checked nothing changes, so the combo keeps whatever state it had.
    if (!consignatario && !nuevo) return;
    e.habilitado[c.cliCombo] = consignatario;
    // Disabling the combo also clears its text, so a hidden client is not kept as the selection.
    if (!consignatario) e.texto[c.cliCombo] = "";
    if (d.familia == Familia::Shopify) e.habilitado[CheckConservarDireccion(d)] = consignatario;
}

EfectoRegla ReglaClienteVentaMostrador(const DescriptorTienda& d, EstadoPagina& e) {
    const auto& c = d.c;
    EfectoRegla efecto;
    if (!d.pasos.clientePV || c.vmCombo.empty()) return efecto;
    if (e.estaMarcado(c.vmConsig)) {
        e.habilitado[c.vmCombo] = true;
        // Only the consignee choice asks the caller for the occasional-client warning; the "new"
        // choice disables and empties the combo without it.
        efecto.avisoClienteEventual = true;
    } else if (!c.vmNuevo.empty() && e.estaMarcado(c.vmNuevo)) {
        e.habilitado[c.vmCombo] = false;
        e.texto[c.vmCombo] = "";
    }
    return efecto;
}

EfectoRegla ReglaAlmacenes(const DescriptorTienda& d, EstadoPagina& e) {
    EfectoRegla efecto;
    const bool lista = e.estaMarcado(d.c.almLista);
    e.habilitado[GridAlmacenes(d)] = lista;
    // The grid gets the focus only when it has just been enabled; an unchecked list returns an
    // empty effect.
    if (lista) efecto.foco = GridAlmacenes(d);
    return efecto;
}

void ReglaPreciosEnTienda(const DescriptorTienda& d, EstadoPagina& e, bool marcado) {
    // Only Mercado Libre and Amazon pages have a currency control tied to prices in the store;
    // other families return unchanged.
    if (d.familia != Familia::MercadoLibre && d.familia != Familia::Amazon) return;
    e.habilitado[d.c.moneda] = marcado;
}

// Returns the control that should take the focus when `control` is left, or an empty string when
// the page has no jump. Names are built from the store code k, so "eKEY" + k belongs only to that
// store.
std::string FocoAlSalir(const DescriptorTienda& d, const std::string& control) {
    const std::string k = d.codigo;
    const std::string articulos = "gbArticulos" + k, documentos = "gbDocumentos" + k;
    switch (d.familia) {
        case Familia::MercadoLibre:
            if (control == "eSECRET" + k) return articulos;
            if (control == articulos) return documentos;
            break;
        case Familia::Ebay:
        case Familia::Linio:
            if (control == articulos) return documentos;
            break;
        case Familia::ClaroShop:
            if (control == articulos) return GrupoPedidos(d);
            break;
        case Familia::WooCommerce:
            if (d.cuenta == 1 && control == "eKEY" + k) return articulos;
            break;
        case Familia::Magento:
            if (control == "eKEY" + k) return articulos;  // "Contraseña:"
            break;
        case Familia::Shopify:
            if (d.cuenta == 1 && control == "eToken" + k) return articulos;
            // Later Shopify accounts have no token box, so leaving the price control jumps to the
            // articles group instead.
            if (d.cuenta > 1 && control == d.c.precio) return articulos;
            break;
        default: break;
    }
    return {};
}

// Tabs not listed have no fixed first page, and the caller gets nullopt.
std::optional<std::string_view> PrimeraPaginaDe(std::string_view pestana) {
    if (pestana == "eCommerce") return "WooCommerce";
    if (pestana == "General") return "Parámetros generales";
    if (pestana == "Notificaciones por correo electrónico") return "Servidor SMTP";
    return std::nullopt;
}

}  // namespace sorvex::configurator
