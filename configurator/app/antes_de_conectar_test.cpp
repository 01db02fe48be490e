// The main window before any connection, offscreen, in the two states a new user meets: no
// Conexion.ini beside the program, and a Conexion.ini that names a database that is missing. Every
// control stays alive: a page or a schedule that was never loaded says so and changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "configurator/app/main_window.h"
#include "configurator/app/marketplace_links.h"
#include "configurator/app/test_application.h"
#include "configurator/main/dialog_launcher_test_support.h"
#include "configurator/main/main_test_support.h"
#include "configurator/tokens/marketplace_tokens.h"

namespace sorvex::configurator::app {
namespace {

// The two start states. SinIni has no Conexion.ini in the program folder. BaseFaltante has one
// that names a file that is not in the schema database's folder.
enum class Estado { SinIni, BaseFaltante };

// The fixture is parameterized by Estado. Its members are built in declaration order, so base_ and
// ui_ exist before principal_ reads the folder, and every model exists before ventana_ takes them.
class AntesDeConectar : public ::testing::TestWithParam<Estado> {
protected:
    // Both states start from the same program folder. BaseFaltante then saves a Conexion.ini
    // beside it that points at NOEXISTE.FDB, which sits next to the real base but is never
    // created.
    static std::filesystem::path carpeta(const testkit::SchemaDatabase& base) {
        if (GetParam() == Estado::SinIni) return test::carpetaPrograma(base.path(), false);
        const std::filesystem::path c = test::carpetaPrograma(base.path(), false);
        GuardaConexion(c / "Conexion.ini", test::conexionA(base.folder() / "NOEXISTE.FDB"));
        return c;
    }

    // Linking first lets the window's controls reach the models. processEvents lets the show and
    // layout events run before a test reads visibility or enabled state.
    void SetUp() override {
        EnlazaVinculos(ventana_, principal_, paginas_, rest_);
        ventana_.show();
        QApplication::processEvents();
    }

    // A control that is not found is recorded as a failure that carries its object name, so a
    // renamed widget shows in the output.
    template <typename T = QPushButton>
    T* control(const QString& nombre) {
        auto* w = ventana_.findChild<T*>(nombre);
        EXPECT_NE(w, nullptr) << nombre.toStdString();
        return w;
    }
    // The boxes shown by `accion`, alone.
    std::vector<std::string> cajas(const std::function<void()>& accion) {
        // Only the texts added by the action are returned. For example, with 3 boxes before and 4
        // after, the result holds just the fourth.
        const size_t antes = ui_.texts().size();
        accion();
        // This runs queued reactions to the action so that their boxes are counted too.
        QApplication::processEvents();
        const auto todas = ui_.texts();
        return {todas.begin() + static_cast<std::ptrdiff_t>(antes), todas.end()};
    }
    bool segundoEstado() const { return GetParam() == Estado::BaseFaltante; }

