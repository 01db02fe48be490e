// The window's marketplace buttons and Shopify access combos, offscreen: wiring only (the flows are
// tested on their models in configurator/tokens).
#include "configurator/app/marketplace_links.h"
#include "configurator/app/test_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "configurator/main/dialog_launcher.h"
#include "configurator/main/dialog_launcher_test_support.h"
#include "configurator/main/main_test_support.h"
#include "configurator/tokens/marketplace_tokens.h"

namespace sorvex::configurator::app {
namespace {

TEST(VinculosVentana, BotonesDeEbayYAmazonYCombosDeAccesoShopify) {
    ConAplicacion app;  // the program's one application
    testkit::SchemaDatabase base;
    testkit::FakeUi ui;
    Principal principal{test::opcionesEn(test::carpetaPrograma(base.path())), ui};
    PaginasTienda paginas{principal};
    Frecuencias frecuencias{principal};
    ParametrosGenerales parametros{principal};
    ClientesPortal clientes{principal};
    test::LanzadorGrabador lanzador;
    RestPrincipal rest{net::HttpClient({.timeoutMs = 1000, .connectTo = {"api.ebay.com:443:127.0.0.1:1"}}), ui};
    TfmPrincipal ventana(principal, paginas, ModelosGenerales{frecuencias, parametros, clientes}, ui, lanzador);
    EnlazaVinculos(ventana, principal, paginas, rest);
    ventana.show();
    ASSERT_TRUE(ui.boxes().empty()) << ui.texts().front();

    for (const char* b : {"Button23", "btnAceptToken", "btnGeneraTokenAM", "btnVerificaTokenAM"})
        ASSERT_NE(ventana.findChild<QPushButton*>(QString::fromLatin1(b)), nullptr) << b;
    EXPECT_FALSE(ventana.findChild<QPushButton*>(QStringLiteral("btnAceptToken"))->isEnabled());

    // Amazon with no stored account: the guard's message, through the window.
    ventana.findChild<QPushButton*>(QStringLiteral("btnGeneraTokenAM"))->click();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(textos::kTiendaNoAlmacenada)});

    // eBay unreachable: the eBay message, and the program goes on.
    ventana.findChild<QPushButton*>(QStringLiteral("Button23"))->click();
    EXPECT_EQ(ui.texts().size(), 2u);
    EXPECT_EQ(ui.exitRequests(), 0);

    // Shopify 2: choosing "Credenciales del cliente" shows the client fields.
    auto* combo = ventana.findChild<QComboBox*>(QString::fromStdString(paginas.pagina("S2").d.c.tipoAcceso));
    ASSERT_NE(combo, nullptr);
    const int cliente = combo->findText(QStringLiteral("Credenciales del cliente"));
    ASSERT_GE(cliente, 0);
    combo->setCurrentIndex(cliente);
    emit combo->activated(cliente);
    EXPECT_EQ(paginas.pagina("S2").estado.textoDe("lAccesoS2"), "Cliente ID: ");
    EXPECT_FALSE(ventana.findChild<QLineEdit*>(QStringLiteral("eTokenS2"))->isEnabled());
    EXPECT_TRUE(ventana.findChild<QLineEdit*>(QStringLiteral("eClienteIdS2"))->isEnabled());
}

}  // namespace
}  // namespace sorvex::configurator::app
