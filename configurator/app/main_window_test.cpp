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
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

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
        ventana_ = std::make_unique<TfmPrincipal>(principal_, paginas_,
                                                  ModelosGenerales{frecuencias_, parametros_, clientes_}, ui_,
                                                  lanzador_);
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
    Frecuencias frecuencias_{principal_};
    ParametrosGenerales parametros_{principal_};
    ClientesPortal clientes_{principal_};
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

TEST_F(VentanaConfigurador, LaPestanaGeneralGuardaParametrosYHorariosYMuestraLoConfirmado) {
    int64_t flete = 0;
    {
        db::Transaction tr(*con_);
        tr.start();
        testkit::seed::ArticleSpec a;
        a.name = "Flete nacional";
        flete = testkit::seed::article(tr, a);
        tr.commit();
    }
    auto& v = abre();
    auto* g = v.general;
    EXPECT_EQ(g->articulos.lContador->text(), QStringLiteral("0 sincronizaciones"));
    EXPECT_FALSE(g->articulos.grid->isEnabled());
    EXPECT_TRUE(g->pedidos.rbCada->isChecked());
    EXPECT_EQ(control<QLineEdit>("ePassEmisor")->echoMode(), QLineEdit::Password);

    g->dblcFlete->setCurrentIndex(g->dblcFlete->findText(QStringLiteral("Flete nacional")));
    control<QCheckBox>("cbInicioAtm")->setChecked(true);
    control<QLineEdit>("eServidorSmtp")->setText(QStringLiteral("smtp.correo.example"));
    control<QCheckBox>("cbSsl")->setChecked(true);
    g->pedidos.eMinutos->setText(QStringLiteral("20"));
    g->articulos.rbHoras->click();
    EXPECT_TRUE(g->articulos.grid->isEnabled());
    g->articulos.btnAgregar->click();
    g->articulos.grid->item(0, 0)->setText(QStringLiteral("08:30"));
    // Leaving the grid posts the hour and counts it, before any save.
    g->saleDeHoras(g->articulos);
    EXPECT_EQ(g->articulos.lContador->text(), QStringLiteral("1 sincronizacion"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS"), 0);

    if (const char* ruta = std::getenv("SORVEX_CAPTURA_GENERAL")) {
        // A look at the General tab for a person (run under Xvfb).
        v.PageControl1->setCurrentWidget(v.tsGeneral);
        v.resize(1280, 860);
        QApplication::processEvents();
        v.grab().save(QString::fromLocal8Bit(ruta) + QStringLiteral("-parametros.png"));
        v.pcGeneral->setCurrentIndex(1);
        QApplication::processEvents();
        v.grab().save(QString::fromLocal8Bit(ruta) + QStringLiteral("-smtp.png"));
        v.pcGeneral->setCurrentIndex(0);
    }

    g->btnAceptarGenerales->click();
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"La información se guardo correctamente."});
    EXPECT_EQ(entero("SELECT CAST(VALOR AS INTEGER) FROM ZELTAR_CONFIG WHERE NOMBRE = 'FLETE_ARTICULO_ID'"), flete);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG WHERE NOMBRE = 'SSL' AND VALOR = '1'"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG WHERE NOMBRE = 'INICIO_ATM' AND VALOR = 'S'"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS WHERE TIPO = 'A' AND OPCION = 'H'"), 1);
    EXPECT_EQ(entero("SELECT TIEMPO FROM ZELTAR_FRECUENCIAS WHERE TIPO = 'P' AND OPCION = 'M'"), 20);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS"), 1);
    // Loaded again from the database.
    EXPECT_EQ(g->articulos.lContador->text(), QStringLiteral("1 sincronizacion"));
    EXPECT_EQ(g->articulos.grid->item(0, 0)->text(), QStringLiteral("08:30"));
    EXPECT_TRUE(g->articulos.rbHoras->isChecked());
    EXPECT_EQ(g->dblcFlete->currentText(), QStringLiteral("Flete nacional"));
    EXPECT_EQ(control<QLineEdit>("eServidorSmtp")->text(), QStringLiteral("smtp.correo.example"));
}

TEST_F(VentanaConfigurador, CadaPestanaEligeSuPrimeraPaginaYCadaTiendaDesplazaLaSuya) {
    auto& v = abre();
    v.PageControl2->setCurrentIndex(2);
    v.PageControl1->setCurrentWidget(v.PageControl2);
    EXPECT_EQ(v.PageControl2->tabText(v.PageControl2->currentIndex()), QStringLiteral("WooCommerce"));
    v.PageControl3->setCurrentIndex(3);
    v.PageControl1->setCurrentWidget(v.tsMarketplace);
    EXPECT_EQ(v.PageControl3->currentIndex(), 3);
    v.pcGeneral->setCurrentIndex(2);
    v.PageControl1->setCurrentWidget(v.tsGeneral);
    EXPECT_EQ(v.pcGeneral->tabText(v.pcGeneral->currentIndex()), QStringLiteral("Parámetros generales"));
    v.general->pcCorreo->setCurrentIndex(1);
    v.pcGeneral->setCurrentIndex(1);
    EXPECT_EQ(v.general->pcCorreo->tabText(v.general->pcCorreo->currentIndex()), QStringLiteral("Servidor SMTP"));
    v.b2b->pcB2B->setCurrentIndex(0);
    v.PageControl1->setCurrentWidget(v.tsB2B);
    EXPECT_EQ(v.b2b->pcB2B->currentIndex(), 0);
    for (const auto& d : schema::descriptores()) {
        SCOPED_TRACE(d.codigo);
        auto* area = control<QScrollArea>(("sc" + d.codigo).c_str());
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->widget(), v.pagina(d.codigo));
    }
}