    ConAplicacion app_;  // the program's one application
    testkit::SchemaDatabase base_;
    testkit::FakeUi ui_;
    // The options come from the folder that carpeta prepares for the current state.
    Principal principal_{test::opcionesEn(carpeta(base_)), ui_};
    PaginasTienda paginas_{principal_};
    Frecuencias frecuencias_{principal_};
    ParametrosGenerales parametros_{principal_};
    ClientesPortal clientes_{principal_};
    test::LanzadorGrabador lanzador_;
    RestPrincipal rest_{net::HttpClient({.timeoutMs = 1000, .connectTo = {"api.ebay.com:443:127.0.0.1:1"}}), ui_};
    TfmPrincipal ventana_{principal_, paginas_, ModelosGenerales{frecuencias_, parametros_, clientes_}, ui_, lanzador_};
};

// This is the reason text shared by every no-connection box. Save failures put it after their own
// line and a "\r".
const std::string kSinConexion = "No hay conexión con la base de datos.";

// In both states, each Shopify account page (S, S2, S3) keeps its access-type combo enabled.
// Switching it to client credentials changes the label and fields without showing any box.
TEST_P(AntesDeConectar, ShopifyCambiaSusCamposDeAccesoSinCargarNada) {
    for (const std::string k : {"S", "S2", "S3"}) {
        SCOPED_TRACE(k);
        // The combo's object name comes from the schema descriptor of account k.
        auto* combo = control<QComboBox>(QString::fromStdString(schema::descriptor(k).c.tipoAcceso));
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEnabled());
        const int cliente = combo->findText(QStringLiteral("Credenciales del cliente"));
        ASSERT_GE(cliente, 0);
        // Nothing loaded: the token's layout, the one a new account starts with.
        auto visible = [&](const std::string& nombre) {
            return control<QWidget>(QString::fromStdString(nombre + k))->isVisibleTo(ventana_.pagina(k));
        };
        EXPECT_EQ(control<QLabel>(QString::fromStdString("lAcceso" + k))->text(), QStringLiteral("Token: "));
        EXPECT_TRUE(visible("eToken"));
        EXPECT_FALSE(visible("eClienteId"));
        EXPECT_FALSE(visible("eSecreto"));
        // The switch is done as a user does it: the index changes, activated is emitted, then
        // focus leaves for the page's cancel button. No step may show a box.
        EXPECT_TRUE(cajas([&] {
                        combo->setCurrentIndex(cliente);
                        emit combo->activated(cliente);
                        emit qApp->focusChanged(combo, control<QPushButton>(QString::fromStdString("btnCancelar" + k)));
                    }).empty());
        EXPECT_EQ(control<QLabel>(QString::fromStdString("lAcceso" + k))->text(), QStringLiteral("Cliente ID: "));
        EXPECT_FALSE(control<QWidget>(QString::fromStdString("eToken" + k))->isEnabled());
        EXPECT_TRUE(control<QWidget>(QString::fromStdString("eClienteId" + k))->isEnabled());
    }
}

// This test runs only when there is a Conexion.ini. Each token button shows exactly one
// no-connection box, and none asks the program to exit.
TEST_P(AntesDeConectar, LosBotonesDeTokenDicenQueNoHayConexion) {
    if (!segundoEstado()) GTEST_SKIP() << "sin Conexion.ini la página Marketplace está deshabilitada";
    for (const char* b : {"Button23", "btnGeneraTokenAM", "btnVerificaTokenAM"}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(cajas([&] { control(QString::fromLatin1(b))->click(); }), std::vector<std::string>{kSinConexion});
    }
    EXPECT_EQ(ui_.exitRequests(), 0);
}

// For the article and order schedules, with fixed hours chosen, four actions each give one
// no-connection box and leave the grid empty: add, delete, focus entering the grid and focus
// leaving it.
TEST_P(AntesDeConectar, LasHorasNoCargadasDicenQueNoHayConexionYNoAgreganFilas) {
    if (!segundoEstado()) GTEST_SKIP() << "sin Conexion.ini la frecuencia está deshabilitada";
    auto* g = ventana_.general;
    for (GeneralWidgets::Horas* h : {&g->articulos, &g->pedidos}) {
        h->rbHoras->click();
        EXPECT_EQ(cajas([&] { h->btnAgregar->click(); }), std::vector<std::string>{kSinConexion});
        EXPECT_EQ(h->grid->rowCount(), 0);
        EXPECT_EQ(cajas([&] { h->btnEliminar->click(); }), std::vector<std::string>{kSinConexion});
        EXPECT_EQ(cajas([&] { emit qApp->focusChanged(h->rbCada, h->grid); }), std::vector<std::string>{kSinConexion});
        EXPECT_EQ(cajas([&] { emit qApp->focusChanged(h->grid, h->rbCada); }), std::vector<std::string>{kSinConexion});
        EXPECT_EQ(h->grid->rowCount(), 0);
    }
}

// Each save button shows its page's failure line followed by the reason. Cases flagged soloConIni
// are only checked in BaseFaltante.
TEST_P(AntesDeConectar, AceptarDiceElFalloDeLaPaginaConLaRazon) {
    struct Caso {
        const char* boton;
        std::string texto;
        bool soloConIni;
    };
    const std::vector<Caso> casos = {
        {"btnGuardarSH", "Error al guardar datos de Shopify.\r" + kSinConexion, false},
        {"btnGuardarSHCta2", "Error al guardar datos de Shopify.\r" + kSinConexion, false},
        {"Button20", "Error al guardar datos.\r" + kSinConexion, false},
        {"Button31", "Error al guardar datos de Presta Shop.\r" + kSinConexion, false},
        {"Button11", "Error al guardar datos.\r" + kSinConexion, true},
        {"Button8", "Error al guardar datos.\r" + kSinConexion, true},
    };
    for (const auto& c : casos) {
        // Without Conexion.ini, these buttons' pages are among the disabled ones and cannot be
        // clicked.
        if (c.soloConIni && !segundoEstado()) continue;
        SCOPED_TRACE(c.boton);
        EXPECT_EQ(cajas([&] { control(QString::fromLatin1(c.boton))->click(); }), std::vector<std::string>{c.texto});
    }
    EXPECT_EQ(ui_.exitRequests(), 0);
}

// This test runs only without Conexion.ini. The first list must be disabled, the second must stay
// enabled, and the mail-page Aceptar buttons still explain their failure.
TEST_P(AntesDeConectar, SinConexionIniSoloSeDeshabilitaLoQueNoPuedeFuncionar) {
    if (segundoEstado()) GTEST_SKIP() << "con Conexion.ini nada se deshabilita";
    auto* g = ventana_.general;
    const std::vector<QWidget*> deshabilitados = {ventana_.pagina("O"),      ventana_.pagina("O2"),
                                                  ventana_.pagina("O3"),     ventana_.pagina("O4"),
                                                  ventana_.PageControl3,     ventana_.pnlMarketplace,
                                                  ventana_.gbFrecuencia,     g->pnlBotonesGenerales,
                                                  g->tsServidorSmtp};
    for (QWidget* w : deshabilitados) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    const std::vector<QWidget*> habilitados = {
        ventana_.pagina("G"), ventana_.pagina("S"),  ventana_.pagina("S2"), ventana_.pagina("S3"),
        ventana_.pagina("PS"), ventana_.tsSmtp,      ventana_.tsMensajes,   g->dblcFlete,
        control<QWidget>(QStringLiteral("cbInicioAtm")), control<QWidget>(QStringLiteral("tsNotificaciones")),
        g->btnAceptarCorreo, g->btnAceptarMensajes,  ventana_.gbConexion};
    for (QWidget* w : habilitados) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

    // An "Aceptar" left enabled says why nothing was saved.
    g->pcCorreo->setCurrentWidget(control<QWidget>(QStringLiteral("tsNotificaciones")));
    const std::vector<std::string> sinConexion{"Error al guardar datos.\r" + kSinConexion};
    EXPECT_EQ(cajas([&] { g->btnAceptarCorreo->click(); }), sinConexion);
    EXPECT_EQ(cajas([&] { g->btnAceptarMensajes->click(); }), sinConexion);
}

// The name generator gives each instance a readable suffix, SinIni or BaseFaltante, instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Estados, AntesDeConectar, ::testing::Values(Estado::SinIni, Estado::BaseFaltante),
                         [](const auto& info) { return info.param == Estado::SinIni ? "SinIni" : "BaseFaltante"; });

}  // namespace
}  // namespace sorvex::configurator::app
