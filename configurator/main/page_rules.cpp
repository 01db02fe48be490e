#include "configurator/main/page_rules.h"

namespace sorvex::configurator {

using schema::DescriptorTienda;
using schema::EstadoPagina;
using schema::Familia;

std::string GrupoPuntoVenta(const DescriptorTienda& d) { return "gbPV" + d.codigo; }
std::string GrupoPedidos(const DescriptorTienda& d) { return "gbPedidos" + d.codigo; }
std::string GrupoAdicional(const DescriptorTienda& d) { return "gbAdicional" + d.codigo; }
std::string GridAlmacenes(const DescriptorTienda& d) { return "dbgAlmacenes" + d.codigo; }
std::string CheckConservarDireccion(const DescriptorTienda& d) { return "chkCONSERVAR_DIR_PRINCIPAL" + d.codigo; }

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
            e.habilitado[pedidos] = !e.habilitado[pv];
            break;
        case Familia::WooCommerce:
        case Familia::PrestaShop:
        case Familia::Linio:
            e.habilitado[pv] = tipo == "O";
            e.habilitado[pedidos] = tipo != "O";
            break;
        case Familia::Ebay:
        case Familia::ClaroShop:
            if (alSalir) e.habilitado[pv] = tipo == "O";
            break;
    }
}

void ReglaClientePedidos(const DescriptorTienda& d, EstadoPagina& e) {
    const auto& c = d.c;
    if (c.cliCombo.empty() || d.pasos.sinRadiosCliente) return;
    const bool consignatario = e.estaMarcado(c.cliConsig);
    const bool nuevo = !c.cliNuevo.empty() && e.estaMarcado(c.cliNuevo);
    if (!consignatario && !nuevo) return;
    e.habilitado[c.cliCombo] = consignatario;
    if (!consignatario) e.texto[c.cliCombo] = "";
    if (d.familia == Familia::Shopify) e.habilitado[CheckConservarDireccion(d)] = consignatario;
}

EfectoRegla ReglaClienteVentaMostrador(const DescriptorTienda& d, EstadoPagina& e) {
    const auto& c = d.c;
    EfectoRegla efecto;
    if (!d.pasos.clientePV || c.vmCombo.empty()) return efecto;
    if (e.estaMarcado(c.vmConsig)) {
        e.habilitado[c.vmCombo] = true;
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
    if (lista) efecto.foco = GridAlmacenes(d);
    return efecto;
}

void ReglaPreciosEnTienda(const DescriptorTienda& d, EstadoPagina& e, bool marcado) {
    if (d.familia != Familia::MercadoLibre && d.familia != Familia::Amazon) return;
    e.habilitado[d.c.moneda] = marcado;
}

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
            if (control == "eSECRET" + k) return articulos;
            break;
        case Familia::Shopify:
            if (d.cuenta == 1 && control == "eToken" + k) return articulos;
            if (d.cuenta > 1 && control == d.c.precio) return articulos;
            break;
        default: break;
    }
    return {};
}

std::optional<std::string_view> PrimeraPaginaDe(std::string_view pestana) {
    if (pestana == "eCommerce") return "WooCommerce";
    if (pestana == "General") return "Parámetros generales";
    if (pestana == "Notificaciones por correo electrónico") return "Servidor SMTP";
    return std::nullopt;
}

}  // namespace sorvex::configurator