TEST_F(VentanaConfigurador, LasReglasDeLaPaginaSiguenALosControles) {
    auto& v = abre();
    v.PageControl1->setCurrentWidget(v.tsMarketplace);
    auto* tipo = control<QComboBox>("dbcTipoDoctoMercado");
    tipo->setCurrentIndex(tipo->findData(QStringLiteral("V")));
    emit tipo->activated(tipo->currentIndex());
    EXPECT_TRUE(control<QGroupBox>("gbPVM")->isEnabled());
    EXPECT_FALSE(control<QGroupBox>("gbPedidosM")->isEnabled());
    EXPECT_TRUE(control<QGroupBox>("gbAdicionalM")->isEnabled());
    tipo->setCurrentIndex(tipo->findData(QStringLiteral("R")));
    emit tipo->activated(tipo->currentIndex());
    EXPECT_FALSE(control<QGroupBox>("gbPVM")->isEnabled());
    EXPECT_TRUE(control<QGroupBox>("gbPedidosM")->isEnabled());
    EXPECT_TRUE(control<QGroupBox>("gbAdicionalM")->isEnabled());

    control<QRadioButton>("rbCreaConsigM")->click();
    EXPECT_TRUE(control<QComboBox>("dblClieConsigML")->isEnabled());
    control<QRadioButton>("rbCreaCliM")->click();
    EXPECT_FALSE(control<QComboBox>("dblClieConsigML")->isEnabled());
    EXPECT_EQ(control<QComboBox>("dblClieConsigML")->currentText(), QString());

    control<QRadioButton>("rbCreaConsigMVM")->click();
    EXPECT_TRUE(control<QComboBox>("dblClieConsigMLVM")->isEnabled());
    control<QRadioButton>("rbExisteAlmListdML")->click();
    EXPECT_TRUE(control<QTableWidget>("dbgAlmacenesM")->isEnabled());
    control<QRadioButton>("rbExisteAlmTodML")->click();
    EXPECT_FALSE(control<QTableWidget>("dbgAlmacenesM")->isEnabled());
    control<QCheckBox>("chkPRECIO_EN_TIENDAM")->click();
    EXPECT_EQ(control<QComboBox>("dblMonedaGralML")->isEnabled(), control<QCheckBox>("chkPRECIO_EN_TIENDAM")->isChecked());

    control<QToolButton>("Image2")->click();
    control<QToolButton>("Image9")->click();
    EXPECT_EQ(lanzador_.peticiones, (std::vector<test::LanzadorGrabador::Peticion>{{Dialogo::TfmMnsjClienteEv, {}},
                                                                                   {Dialogo::TfmAyuda, {}},
                                                                                   {Dialogo::TfmMnsjClienteEv, {}}}));
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(VentanaConfigurador, LaPestanaB2BFiltraSusClientesYAbreLosDialogosDelPortal) {
    int64_t lopez = 0;
    {
        db::Transaction tr(*con_);
        tr.start();
        lopez = testkit::seed::customer(tr, {.name = "Ferretería López", .key = "FL-01"}).id;
        testkit::seed::customer(tr, {.name = "Papelería Núñez"});
        tr.commit();
    }
    auto& v = abre();
    auto* b = v.b2b;
    const int todos = b->dbgClientes->rowCount();
    ASSERT_GE(todos, 2);
    b->pideFiltro = [](FiltroClientes& f) {
        f.nombre = "lópez";
        return true;
    };
    b->Button15->click();
    ASSERT_EQ(b->dbgClientes->rowCount(), 1);
    EXPECT_EQ(b->dbgClientes->item(0, 0)->text(), QStringLiteral("FL-01"));
    b->Button14->click();
    b->Button18->click();
    ASSERT_EQ(lanzador_.peticiones.size(), 2u);
    EXPECT_EQ(lanzador_.peticiones[0],
              (test::LanzadorGrabador::Peticion{Dialogo::TForm7, {.cliente = "Ferretería López", .clienteId = lopez}}));
    EXPECT_EQ(lanzador_.peticiones[1].dialogo, Dialogo::TForm9);
    EXPECT_GT(lanzador_.peticiones[1].datos.pgeneralId, 0);
    b->pideFiltro = [](FiltroClientes& f) {
        f = {};
        return true;
    };
    b->Button15->click();
    EXPECT_EQ(b->dbgClientes->rowCount(), todos);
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
