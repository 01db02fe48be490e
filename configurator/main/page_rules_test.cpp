// The rules of the settings pages, as tables of cases over the pages' descriptors.
#include "configurator/main/page_rules.h"

#include <gtest/gtest.h>

namespace sorvex::configurator {
namespace {

using schema::descriptor;
using schema::EstadoPagina;

// Enabled state of a control after a rule: 1 enabled, 0 disabled, -1 not set.
int habilitado(const EstadoPagina& e, const std::string& control) {
    // Returns -1 when the rule never touched the control, else the stored bool as 1 or 0, so the
    // tables can tell a disabled group from one the rule left alone.
    const auto it = e.habilitado.find(control);
    return it == e.habilitado.end() ? -1 : it->second;
}

// Each row sets only the document-type code on a fresh state and runs the rule once. For example,
// {"AM","V",false} enables the point-of-sale group, disables the orders group and enables the
// additional group, while "P" on the same page enables the orders group and leaves the additional
// group untouched.
TEST(ReglaTipoDocumento, CadaPaginaHabilitaSusGruposSegunElCodigo) {
    struct Caso {
        const char* tienda;
        const char* tipo;
        bool alSalir;
        int pv, pedidos, adicional;  // -1: untouched
    };
    // A -1 in the additional column marks pages where that code does not touch the group: every
    // code on G, O..O4, PS and L, and "P" or "R" on AM, M and S.
    const Caso casos[] = {
        {"AM", "O", false, 1, 0, 0},  {"AM", "V", false, 1, 0, 1},  {"AM", "P", false, 0, 1, -1},
        {"AM", "R", true, 0, 1, -1},  {"M", "V", false, 1, 0, 1},   {"M2", "O", true, 1, 0, 0},
        {"M3", "R", false, 0, 1, -1}, {"S", "V", false, 1, 0, 1},   {"S2", "P", false, 0, 1, -1},
        {"S3", "O", true, 1, 0, 0},   {"G", "V", false, 1, 0, -1},  {"G", "P", false, 0, 1, -1},
        {"O", "O", false, 1, 0, -1},  {"O2", "P", false, 0, 1, -1}, {"O3", "O", true, 1, 0, -1},
        {"O4", "P", true, 0, 1, -1},  {"PS", "O", false, 1, 0, -1}, {"PS", "P", false, 0, 1, -1},
        {"L", "O", false, 1, 0, -1},  {"L", "P", true, 0, 1, -1},
        // eBay and ClaroShop only when the combo is left, and only their point-of-sale panel.
        {"E", "O", false, -1, -1, -1}, {"E", "O", true, 1, -1, -1}, {"E", "P", true, 0, -1, -1},
        {"C", "P", false, -1, -1, -1}, {"C", "O", true, 1, -1, -1},
    };
    for (const auto& c : casos) {
        // Labels each failure with the store, the code and the trigger, since the loop shares one
        // test body.
        SCOPED_TRACE(std::string(c.tienda) + " " + c.tipo + (c.alSalir ? " al salir" : " al cerrar"));
        const auto& d = descriptor(c.tienda);
        EstadoPagina e;
        // The rule reads the code from the combo's text, stored under the descriptor's name for
        // that combo.
        e.texto[d.c.tipoDocto] = c.tipo;
        ReglaTipoDocumento(d, e, c.alSalir);
        EXPECT_EQ(habilitado(e, GrupoPuntoVenta(d)), c.pv);
        EXPECT_EQ(habilitado(e, GrupoPedidos(d)), c.pedidos);
        EXPECT_EQ(habilitado(e, GrupoAdicional(d)), c.adicional);
    }
}

// Two runs on the same state. "V" enables the additional group; "R" then disables point of sale
// and enables orders but does not set the additional group, so the 1 from the first run stays.
TEST(ReglaTipoDocumento, RemisionTrasVentaMostradorDejaLosDatosAdicionales) {
    const auto& d = descriptor("M");
    EstadoPagina e;
    e.texto[d.c.tipoDocto] = "V";
    ReglaTipoDocumento(d, e, false);
    e.texto[d.c.tipoDocto] = "R";
    ReglaTipoDocumento(d, e, false);
    EXPECT_EQ(habilitado(e, GrupoPuntoVenta(d)), 0);
    EXPECT_EQ(habilitado(e, GrupoPedidos(d)), 1);
    EXPECT_EQ(habilitado(e, GrupoAdicional(d)), 1);
}

// On every page listed, the new-customer radio disables the combo and empties its "Cliente
// Mostrador" text. The consignee radio enables the combo and leaves it empty. Only Shopify-family
// pages also set the address-keeping check, which follows the combo; elsewhere it stays -1.
TEST(ReglaClientePedidos, ClienteNuevoDeshabilitaYLimpiaConsignatarioHabilitaVacio) {
    for (const char* tienda : {"O", "O2", "O3", "O4", "G", "S", "S2", "S3", "PS", "E", "L", "M", "M2", "M3"}) {
        SCOPED_TRACE(tienda);
        const auto& d = descriptor(tienda);
        const auto& c = d.c;
        EstadoPagina e;
        e.texto[c.cliCombo] = "Cliente Mostrador";
        // Marks cliNuevo as the checked one of the two radios given as the group.
        e.marcaRadio(c.cliNuevo, {c.cliNuevo, c.cliConsig});
        ReglaClientePedidos(d, e);
        EXPECT_EQ(habilitado(e, c.cliCombo), 0);
        EXPECT_EQ(e.textoDe(c.cliCombo), "");
        const bool shopify = d.familia == schema::Familia::Shopify;
        EXPECT_EQ(habilitado(e, CheckConservarDireccion(d)), shopify ? 0 : -1);

        e.marcaRadio(c.cliConsig, {c.cliNuevo, c.cliConsig});
        ReglaClientePedidos(d, e);
        EXPECT_EQ(habilitado(e, c.cliCombo), 1);
        EXPECT_EQ(e.textoDe(c.cliCombo), "");
        EXPECT_EQ(habilitado(e, CheckConservarDireccion(d)), shopify ? 1 : -1);
    }
}

TEST(ReglaClientePedidos, MercadoLibreTresHabilitaSoloSuBusqueda) {
    const auto& d = descriptor("M3");
    EstadoPagina e;
    e.marcaRadio(d.c.cliConsig, {d.c.cliNuevo, d.c.cliConsig});
    ReglaClientePedidos(d, e);
    // The whole map is compared, so on M3 the consignee radio must enable its own look-up and set
    // nothing else, neither the combo's usual name nor a check.
    EXPECT_EQ(e.habilitado, (std::map<std::string, bool>{{"dblClieConsigML_Cta3", true}}));
}

// On all four pages the occasional-customer radio enables the combo and asks for the notice. Where
// a new-customer radio exists, it disables and empties the combo and asks for no notice.
TEST(ReglaClienteVentaMostrador, EventualHabilitaYPideElAvisoNuevoDeshabilitaYLimpia) {
    for (const char* tienda : {"M", "M2", "M3", "AM"}) {
        SCOPED_TRACE(tienda);
        const auto& d = descriptor(tienda);
        const auto& c = d.c;
        EstadoPagina e;
        // Only the occasional radio's marked state is set here, with no group given, before the
        // first run.
        e.marcado[c.vmConsig] = true;
        auto efecto = ReglaClienteVentaMostrador(d, e);
        EXPECT_TRUE(efecto.avisoClienteEventual);
        EXPECT_EQ(habilitado(e, c.vmCombo), 1);
        // The Amazon descriptor has an empty vmNuevo, so the second half is skipped there.
        if (c.vmNuevo.empty()) continue;  // Amazon has only "Cliente eventual"
        e.texto[c.vmCombo] = "Público en general";
        e.marcaRadio(c.vmNuevo, {c.vmNuevo, c.vmConsig});
        efecto = ReglaClienteVentaMostrador(d, e);
        EXPECT_FALSE(efecto.avisoClienteEventual);
        EXPECT_EQ(habilitado(e, c.vmCombo), 0);
        EXPECT_EQ(e.textoDe(c.vmCombo), "");
    }
    // These pin the look-up names the descriptors give two pages, names that differ from the
    // pattern of the others.
    EXPECT_EQ(descriptor("M2").c.vmCombo, "dblClieConsigMLVM_Cta2");
    EXPECT_EQ(descriptor("AM").c.vmCombo, "dblClienteEventualpvAM");
}

// Every descriptor, with each of its three warehouse radios checked alone. Only the list radio
// enables the grid and returns it as the focus. The bool compares with habilitado as 1 or 0.
TEST(ReglaAlmacenes, SoloLaListaHabilitaYEnfocaLaRejilla) {
    for (const auto& d : schema::descriptores()) {
        SCOPED_TRACE(d.codigo);
        for (const std::string& radio : {d.c.almPedidos, d.c.almTodos, d.c.almLista}) {
            EstadoPagina e;
            e.marcaRadio(radio, {d.c.almPedidos, d.c.almTodos, d.c.almLista});
            const auto efecto = ReglaAlmacenes(d, e);
            const bool lista = radio == d.c.almLista;
            EXPECT_EQ(habilitado(e, GridAlmacenes(d)), lista);
            EXPECT_EQ(efecto.foco, lista ? GridAlmacenes(d) : "");
        }
    }
}

// "S" is a page without this rule: both states of the box must leave the enabled map empty. On the
// other pages the currency look-up follows the box both ways.
TEST(ReglaPreciosEnTienda, MercadoLibreYAmazonSiguenLaCasillaConSuMoneda) {
    for (const char* tienda : {"M", "M2", "M3", "AM", "S"}) {
        SCOPED_TRACE(tienda);
        const auto& d = descriptor(tienda);
        for (bool marcado : {true, false}) {
            EstadoPagina e;
            ReglaPreciosEnTienda(d, e, marcado);
            if (std::string(tienda) == "S")
                EXPECT_TRUE(e.habilitado.empty());
            else
                EXPECT_EQ(habilitado(e, d.c.moneda), marcado);
        }
    }
    EXPECT_EQ(descriptor("M2").c.moneda, "dblMonedaGralML_Cta2");
    EXPECT_EQ(descriptor("AM").c.moneda, "dblMonedasAM");
}

// Each row names the control left and the group expected next. The rows after the comment expect
// "" because that page has no rule for the control, even where a sibling page has one (O's key vs
// O2's, G's key vs its secret, S2's price vs S's).
TEST(FocoAlSalir, UnCasoPorFilaDeLaTabla) {
    struct Caso {
        const char* tienda;
        std::string control;
        std::string foco;
    };
    const Caso casos[] = {
        {"M", "eSECRETM", "gbArticulosM"},
        {"M2", "eSECRETM2", "gbArticulosM2"},
        {"M3", "gbArticulosM3", "gbDocumentosM3"},
        {"E", "gbArticulosE", "gbDocumentosE"},
        {"L", "gbArticulosL", "gbDocumentosL"},
        {"C", "gbArticulosC", "gbPedidosC"},
        {"O", "eKEYO", "gbArticulosO"},
        {"G", "eKEYG", "gbArticulosG"},
        {"S", "eTokenS", "gbArticulosS"},
        {"S2", descriptor("S2").c.precio, "gbArticulosS2"},
        {"S3", descriptor("S3").c.precio, "gbArticulosS3"},
        // Controls without a rule.
        {"O2", "eKEYO2", ""},
        {"G", "eSECRETG", ""},
        {"S", descriptor("S").c.precio, ""},
        {"AM", "gbArticulosAM", ""},
    };
    // Each call gets a fresh descriptor lookup and no state, so rows do not affect one another.
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.tienda) + " " + c.control);
        EXPECT_EQ(FocoAlSalir(descriptor(c.tienda), c.control), c.foco);
    }
}

TEST(PrimeraPaginaDe, LasPestanasConPaginasEligenLaPrimera) {
    EXPECT_EQ(PrimeraPaginaDe("eCommerce"), "WooCommerce");
    EXPECT_EQ(PrimeraPaginaDe("General"), "Parámetros generales");
    EXPECT_EQ(PrimeraPaginaDe("Notificaciones por correo electrónico"), "Servidor SMTP");
    // Any tab other than the three listed gives no page.
    EXPECT_EQ(PrimeraPaginaDe("Marketplace"), std::nullopt);
}

}  // namespace
}  // namespace sorvex::configurator
