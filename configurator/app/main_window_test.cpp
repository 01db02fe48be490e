// The configurator's main window, offscreen: its wiring to the models (rules are tested there), and
// the program itself started on a database that is missing.
#include "configurator/app/main_window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include "configurator/main/dialog_launcher_test_support.h"
#include "configurator/main/main_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/seed.h"

namespace sorvex::configurator::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class VentanaConfigurador : public ::testing::Test {
protected:
    TfmPrincipal& abre() {
        ventana_ = std::make_unique<TfmPrincipal>(principal_, paginas_, ui_, lanzador_);
        ventana_->show();
        return *ventana_;
    }
    template <typename T>
    T* control(const char* nombre) {
        auto* w = ventana_->findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
    int64_t entero(const std::string& sql) { return test::consultaEntero(*con_, sql); }

    int argc_ = 1;
    char nombre_[8] = "prueba";
    char* argv_[2] = {nombre_, nullptr};
    QApplication app_{argc_, argv_};
    testkit::SchemaDatabase base_;
    std::unique_ptr<db::Connection> con_ = base_.connect();
    testkit::FakeUi ui_;
    Principal principal_{test::opcionesEn(test::carpetaPrograma(base_.path())), ui_};
    PaginasTienda paginas_{principal_};
    test::LanzadorGrabador lanzador_;
    std::unique_ptr<TfmPrincipal> ventana_;
};

TEST_F(VentanaConfigurador, ArrancaEnLaPestanaGeneralConSusPestanasYCadaPaginaCargada) {
    auto& v = abre();
    EXPECT_TRUE(ui_.boxes().empty());
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Configurador Sorvex V3.01.00"));
    EXPECT_EQ(v.PageControl1->currentWidget(), v.tsGeneral);
    QStringList pestanas;
    for (int i = 0; i < v.PageControl1->count(); ++i) pestanas << v.PageControl1->tabText(i);
    EXPECT_EQ(pestanas, (QStringList{"eCommerce", "Marketplace", "B2B", "General"}));
    auto textos = [](QTabWidget* t) {
        QStringList l;
        for (int i = 0; i < t->count(); ++i)
            if (t->isTabVisible(i)) l << t->tabText(i);
        return l;
    };
    EXPECT_EQ(textos(v.PageControl2), (QStringList{"WooCommerce", "Magento", "Shopify", "PrestaShop", "Multicuentas"}));
    EXPECT_EQ(textos(v.pcMulticuentasEC), (QStringList{"Shopify cuenta 2", "Shopify cuenta 3", "WooCommerce cuenta 2",
                                                       "WooCommerce cuenta 3", "WooCommerce cuenta 4"}));
    // ClaroShop's page is hidden; its account is loaded all the same.
    EXPECT_EQ(textos(v.PageControl3), (QStringList{"Amazon", "eBay", "Linio", "Mercado libre", "Multicuentas"}));
    EXPECT_EQ(textos(v.PageControl8), (QStringList{"Mercado libre cuenta 2", "Mercado libre cuenta 3"}));
    EXPECT_EQ(textos(v.pcGeneral), (QStringList{"Parámetros generales", "Notificaciones por correo electrónico",
                                                "Notificaciones por mensaje"}));
    EXPECT_EQ(v.gbConexion->title(), QStringLiteral("Parámetros de conexión "));
    for (const auto& d : schema::descriptores()) {
        SCOPED_TRACE(d.codigo);
        EXPECT_GT(paginas_.pagina(d.codigo).cuenta.id(), 0);
        EXPECT_EQ(v.pagina(d.codigo)->lAlmacenes->text(), QStringLiteral("0 almacenes"));
    }
    EXPECT_EQ(v.eServidor->text(), QStringLiteral("Localhost"));
    EXPECT_FALSE(v.eServidor->isEnabled());
    EXPECT_EQ(v.eContrasena->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(control<QPushButton>("btnArtsDupML2")->isHidden());
}

TEST_F(VentanaConfigurador, ShopifyDosSeGuardaDesdeSusControles) {
    int64_t lista = 0;
    {
        db::Transaction tr(*con_);
        tr.start();
        lista = testkit::seed::priceList(tr, "Mayoreo", 2);
        testkit::seed::warehouse(tr, "Bodega Sur");
        tr.commit();
    }
    auto& v = abre();
    v.PageControl1->setCurrentIndex(0);
    v.PageControl2->setCurrentWidget(v.pcMulticuentasEC);
    v.pcMulticuentasEC->setCurrentIndex(0);
    QApplication::processEvents();
    control<QRadioButton>("rbLisAlmSHCta2")->click();
    control<QRadioButton>("rbArtDisSHCta2")->click();
    ASSERT_TRUE(control<QRadioButton>("rbLisAlmSHCta2")->isChecked());
    ASSERT_TRUE(control<QRadioButton>("rbArtDisSHCta2")->isChecked());
    auto* precio = control<QComboBox>("dblcPreLisSHCta2");
    precio->setCurrentIndex(precio->findText(QStringLiteral("Mayoreo")));
    control<QPushButton>("btnAgregaAlmacenS2")->click();
    auto* almacen = control<QComboBox>("dblcAlmSHCta2");
    almacen->setCurrentIndex(almacen->findText(QStringLiteral("Bodega Sur")));
    control<QPushButton>("btnGuardarSHCta2")->click();

    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Shopify cuenta 2: La información se guardo correctamente. "});
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S2' AND OPCION_ALMACEN = 'L' "
                     "AND TIPO_STOCK = 'D'"),
              1);
    EXPECT_EQ(entero("SELECT PRECIO_EMPRESA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S2'"), lista);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES A JOIN ALMACENES B ON B.ALMACEN_ID = A.ALMACEN_ID "
                     "WHERE B.NOMBRE = 'Bodega Sur'"),
              1);
    EXPECT_EQ(v.pagina("S2")->lAlmacenes->text(), QStringLiteral("1 almacén"));
    EXPECT_TRUE(control<QRadioButton>("rbLisAlmSHCta2")->isChecked());
}

TEST_F(VentanaConfigurador, SalirYCancelarCierranDeshaciendoCadaPaginaYDesconectan) {
    for (const char* como : {"mnuSalir", "btnCancelarO3"}) {
        SCOPED_TRACE(como);
        auto& v = abre();
        control<QCheckBox>("chkHabilitarM")->setChecked(true);
        v.pagina("M")->copia(paginas_.pagina("M"));
        if (std::string(como) == "mnuSalir")
            v.mnuSalir->trigger();
        else
            control<QPushButton>(como)->click();
        EXPECT_FALSE(v.isVisible());
        EXPECT_FALSE(principal_.conectado());
        for (auto& g : paginas_.grupos()) EXPECT_FALSE(g->tr() && g->tr()->isActive()) << g->transaccion();
        EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 0);
        ventana_.reset();
    }
}

TEST_F(VentanaConfigurador, ElMenuInformacionAbreLaVentanaAcercaDe) {
    auto& v = abre();
    EXPECT_EQ(v.Informacin1->text(), QStringLiteral("Información"));
    v.Informacin1->trigger();
    ASSERT_EQ(lanzador_.peticiones.size(), 1u);
    EXPECT_EQ(lanzador_.peticiones[0], (test::LanzadorGrabador::Peticion{Dialogo::TForm3, {}}));
}

TEST_F(VentanaConfigurador, CadaBotonDeDialogoPasaPorLaGuardaYElLanzador) {
    abre();
    for (const auto& b : BotonesDialogo()) control<QPushButton>(std::string(b.boton).c_str())->click();
    EXPECT_TRUE(lanzador_.peticiones.empty());
    EXPECT_EQ(ui_.texts(), std::vector<std::string>(BotonesDialogo().size(), std::string(textos::kTiendaNoAlmacenada)));

    // Saved accounts: every button opens its dialog with the committed row.
    {
        db::Transaction tr(*con_);
        tr.start();
        db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, TIENDA, HABILITAR, CALCULAR_EXISTENCIA, "
                        "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA) VALUES (:ID, :TIENDA, 'N', 'N', "
                        "'P', 'N', 'N')");
        int64_t id = 500;
        for (const auto& d : schema::descriptores()) {
            q.setParam("ID", ++id);
            q.setParam("TIENDA", d.codigo);
            q.execute();
        }
        tr.commit();
    }
    for (const auto& b : BotonesDialogo()) {
        SCOPED_TRACE(std::string(b.boton));
        lanzador_.peticiones.clear();
        control<QPushButton>(std::string(b.boton).c_str())->click();
        ASSERT_EQ(lanzador_.peticiones.size(), 1u);
        EXPECT_EQ(lanzador_.peticiones[0].dialogo, b.dialogo);
        const auto& datos = lanzador_.peticiones[0].datos;
        EXPECT_EQ(datos.tienda, b.entrada == EntradaBoton::SoloFila ? "" : std::string(b.tienda));
        EXPECT_EQ(datos.tiendaLineaId > 0, b.entrada != EntradaBoton::SoloCodigo);
    }
}

TEST(ProgramaConfigurador, SinPantallaUnaBaseQueFaltaTerminaConSuMensajeEnLaSalidaDeErrores) {
    testkit::SchemaDatabase base;
    const fs::path carpeta = base.folder() / "programa";
    fs::create_directories(carpeta);
    fs::copy_file(fs::path(SORVEX_BINARY_DIR) / "bin" / "configsorvex", carpeta / "configsorvex");
    GuardaConexion(carpeta / "Conexion.ini", test::conexionA(base.folder() / "NOEXISTE.FDB"));

    const pid_t pid = testkit::lanzaPrograma((carpeta / "configsorvex").string(), {"QT_QPA_PLATFORM=offscreen"},
                                             (carpeta / "salida.txt").string());
    int estado = 0;
    const bool termino = testkit::esperaHijo(pid, 20s, estado);
    if (!termino) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &estado, 0);
    }
    ASSERT_TRUE(termino) << "el programa esperaba una respuesta que nadie puede dar";
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_NE(WEXITSTATUS(estado), 0);
    std::ifstream in(carpeta / "salida.txt");
    const std::string errores((std::istreambuf_iterator<char>(in)), {});
    const std::string esperado = "No se puede accesar la base de datos \"NOEXISTE.FDB del servidor " +
                                 (base.folder() / "NOEXISTE.FDB").string() + ".";
    EXPECT_NE(errores.find(esperado), std::string::npos) << errores;
}

}  // namespace
}  // namespace sorvex::configurator::app
