// The configurator's main window, offscreen: its wiring to the models (rules are tested there), and
// the program itself started on a database that is missing.
#include "configurator/app/main_window.h"
#include "configurator/app/test_application.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QToolButton>

#include "configurator/main/dialog_launcher_test_support.h"
#include "configurator/main/main_test_support.h"
#include "configurator/main/page_rules.h"
#include "configurator/schema/column_lengths.h"
#include "engine/core/settings_loader.h"
#include "engine/core/settings_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"

namespace sorvex::configurator::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a new schema database and models built on one Principal, with a fake UI that
// records every box and a launcher that records every dialog request. The members are initialized
// in declaration order: base_ before con_, which connects to it, and principal_ before the models
// that take it.
class VentanaConfigurador : public ::testing::Test {
protected:
    // The new window is built before the previous one, if any, is destroyed. show() fires the
    // first showEvent, so Arranca and refresca have run when this returns.
    TfmPrincipal& abre() {
        ventana_ = std::make_unique<TfmPrincipal>(principal_, paginas_,
                                                  ModelosGenerales{frecuencias_, parametros_, clientes_}, ui_,
                                                  lanzador_);
        ventana_->show();
        return *ventana_;
    }
    // Searches the whole window by object name. A name that is not found records a non-fatal
    // failure naming it, and the null pointer is still returned.
    template <typename T>
    T* control(const char* nombre) {
        auto* w = ventana_->findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
    // Runs the SQL on the fixture's own connection and returns the single integer it selects.
    int64_t entero(const std::string& sql) { return test::consultaEntero(*con_, sql); }
    // The enabled row of store `codigo`, stored before the window opens.
    void tienda(const std::string& codigo, const testkit::StoreColumns& columnas) {
        db::Transaction tr(*con_);
        tr.start();
        testkit::storeRow(tr, codigo, columnas);
        tr.commit();
    }
    // What the engine's settings load, run before each of its runs, makes of this database.
    engine::StoreSettings cargaDelMotor() {
        testkit::FakeUi ui;
        engine::EngineContext ctx{ui};
        ctx.connection = base_.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        // A failed load is a test failure, but the stores read so far are still returned.
        EXPECT_TRUE(engine::ObtenerDatosTienda(ctx));
        return ctx.stores;
    }

    ConAplicacion app_;  // the program's one application
    testkit::SchemaDatabase base_;
    std::unique_ptr<db::Connection> con_ = base_.connect();
    testkit::FakeUi ui_;
    // Principal reads its options from a program folder prepared under the database's path.
    Principal principal_{test::opcionesEn(test::carpetaPrograma(base_.path())), ui_};
    PaginasTienda paginas_{principal_};
    Frecuencias frecuencias_{principal_};
    ParametrosGenerales parametros_{principal_};
    ClientesPortal clientes_{principal_};
    test::LanzadorGrabador lanzador_;
    std::unique_ptr<TfmPrincipal> ventana_;
};

// Starting on this database opens no box and lands on the General tab, and the window title is the
// configured text.
TEST_F(VentanaConfigurador, ArrancaEnLaPestanaGeneralConSusPestanasYCadaPaginaCargada) {
    auto& v = abre();
    EXPECT_TRUE(ui_.boxes().empty());
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Configurador Sorvex V3.01.00"));
    EXPECT_EQ(v.PageControl1->currentWidget(), v.tsGeneral);
    QStringList pestanas;
    for (int i = 0; i < v.PageControl1->count(); ++i) pestanas << v.PageControl1->tabText(i);
    EXPECT_EQ(pestanas, (QStringList{"eCommerce", "Marketplace", "B2B", "General"}));
    // Lists only visible tab texts, which is why the hidden "C" page is missing from
    // PageControl3's list below.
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
    // Every account has a positive id after start-up although no store row was stored, and every
    // page shows the plural warehouse caption for zero.
    for (const auto& d : schema::descriptores()) {
        SCOPED_TRACE(d.codigo);
        EXPECT_GT(paginas_.pagina(d.codigo).cuenta.id(), 0);
        EXPECT_EQ(v.pagina(d.codigo)->lAlmacenes->text(), QStringLiteral("0 almacenes"));
    }
    // The default connection is local, and the server box is disabled for it.
    EXPECT_EQ(v.eServidor->text(), QStringLiteral("Localhost"));
    EXPECT_FALSE(v.eServidor->isEnabled());
    EXPECT_EQ(v.eContrasena->echoMode(), QLineEdit::Password);
    // btnArtsDupML2 is hidden for this program folder, where duplicadosVisibles is not set.
    EXPECT_TRUE(control<QPushButton>("btnArtsDupML2")->isHidden());
}

// Each text box bound to a column accepts exactly as many characters as the column holds, so a
// save cannot fail on a string that is too long.
TEST_F(VentanaConfigurador, CadaCajaGuardadaEnUnaColumnaAdmiteLoQueSuColumna) {
    auto& v = abre();
    std::map<std::string, int> largos;
    int largoCampos = 0, largoValor = 0;
    {
        db::Transaction tr(*con_);
        tr.start();
        // The lengths are read from the database's own schema, not hard-coded: store columns by
        // name, the particular-field name, and the config value.
        largos = schema::largosColumnas(tr, "ZELTAR_TIENDAS_LINEA");
        largoCampos = schema::largoColumna(tr, "ZELTAR_CAMPOS_PARTICULARES_WC", "NOMBRE_WEB");
        largoValor = schema::largoColumna(tr, "ZELTAR_CONFIG", "VALOR");
    }
    // Each store page's boxes bound to a column of the account row or to a particular field's name.
    int cajas = 0;
    for (const auto& d : schema::descriptores())
        for (auto* e : v.pagina(d.codigo)->findChildren<QLineEdit*>()) {
            const QVariant columna = e->property("columna");
            // A box with neither a "columna" nor a "campo" property is not saved by the page and
            // is skipped.
            if (!columna.isValid() && !e->property("campo").isValid()) continue;
            SCOPED_TRACE(d.codigo + " " + e->objectName().toStdString());
            // A "columna" box must match its store column; a "campo" box must match NOMBRE_WEB.
            EXPECT_EQ(e->maxLength(), columna.isValid() ? largos.at(columna.toString().toStdString()) : largoCampos);
            ++cajas;
        }
    // Guards against the loop passing vacuously because no bound box was found.
    EXPECT_GT(cajas, 0);
    // The General tab's keys: VALOR holds what the column does; VALOR_BLOB has no limit.
    for (auto* e : v.findChildren<QLineEdit*>()) {
        const QVariant clave = e->property("clave");
        if (!clave.isValid()) continue;
        SCOPED_TRACE(clave.toString().toStdString());
        bool blob = false;
        for (const auto& c : kClavesConfig)
            if (c.nombre == clave.toString().toStdString()) blob = c.blob;
        // A key stored in the blob column keeps QLineEdit's default maxLength of 32767; every
        // other key is limited to VALOR's length.
        EXPECT_EQ(e->maxLength(), blob ? 32767 : largoValor);
    }

    // A pasted token longer than its column is cut to it, and saved without the server's error.
    auto* token = control<QLineEdit>("eTokenS");
    // QLineEdit::setText cuts the text to maxLength, so of the 150 characters only as many as
    // ACCESS_TOKEN holds reach the model and the saved row.
    token->setText(QString(150, QLatin1Char('t')));
    control<QPushButton>("btnGuardarSH")->click();
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{schema::descriptor("S").exito});
    EXPECT_EQ(test::consultaTexto(*con_, "SELECT ACCESS_TOKEN FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S'"),
              std::string(largos.at("ACCESS_TOKEN"), 't'));
    // "Sincronizar cada" past what its INTEGER column holds: the box says so, and nothing is saved.
    v.general->articulos.eMinutos->setText(QStringLiteral("9999999999"));
    // 9999999999 passes the length check but exceeds INT_MAX, 2147483647, so the general save
    // refuses it with one box.
    v.general->btnAceptarGenerales->click();
    EXPECT_EQ(ui_.texts().back(),
              "Error al guardar datos.\r'9999999999' no es un número de minutos válido; el máximo es 2147483647.");
    // The refused save leaves no frequency row at all.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS"), 0);
}

// A second-account page saves its radio options, price list and warehouse list from its own
// controls.
TEST_F(VentanaConfigurador, ShopifyDosSeGuardaDesdeSusControles) {
    int64_t lista = 0;
    {
        db::Transaction tr(*con_);
        tr.start();
        // The price list and warehouse are seeded before abre, so the page's combos list them when
        // the page loads.
        lista = testkit::seed::priceList(tr, "Mayoreo", 2);
        testkit::seed::warehouse(tr, "Bodega Sur");
        tr.commit();
    }
    auto& v = abre();
    // Goes to eCommerce > Multicuentas > first account; processEvents lets the tab changes settle
    // before the clicks.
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
    // Adding a row comes first; the warehouse chosen next fills that new row.
    control<QPushButton>("btnAgregaAlmacenS2")->click();
    auto* almacen = control<QComboBox>("dblcAlmSHCta2");
    almacen->setCurrentIndex(almacen->findText(QStringLiteral("Bodega Sur")));
    control<QPushButton>("btnGuardarSHCta2")->click();

    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Shopify cuenta 2: La información se guardo correctamente. "});
    // 'L' and 'D' are the stored values of the two radio buttons clicked above.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S2' AND OPCION_ALMACEN = 'L' "
                     "AND TIPO_STOCK = 'D'"),
              1);
    EXPECT_EQ(entero("SELECT PRECIO_EMPRESA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S2'"), lista);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES A JOIN ALMACENES B ON B.ALMACEN_ID = A.ALMACEN_ID "
                     "WHERE B.NOMBRE = 'Bodega Sur'"),
              1);
    // The page shows the model again after the save: the count caption uses the singular for one,
    // and the radio stays checked.
    EXPECT_EQ(v.pagina("S2")->lAlmacenes->text(), QStringLiteral("1 almacén"));
    EXPECT_TRUE(control<QRadioButton>("rbLisAlmSHCta2")->isChecked());
}

// Each of the five ways out closes the window, rolls back what a page had posted, and disconnects.
TEST_F(VentanaConfigurador, SalirYCancelarCierranDeshaciendoCadaPaginaYDesconectan) {
    for (const char* como : {"mnuSalir", "btnCancelarO3", "btnAceptarGeneralesCancelar", "btnAceptarCorreoCancelar",
                             "btnAceptarMensajesCancelar"}) {
        SCOPED_TRACE(como);
        // A new window per case, since the previous case closed its own; principal_ and the models
        // are shared across the loop.
        auto& v = abre();
        control<QCheckBox>("chkHabilitarM")->setChecked(true);
        // Copying into the model here does what a control's own handler would, so the post below
        // has a change to write.
        v.pagina("M")->copia(paginas_.pagina("M"));
        // An edit already written in the page's transaction, not yet committed.
        paginas_.pagina("M").post(ui_);
        // The menu item is a QAction and is triggered; the others are buttons found by name.
        if (std::string(como) == "mnuSalir")
            v.mnuSalir->trigger();
        else
            control<QPushButton>(como)->click();
        EXPECT_FALSE(v.isVisible());
        EXPECT_FALSE(principal_.conectado());
        // No group may keep an active transaction after closing, which is how the uncommitted post
        // is known to be undone.
        for (auto& g : paginas_.grupos()) EXPECT_FALSE(g->tr() && g->tr()->isActive()) << g->transaccion();
        // The row that the post wrote is gone after closing.
        EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 0);
        // Destroys this case's window before the next case builds another.
        ventana_.reset();
    }
}

// The menu's "Información" item reaches the launcher as one TForm3 request with empty data.
TEST_F(VentanaConfigurador, ElMenuInformacionAbreLaVentanaAcercaDe) {
    auto& v = abre();
    EXPECT_EQ(v.Informacin1->text(), QStringLiteral("Información"));
    v.Informacin1->trigger();
    ASSERT_EQ(lanzador_.peticiones.size(), 1u);
    EXPECT_EQ(lanzador_.peticiones[0], (test::LanzadorGrabador::Peticion{Dialogo::TForm3, {}}));
}

// Every dialog button goes through the same check before the launcher: with no store row saved,
// each click gives the "store not saved" box and opens nothing.
TEST_F(VentanaConfigurador, CadaBotonDeDialogoPasaPorLaGuardaYElLanzador) {
    abre();
    // One click per entry of BotonesDialogo, each found by its button name.
    for (const auto& b : BotonesDialogo()) control<QPushButton>(std::string(b.boton).c_str())->click();
    EXPECT_TRUE(lanzador_.peticiones.empty());
    EXPECT_EQ(ui_.texts(), std::vector<std::string>(BotonesDialogo().size(), std::string(textos::kTiendaNoAlmacenada)));

    // Saved accounts: every button opens its dialog with the committed row.
    {
        db::Transaction tr(*con_);
        tr.start();
        // One minimal row per descriptor, committed without reloading the window; the clicks below
        // read the committed rows.
        db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, TIENDA, HABILITAR, CALCULAR_EXISTENCIA, "
                        "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA) VALUES (:ID, :TIENDA, 'N', 'N', "
                        "'P', 'N', 'N')");
        // Pre-incremented, so the first row gets id 501.
        int64_t id = 500;
        for (const auto& d : schema::descriptores()) {
            q.setParam("ID", ++id);
            q.setParam("TIENDA", d.codigo);
            q.execute();
        }
        tr.commit();
    }
    // With the rows saved, each button opens exactly its own dialog.
    for (const auto& b : BotonesDialogo()) {
        SCOPED_TRACE(std::string(b.boton));
        lanzador_.peticiones.clear();
        control<QPushButton>(std::string(b.boton).c_str())->click();
        ASSERT_EQ(lanzador_.peticiones.size(), 1u);
        EXPECT_EQ(lanzador_.peticiones[0].dialogo, b.dialogo);
        const auto& datos = lanzador_.peticiones[0].datos;
        // SoloFila buttons send no store code; every other kind sends the button's store code.
        EXPECT_EQ(datos.tienda, b.entrada == EntradaBoton::SoloFila ? "" : std::string(b.tienda));
        // Only SoloCodigo buttons send no row id.
        EXPECT_EQ(datos.tiendaLineaId > 0, b.entrada != EntradaBoton::SoloCodigo);
    }
}

// The General tab saves its parameters, the hours of the frequency grid and the notification
// settings, then shows what was confirmed.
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
    // A new database has no hours, so the counter reads zero and the grid stays disabled until the
    // "hours" option is chosen.
    EXPECT_EQ(g->articulos.lContador->text(), QStringLiteral("0 sincronizaciones"));
    EXPECT_FALSE(g->articulos.grid->isEnabled());
    EXPECT_TRUE(g->pedidos.rbCada->isChecked());
    EXPECT_EQ(control<QLineEdit>("ePassEmisor")->echoMode(), QLineEdit::Password);

    // The freight item seeded before abre is listed in the combo and is picked by its text.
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
    // One hour row gives the singular caption.
    EXPECT_EQ(g->articulos.lContador->text(), QStringLiteral("1 sincronizacion"));
    // The hour is counted in the model but not committed until "Aceptar".
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS"), 0);

    // Only when the environment variable names a path prefix: saves two screenshots of the General
    // tab and changes nothing that the test checks.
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

    // One save writes the config keys and both frequency rows together, with one box.
    g->btnAceptarGenerales->click();
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"La información se guardo correctamente."});
    // The article id is stored as text in VALOR and cast back to compare.
    EXPECT_EQ(entero("SELECT CAST(VALOR AS INTEGER) FROM ZELTAR_CONFIG WHERE NOMBRE = 'FLETE_ARTICULO_ID'"), flete);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG WHERE NOMBRE = 'SSL' AND VALOR = '1'"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG WHERE NOMBRE = 'INICIO_ATM' AND VALOR = 'S'"), 1);
    // Articles: type 'A' with the hours option 'H'.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS WHERE TIPO = 'A' AND OPCION = 'H'"), 1);
    // Orders: type 'P' every 20 minutes, option 'M'.
    EXPECT_EQ(entero("SELECT TIEMPO FROM ZELTAR_FRECUENCIAS WHERE TIPO = 'P' AND OPCION = 'M'"), 20);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS"), 1);
    // Loaded again from the database.
    EXPECT_EQ(g->articulos.lContador->text(), QStringLiteral("1 sincronizacion"));
    // The grid and the other controls show the values read back after the save.
    EXPECT_EQ(g->articulos.grid->item(0, 0)->text(), QStringLiteral("08:30"));
    EXPECT_TRUE(g->articulos.rbHoras->isChecked());
    EXPECT_EQ(g->dblcFlete->currentText(), QStringLiteral("Flete nacional"));
    EXPECT_EQ(control<QLineEdit>("eServidorSmtp")->text(), QStringLiteral("smtp.correo.example"));
}

// Entering a top tab selects the first page named for it, and each store page is the content of
// its own scroll area.
TEST_F(VentanaConfigurador, CadaPestanaEligeSuPrimeraPaginaYCadaTiendaDesplazaLaSuya) {
    auto& v = abre();
    // Index 2 is chosen first, so the check shows that entering eCommerce moves back to its first
    // store.
    v.PageControl2->setCurrentIndex(2);
    v.PageControl1->setCurrentWidget(v.PageControl2);
    EXPECT_EQ(v.PageControl2->tabText(v.PageControl2->currentIndex()), QStringLiteral("WooCommerce"));
    // The Marketplace tab keeps the page it was on.
    v.PageControl3->setCurrentIndex(3);
    v.PageControl1->setCurrentWidget(v.tsMarketplace);
    EXPECT_EQ(v.PageControl3->currentIndex(), 3);
    // The General tab goes back to "Parámetros generales" whatever page was current before.
    v.pcGeneral->setCurrentIndex(2);
    v.PageControl1->setCurrentWidget(v.tsGeneral);
    EXPECT_EQ(v.pcGeneral->tabText(v.pcGeneral->currentIndex()), QStringLiteral("Parámetros generales"));
    // pcCorreo is set away first, so the check shows that pcGeneral's change reselects it.
    v.general->pcCorreo->setCurrentIndex(1);
    v.pcGeneral->setCurrentIndex(1);
    EXPECT_EQ(v.general->pcCorreo->tabText(v.general->pcCorreo->currentIndex()), QStringLiteral("Servidor SMTP"));
    // B2B always shows its first page.
    v.b2b->pcB2B->setCurrentIndex(0);
    v.PageControl1->setCurrentWidget(v.tsB2B);
    EXPECT_EQ(v.b2b->pcB2B->currentIndex(), 0);
    // Each descriptor's page is the widget of the QScrollArea named "sc" + code.
    for (const auto& d : schema::descriptores()) {
        SCOPED_TRACE(d.codigo);
        auto* area = control<QScrollArea>(("sc" + d.codigo).c_str());
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->widget(), v.pagina(d.codigo));
    }
}

// The enable rules of the "M" page follow its controls as they change, and its help buttons open
// dialogs without a box.
TEST_F(VentanaConfigurador, LasReglasDeLaPaginaSiguenALosControles) {
    auto& v = abre();
    // A new account keeps "El almacén de pedidos": no list to edit from the start.
    EXPECT_TRUE(control<QRadioButton>("rbExisteAlmpedML")->isChecked());
    EXPECT_FALSE(control<QTableWidget>("dbgAlmacenesM")->isEnabled());
    v.PageControl1->setCurrentWidget(v.tsMarketplace);
    auto* tipo = control<QComboBox>("dbcTipoDoctoMercado");
    tipo->setCurrentIndex(tipo->findData(QStringLiteral("V")));
    // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so the
    // signal is emitted by hand to run the page's rule.
    emit tipo->activated(tipo->currentIndex());
    EXPECT_TRUE(control<QGroupBox>("gbPVM")->isEnabled());
    EXPECT_FALSE(control<QGroupBox>("gbDoctoVeM")->isEnabled());
    EXPECT_TRUE(control<QGroupBox>("gbAdicionalPVM")->isEnabled());
    // Type 'R' swaps the two document groups of type 'V'; the additional group is enabled for
    // both.
    tipo->setCurrentIndex(tipo->findData(QStringLiteral("R")));
    emit tipo->activated(tipo->currentIndex());
    EXPECT_FALSE(control<QGroupBox>("gbPVM")->isEnabled());
    EXPECT_TRUE(control<QGroupBox>("gbDoctoVeM")->isEnabled());
    EXPECT_TRUE(control<QGroupBox>("gbAdicionalPVM")->isEnabled());

    // Choosing the consignment option enables its customer combo; choosing the create-customer
    // option disables it and clears it.
    control<QRadioButton>("rbCreaConsigM")->click();
    EXPECT_TRUE(control<QComboBox>("dblClieConsigML")->isEnabled());
    control<QRadioButton>("rbCreaCliM")->click();
    EXPECT_FALSE(control<QComboBox>("dblClieConsigML")->isEnabled());
    EXPECT_EQ(control<QComboBox>("dblClieConsigML")->currentText(), QString());

    control<QRadioButton>("rbCreaConsigMVM")->click();
    EXPECT_TRUE(control<QComboBox>("dblClieConsigMLVM")->isEnabled());
    // Only the "listed warehouses" option enables the grid; "all warehouses" disables it again.
    control<QRadioButton>("rbExisteAlmListdML")->click();
    EXPECT_TRUE(control<QTableWidget>("dbgAlmacenesM")->isEnabled());
    control<QRadioButton>("rbExisteAlmTodML")->click();
    EXPECT_FALSE(control<QTableWidget>("dbgAlmacenesM")->isEnabled());
    // The currency combo is enabled exactly when the store-price check is ticked, whichever state
    // the click leaves.
    control<QCheckBox>("chkPRECIO_EN_TIENDAM")->click();
    EXPECT_EQ(control<QComboBox>("dblMonedaGralML")->isEnabled(), control<QCheckBox>("chkPRECIO_EN_TIENDAM")->isChecked());

    control<QToolButton>("Image2")->click();
    control<QToolButton>("Image9")->click();
    // All requests recorded during the test, in order; each one has empty data.
    EXPECT_EQ(lanzador_.peticiones, (std::vector<test::LanzadorGrabador::Peticion>{{Dialogo::TfmMnsjClienteEv, {}},
                                                                                   {Dialogo::TfmAyuda, {}},
                                                                                   {Dialogo::TfmMnsjClienteEv, {}}}));
    // No step of this test, the emitted activations included, opened a box.
    EXPECT_TRUE(ui_.boxes().empty());
}

// The B2B tab filters its customer grid and sends the selected customer to the portal dialogs.
TEST_F(VentanaConfigurador, LaPestanaB2BFiltraSusClientesYAbreLosDialogosDelPortal) {
    int64_t lopez = 0;
    {
        db::Transaction tr(*con_);
        tr.start();
        // The only customer whose name contains "López"; its key FL-01 is what the filtered grid
        // shows.
        lopez = testkit::seed::customer(tr, {.name = "Ferretería López", .key = "FL-01"}).id;
        testkit::seed::customer(tr, {.name = "Papelería Núñez"});
        tr.commit();
    }
    auto& v = abre();
    auto* b = v.b2b;
    // The grid may hold other customers besides the two seeded here, so only a lower bound is
    // asked.
    const int todos = b->dbgClientes->rowCount();
    ASSERT_GE(todos, 2);
    // Replaces the filter prompt: the lower-case "lópez" still finds "López", so the match ignores
    // case.
    b->pideFiltro = [](FiltroClientes& f) {
        f.nombre = "lópez";
        return true;
    };
    // Button15 applies the filter that pideFiltro returns.
    b->Button15->click();
    ASSERT_EQ(b->dbgClientes->rowCount(), 1);
    EXPECT_EQ(b->dbgClientes->item(0, 0)->text(), QStringLiteral("FL-01"));
    // The two buttons clicked in turn record TForm7 for the selected customer and then a TForm9
    // request.
    b->Button14->click();
    b->Button18->click();
    ASSERT_EQ(lanzador_.peticiones.size(), 2u);
    EXPECT_EQ(lanzador_.peticiones[0],
              (test::LanzadorGrabador::Peticion{Dialogo::TForm7, {.cliente = "Ferretería López", .clienteId = lopez}}));
    EXPECT_EQ(lanzador_.peticiones[1].dialogo, Dialogo::TForm9);
    EXPECT_GT(lanzador_.peticiones[1].datos.pgeneralId, 0);
    // An empty filter brings every row back.
    b->pideFiltro = [](FiltroClientes& f) {
        f = {};
        return true;
    };
    b->Button15->click();
    EXPECT_EQ(b->dbgClientes->rowCount(), todos);
}

// "Aceptar" of the page `codigo`: its own button, or the marketplace's.
void acepta(TfmPrincipal& v, const std::string& codigo) {
    // Pages built with their own "Aceptar" use it; the marketplace pages have none and save
    // through Button8.
    auto* w = v.pagina(codigo);
    if (w->btnAceptar)
        w->btnAceptar->click();
    else
        v.Button8->click();
}

// The edit a visible caption of the page names.
QLineEdit* editoDe(QWidget* pagina, const QString& etiqueta) {
    // The first visible caption with exactly this text decides; a caption hidden on the page, for
    // example by the access type, is passed over.
    for (auto* l : pagina->findChildren<QLabel*>())
        if (l->text() == etiqueta && l->isVisibleTo(pagina))
            if (auto* e = qobject_cast<QLineEdit*>(l->buddy())) return e;
    // No visible caption with that text, or one whose buddy is not a QLineEdit.
    return nullptr;
}

// Each credential box of each page is saved in its column, and saving one page does not overwrite
// what another page saved.
TEST_F(VentanaConfigurador, CadaCredencialSeGuardaEnSuColumna) {
    // A PS row with a TOKEN value already stored; it must come out unchanged, because the PS
    // "Token:" box writes ACCESS_TOKEN.
    test::ejecutaSql(*con_, "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, TIENDA, HABILITAR, CALCULAR_EXISTENCIA, "
                            "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, TOKEN) VALUES "
                            "(900, 'PS', 'N', 'N', 'P', 'N', 'N', 'token anterior')");
    struct Caso {
        std::string codigo;
        QString etiqueta;
        std::string columna;
        std::string acceso;  // Shopify's access type
    };
    // The values are numbered in this order: "valor 15" is the 15th case, L's "Cliente ID:" in
    // SECRET, checked at the end after M, M2 and M3 were saved through Button8.
    const std::vector<Caso> casos = {
        {"O", "URL Tienda:", "URL", ""},       {"O", "Secret:", "SECRET", ""},       {"O", "Key:", "KEY", ""},
        {"O3", "Key:", "KEY", ""},              {"G", "URL Tienda:", "URL", ""},       {"G", "Usuario: ", "SECRET", ""},
        {"G", "Contraseña:", "KEY", ""},        {"S", "Nombre de la Tienda:", "URL", ""},
        {"S", "Token: ", "ACCESS_TOKEN", "T"},  {"S2", "Cliente ID: ", "KEY", "C"},   {"S3", "Secreto: ", "SECRET", "C"},
        {"PS", "URL Tienda:", "URL", ""},       {"PS", "Token: ", "ACCESS_TOKEN", ""}, {"L", "URL de la Tienda:", "URL", ""},
        {"L", "Cliente ID:", "SECRET", ""},     {"L", "Key:", "KEY", ""},
        {"M", "Cliente ID:", "CLIENTE_IDENTIFICADOR", ""}, {"M2", "Secret:", "SECRET", ""},
        {"M3", "Cliente ID:", "CLIENTE_IDENTIFICADOR", ""},
    };
    auto& v = abre();
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo + " " + c.etiqueta.toStdString());
        auto* pagina = v.pagina(c.codigo);
        // Where the captions depend on the access type, the type is chosen first and the
        // type-closing rule applied, so the right caption is visible.
        if (!c.acceso.empty()) {
            auto* combo = control<QComboBox>(schema::descriptor(c.codigo).c.tipoAcceso.c_str());
            // Items are matched by their data, "T" or "C", not by their text.
            combo->setCurrentIndex(combo->findData(QString::fromStdString(c.acceso)));
            // What the combo's link does (marketplace_links.cpp, not wired here).
            auto& p = paginas_.pagina(c.codigo);
            pagina->copia(p);
            p.cierraTipoAcceso();
            pagina->muestra(p);
        }
        // Found by its visible caption, not by object name.
        QLineEdit* e = editoDe(pagina, c.etiqueta);
        ASSERT_NE(e, nullptr);
        const std::string valor = "valor " + std::to_string(++n);
        e->setText(QString::fromStdString(valor));
        // Marketplace pages save through Button8, which saves the whole group.
        acepta(v, c.codigo);
        // The column name is quoted in the SQL because KEY is used as a column name.
        EXPECT_EQ(test::consultaTexto(*con_, "SELECT \"" + c.columna + "\" FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = '" +
                                                 c.codigo + "'"),
                  valor);
        // The box shows the saved value again after the re-show.
        EXPECT_EQ(editoDe(pagina, c.etiqueta)->text(), QString::fromStdString(valor));
    }
    EXPECT_EQ(test::consultaTexto(*con_, "SELECT CAST(TOKEN AS VARCHAR(100)) FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'PS'"), "token anterior");
    // These pages have no box bound to URL, KEY or SECRET.
    for (const char* k : {"AM", "E", "C"})
        for (auto* e : v.pagina(k)->findChildren<QLineEdit*>()) {
            const QString columna = e->property("columna").toString();
            EXPECT_FALSE(columna == "URL" || columna == "KEY" || columna == "SECRET") << k << " " << columna.toStdString();
        }
    // Saving the marketplace kept every other page's text.
    EXPECT_EQ(test::consultaTexto(*con_, "SELECT SECRET FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'L'"), "valor 15");
}

TEST_F(VentanaConfigurador, ElMotorLeeLasCredencialesEscritasEnLaVentana) {
    // Enabled accounts complete but for the credentials the window is to give them.
    auto sinCredenciales = [](const std::string& codigo) {
        // Every column of a complete store except the three credentials, which the window then
        // supplies.
        testkit::StoreColumns c;
        for (auto& columna : engine::settings_test::completeStore(codigo))
            if (columna.first != "ACCESS_TOKEN" && columna.first != "CLIENTE_IDENTIFICADOR" &&
                columna.first != "SECRET")
                c.push_back(columna);
        return c;
    };
    // Stored before abre, so the pages load these rows and not new ones.
    for (const std::string k : {"PS", "M"}) tienda(k, sinCredenciales(k));
    auto& v = abre();
    editoDe(v.pagina("PS"), "Token: ")->setText("ps-token-tecleado");
    acepta(v, "PS");
    editoDe(v.pagina("M"), "Cliente ID:")->setText("778899");
    editoDe(v.pagina("M"), "Secret:")->setText("ml-secret-tecleado");
    acepta(v, "M");

    // The engine's load sees what the two saves committed.
    const engine::StoreSettings motor = cargaDelMotor();
    // Stays enabled after the window's save, with the typed token.
    EXPECT_TRUE(motor.prestaShop.enabled);
    EXPECT_EQ(motor.prestaShop.Token, "ps-token-tecleado");
    EXPECT_TRUE(motor.mercadoLibre[0].enabled);
    EXPECT_EQ(motor.mercadoLibre[0].IdenClienteID, "778899");
    EXPECT_EQ(motor.mercadoLibre[0].Secret, "ml-secret-tecleado");
}

// The combo item `texto` of the description combo, or the check box's state, saved and shown again.
TEST_F(VentanaConfigurador, LasDescripcionesYCadaAjusteQueLeeElMotorSeGuardan) {
    // Each description combo and each bound check box is saved to its column and shown again.
    auto& v = abre();
    auto columna = [&](const std::string& k, const std::string& c) {
        return test::consultaTexto(*con_, "SELECT " + c + " FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = '" + k + "'");
    };
    // The description combo of every page that has one.
    for (const std::string k : {"S", "AM", "M2", "O2", "G", "PS", "L", "E"}) {
        // Picks the description by its text and expects the stored code "NV".
        SCOPED_TRACE(k);
        auto* combo = control<QComboBox>(("dbcDescripcion" + k).c_str());
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(combo->findText(QStringLiteral("Notas de venta del artículo")));
        acepta(v, k);
        EXPECT_EQ(columna(k, "INDICAR_DESCRIPCION"), "NV");
        // The re-show after the save keeps the chosen text.
        EXPECT_EQ(combo->currentText(), QStringLiteral("Notas de venta del artículo"));
    }
    // Each bound check box: 'S' ticked, 'N' not.
    const std::vector<std::pair<std::string, std::vector<std::string>>> casillas = {
        {"O", {"NO_SINC_DESCRI_ART", "COMPROMETER_UNIDADES", "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"O4", {"NO_SINC_DESCRI_ART", "COMPROMETER_UNIDADES", "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"G", {"NO_SINC_DESCRI_ART", "STOCK_EN_TIENDA", "PRECIO_EN_TIENDA", "COMPROMETER_UNIDADES",
               "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"S", {"STOCK_X_ALMACEN", "COMPROMETER_UNIDADES", "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"S3", {"STOCK_X_ALMACEN", "COMPROMETER_UNIDADES", "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"PS", {"NO_SINC_DESCRI_ART", "COMPROMETER_UNIDADES", "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"L", {"NO_SINC_DESCRI_ART", "COMPROMETER_UNIDADES", "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"E", {"NO_SINC_DESCRI_ART", "NO_SINC_IMAGEN_ART", "COMPROMETER_UNIDADES", "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"AM", {"APLICA_DESCTO_EXTRA", "COMPROMETER_UNIDADES", "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"M", {"STOCK_EN_TIENDA", "APLICA_DESCTO_EXTRA", "CREA_PROD_DESDE_PEDIDO", "COMPROMETER_UNIDADES",
               "REGISTRAR_SERIE_LOTE_PEDIDO"}},
        {"M3", {"STOCK_EN_TIENDA", "APLICA_DESCTO_EXTRA", "CREA_PROD_DESDE_PEDIDO", "COMPROMETER_UNIDADES",
                "REGISTRAR_SERIE_LOTE_PEDIDO"}},
    };
    // Ticked first, then cleared, so both 'S' and 'N' are written for every box.
    for (const bool marcado : {true, false}) {
        for (const auto& [k, columnas] : casillas) {
            for (const auto& c : columnas) {
                // Object names follow "chk" + column + code, except NO_SINC_DESCRI_ART, whose box
                // is "chkDescripcion" + code.
                auto* caja = v.pagina(k)->findChild<QCheckBox*>(QString::fromStdString(
                    c == "NO_SINC_DESCRI_ART" ? "chkDescripcion" + k : "chk" + c + k));
                ASSERT_NE(caja, nullptr) << k << " " << c;
                // The box's "columna" property names the column it saves to.
                EXPECT_EQ(caja->property("columna").toString().toStdString(), c);
                caja->setChecked(marcado);
            }
            // One save per page after all its boxes are set.
            acepta(v, k);
            for (const auto& c : columnas) {
                SCOPED_TRACE(k + " " + c + (marcado ? " marcada" : " sin marcar"));
                // Ticked is stored as 'S', cleared as 'N'.
                EXPECT_EQ(columna(k, c), marcado ? "S" : "N");
                EXPECT_EQ(v.pagina(k)->findChild<QCheckBox*>(QString::fromStdString(
                                                                  c == "NO_SINC_DESCRI_ART" ? "chkDescripcion" + k
                                                                                            : "chk" + c + k))
                              ->isChecked(),
                          marcado);
            }
        }
    }
    // Every box shown carried a text, and every text is a success message, so no save was refused.
    EXPECT_EQ(ui_.boxes().size(), ui_.texts().size());
    for (const auto& t : ui_.texts()) EXPECT_NE(t.find("correctamente"), std::string::npos) << t;
}

// A stored row with "NV" and NO_SINC_DESCRI_ART = 'S' shows "No actualizar ", and saving it
// unchanged stores "NO", which the engine reads.
TEST_F(VentanaConfigurador, UnShopifySinDescripcionGuardadoSinCambiosGuardaNoActualizar) {
    tienda("S", engine::settings_test::with(engine::settings_test::completeStore("S"),
                                            {{"INDICAR_DESCRIPCION", std::string("NV")},
                                             {"NO_SINC_DESCRI_ART", std::string("S")}}));
    auto& v = abre();
    // The 'S' flag decides what the combo shows, whatever INDICAR_DESCRIPCION holds.
    EXPECT_EQ(control<QComboBox>("dbcDescripcionS")->currentText(), QStringLiteral("No actualizar "));
    acepta(v, "S");
    // Saving unchanged writes the code of what was shown.
    EXPECT_EQ(test::consultaTexto(*con_, "SELECT INDICAR_DESCRIPCION FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S'"), "NO");
    // The engine's description rule on the saved row: no descriptions are sent.
    const engine::StoreSettings motor = cargaDelMotor();
    EXPECT_TRUE(motor.shopify[0].enabled);
    // The engine therefore sends no descriptions.
    EXPECT_EQ(motor.shopify[0].AgregaNotas, "NO");
}

// Amazon and Mercado Libre have no description check: a row that sends no descriptions shows
// "No actualizar ", and another source chosen there is what a reload shows and the engine reads.
TEST_F(VentanaConfigurador, LaDescripcionElegidaEnUnaPaginaSinCasillaEsLaQueLeeElMotor) {
    // Complete rows for the three pages, stored before abre.
    for (const std::string k : {"AM", "M", "M2"}) tienda(k, engine::settings_test::completeStore(k));
    auto& v = abre();
    struct Caso {
        std::string codigo;
        QString elegida;
        std::string sinSincronizar, indicar;  // stored
    };
    const QString notas = QStringLiteral("Notas de venta del artículo"), ninguna = QStringLiteral("No actualizar ");
    // Each choice of combo text maps to a stored pair: notes give 'N' and "NV", none gives 'S' and
    // "NO".
    const std::vector<Caso> casos = {{"AM", notas, "N", "NV"},   {"M", notas, "N", "NV"},   {"M2", notas, "N", "NV"},
                                     {"AM", ninguna, "S", "NO"}, {"M", ninguna, "S", "NO"}, {"M2", ninguna, "S", "NO"}};
    // AM maps to the amazon settings; M and M2 map to mercadoLibre entries 0 and 1.
    auto notasDelMotor = [](const engine::StoreSettings& m, const std::string& k) {
        return k == "AM" ? m.amazon.AgregaNotas : m.mercadoLibre[k == "M" ? 0 : 1].AgregaNotas;
    };
    // Each case starts from a row with the flag 'S' and the code "CO", written behind the window's
    // back.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo + " " + c.elegida.toStdString());
        test::ejecutaSql(*con_, "UPDATE ZELTAR_TIENDAS_LINEA SET NO_SINC_DESCRI_ART = 'S', INDICAR_DESCRIPCION = 'CO', "
                                "TIPO_DOCTO = 'P' WHERE TIENDA = '" + c.codigo + "'");
        // Reloading the group and refreshing the window makes it show the row just written.
        paginas_.grupo(c.codigo).Carga();
        v.refresca();
        auto* combo = control<QComboBox>(("dbcDescripcion" + c.codigo).c_str());
        ASSERT_NE(combo, nullptr);
        // The 'S' flag shows "No actualizar " although the row holds "CO".
        EXPECT_EQ(combo->currentText(), ninguna);
        combo->setCurrentIndex(combo->findText(c.elegida));
        acepta(v, c.codigo);
        EXPECT_EQ(ui_.texts().back(), "La información se guardo correctamente.");
        // The two columns concatenated: for example, notes give "N" + "NV" = "NNV".
        EXPECT_EQ(test::consultaTexto(*con_, "SELECT NO_SINC_DESCRI_ART || INDICAR_DESCRIPCION FROM "
                                             "ZELTAR_TIENDAS_LINEA WHERE TIENDA = '" + c.codigo + "'"),
                  c.sinSincronizar + c.indicar);
        paginas_.grupo(c.codigo).Carga();
        v.refresca();
        // After another reload the combo shows the choice that was saved.
        EXPECT_EQ(combo->currentText(), c.elegida);
        // The engine reads the same code that was stored.
        EXPECT_EQ(notasDelMotor(cargaDelMotor(), c.codigo), c.indicar);
    }
}

// The warehouse list saves each row, refuses a duplicate, and removes a row only when the page is
// saved.
TEST_F(VentanaConfigurador, LaListaDeAlmacenesGuardaCadaFilaYPermiteQuitarlas) {
    {
        db::Transaction tr(*con_);
        tr.start();
        testkit::seed::warehouse(tr, "Almacén general");
        testkit::seed::warehouse(tr, "Almacén Mercado Full");
        tr.commit();
    }
    auto& v = abre();
    // The same steps run on a page with its own "Aceptar" (S) and on a marketplace page (M).
    for (const std::string k : {"S", "M"}) {
        SCOPED_TRACE(k);
        auto* w = v.pagina(k);
        // Counts saved rows with a positive warehouse id for this store.
        auto cuantos = [&] {
            return entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES A JOIN ZELTAR_TIENDAS_LINEA T ON "
                          "T.TIENDA_LINEA_ID = A.TIENDA_LINEA_ID WHERE T.TIENDA = '" + k + "' AND A.ALMACEN_ID > 0");
        };
        auto elige = [&](const char* nombre) {
            w->comboAlmacen->setCurrentIndex(w->comboAlmacen->findText(QString::fromUtf8(nombre)));
        };
        // The first pick fills the current row; after "add", the second pick fills the new row.
        elige("Almacén general");
        w->btnAgregaAlmacen->click();
        elige("Almacén Mercado Full");
        // Moving to row 0 leaves the new row, which posts it.
        w->gridAlmacenes->setCurrentCell(0, 0);
        acepta(v, k);
        // Both rows are committed by "Aceptar".
        EXPECT_EQ(cuantos(), 2);
        EXPECT_EQ(w->lAlmacenes->text(), QStringLiteral("2 almacenes"));
        ASSERT_EQ(w->gridAlmacenes->rowCount(), 2);

        // A warehouse already listed, on a new row left for another: refused, the new row stays current.
        const size_t cajas = ui_.texts().size();
        // A new row given a warehouse already listed is refused on leaving it; the grid and the
        // model stay on row 2.
        w->btnAgregaAlmacen->click();
        elige("Almacén general");
        w->gridAlmacenes->setCurrentCell(0, 0);
        ASSERT_EQ(ui_.texts().size(), cajas + 1);
        EXPECT_EQ(ui_.texts().back(), "El almacén ya se encuentra registrado.");
        EXPECT_EQ(w->gridAlmacenes->currentRow(), 2);
        EXPECT_EQ(paginas_.pagina(k).almacenes.actual, 2);
        // "Eliminar" on the refused new row drops it, so two rows remain.
        control<QPushButton>(("btnEliminaAlmacen" + k).c_str())->click();
        EXPECT_EQ(w->gridAlmacenes->rowCount(), 2);

        // "Eliminar" then a load without saving keeps the row; then "Aceptar" removes it.
        w->gridAlmacenes->setCurrentCell(0, 0);
        // Deleting row 0 changes only the grid and the model for now.
        control<QPushButton>(("btnEliminaAlmacen" + k).c_str())->click();
        EXPECT_EQ(w->gridAlmacenes->rowCount(), 1);
        EXPECT_EQ(w->lAlmacenes->text(), QStringLiteral("1 almacén"));
        // Reloading without saving brings the deleted row back from the database.
        paginas_.grupo(k).Carga();
        v.refresca();
        EXPECT_EQ(w->gridAlmacenes->rowCount(), 2);
        EXPECT_EQ(cuantos(), 2);
        // Deleting row 1 and saving this time removes it from the database.
        w->gridAlmacenes->setCurrentCell(1, 0);
        control<QPushButton>(("btnEliminaAlmacen" + k).c_str())->click();
        acepta(v, k);
        EXPECT_EQ(cuantos(), 1);
        EXPECT_EQ(w->lAlmacenes->text(), QStringLiteral("1 almacén"));
    }
}

// Whatever refuses a warehouse row (the duplicate's index, translated or not; a row another
// attachment holds locked), the grid, the warehouse combo and the model stay on it, and the next pick
// goes to it.
TEST_F(VentanaConfigurador, UnaFilaDeAlmacenRechazadaDejaAlUsuarioEnElla) {
    {
        db::Transaction tr(*con_);
        tr.start();
        for (const char* nombre : {"Almacén general", "Almacén Mercado Full", "Bodega Sur", "Bodega Norte"})
            testkit::seed::warehouse(tr, nombre);
        tr.commit();
    }
    auto& v = abre();
    // The same refusals are checked on four pages, in both of the tabs.
    for (const std::string k : {"AM", "O4", "S", "M"}) {
        SCOPED_TRACE(k);
        auto* w = v.pagina(k);
        auto& p = paginas_.pagina(k);
        auto elige = [&](const char* nombre) {
            w->comboAlmacen->setCurrentIndex(w->comboAlmacen->findText(QString::fromUtf8(nombre)));
        };
        // Checks that the grid's current row, the model's current row, the combo text and the cell
        // text all agree.
        auto enLaFila = [&](int fila, const char* almacen) {
            EXPECT_EQ(w->gridAlmacenes->currentRow(), fila);
            EXPECT_EQ(p.almacenes.actual, fila);
            EXPECT_EQ(w->comboAlmacen->currentText(), QString::fromUtf8(almacen));
            EXPECT_EQ(w->gridAlmacenes->item(fila, 0)->text(), QString::fromUtf8(almacen));
        };
        elige("Almacén general");
        w->btnAgregaAlmacen->click();
        elige("Almacén Mercado Full");
        w->gridAlmacenes->setCurrentCell(0, 0);
        acepta(v, k);
        ASSERT_EQ(w->gridAlmacenes->rowCount(), 2);
        // After the save the model's current row is row 0.
        ASSERT_EQ(p.almacenes.actual, 0);

        // Picks `almacen` on row `fila` and leaves for row `destino`: refused with one box, everything
        // stays on `fila`, and the next pick goes there.
        auto rechaza = [&](int fila, const char* almacen, int destino, const char* siguiente) {
            // Counts the boxes shown so far, so that exactly one more is expected.
            const size_t cajas = ui_.texts().size();
            elige(almacen);
            // Leaving the row is what triggers the check that refuses it.
            w->gridAlmacenes->setCurrentCell(destino, 0);
            EXPECT_EQ(ui_.texts().size(), cajas + 1);
            enLaFila(fila, almacen);
            elige(siguiente);
            // The next pick goes into the same refused row of the model.
            EXPECT_EQ(p.almacenes.filas[fila].almacen, siguiente);
            enLaFila(fila, siguiente);
        };

        // A duplicate on a new row: refused by the index, raw (Amazon, WooCommerce 4) or translated.
        w->btnAgregaAlmacen->click();
        // The new row 2 repeats row 0's warehouse; after the refusal it takes "Bodega Sur"
        // instead, and leaving it then works.
        rechaza(2, "Almacén general", 0, "Bodega Sur");
        w->gridAlmacenes->setCurrentCell(0, 0);
        enLaFila(0, "Almacén general");

        // Row 0 locked by another attachment: the update is refused at once (no wait).
        db::Transaction otra(*con_);
        // A second transaction on the same connection updates row 0 without changing it, which
        // holds a lock on that row.
        otra.start();
        // Sets the column to its own value, so the lock is taken without changing the data.
        db::Query bloqueo(otra, "UPDATE ZELTAR_TIENDAS_ALMACENES SET ALMACEN_ID = ALMACEN_ID WHERE TIENDA_ALMACEN_ID = :ID");
        bloqueo.setParam("ID", p.almacenes.filas[0].tiendaAlmacenId);
        bloqueo.execute();
        // Changing locked row 0 and moving to row 1 is refused at once; the follow-up pick writes
        // the row's own warehouse back.
        rechaza(0, "Bodega Norte", 1, "Almacén general");
        // Releases the lock so that the move and the save below can go through.
        otra.rollback();
        w->gridAlmacenes->setCurrentCell(1, 0);
        enLaFila(1, "Almacén Mercado Full");
        acepta(v, k);
        // Rows 0 and 1 plus "Bodega Sur" on row 2 make three.
        EXPECT_EQ(w->lAlmacenes->text(), QStringLiteral("3 almacenes"));
    }
}

// General "Aceptar": a bad hour in the grid clicked away from gives one box (the grid's leaving and
// the save do not both refuse it); a text box holds no more than its column.
TEST_F(VentanaConfigurador, UnaHoraIncorrectaAlAceptarDaUnaCajaYNingunTextoPasaDeSuColumna) {
    // "Aceptar" on the General tab with a bad hour in the grid editor gives one box and saves
    // nothing; a text box holds no more than its column.
    auto& v = abre();
    auto* g = v.general;
    v.PageControl1->setCurrentWidget(v.tsGeneral);
    // The window must be active for the focus and the real mouse click below to behave as they do
    // for a user.
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    auto* servidor = control<QLineEdit>("eServidorSmtp");
    // 150 characters are cut to the box's limit of 100.
    servidor->setText(QString(150, QLatin1Char('s')));
    EXPECT_EQ(servidor->text().size(), 100);
    servidor->setText(QStringLiteral("smtp.correo.example"));
    g->articulos.rbHoras->click();
    // Adding a row opens a line edit as the grid's cell editor.
    g->articulos.btnAgregar->click();
    QApplication::processEvents();
    auto* editor = g->articulos.grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // 25:70 is not a valid time.
    editor->setText(QStringLiteral("25:70"));
    ASSERT_TRUE(g->articulos.grid->isAncestorOf(QApplication::focusWidget()));
    // A real mouse click moves the focus out of the grid before "Aceptar" runs, so both the grid's
    // leaving and the save see the bad hour.
    QTest::mouseClick(g->btnAceptarGenerales, Qt::LeftButton);
    QApplication::processEvents();
    // Exactly one box, not one from the leaving and another from the save.
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"La hora es incorrecta."});
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS"), 0);
    // Neither the hours nor the config keys were written.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG"), 0);
}

// The wheel over a combo of a scrolled page: without the focus it scrolls the page and leaves the
// value; with the focus it changes the value.
TEST_F(VentanaConfigurador, LaRuedaSobreUnComboSinFocoDesplazaLaPaginaYNoCambiaSuValor) {
    {
        // Three payment forms give the combo at least three items to move between.
        db::Transaction tr(*con_);
        tr.start();
        for (const char* n : {"Efectivo", "Tarjeta", "Transferencia"}) testkit::seed::paymentForm(tr, n);
        tr.commit();
    }
    auto& v = abre();
    // A small window makes the store page taller than its scroll area.
    v.resize(800, 400);
    const auto& d = schema::descriptor("S");
    v.PageControl1->setCurrentIndex(0);
    auto* pagina = v.pagina("S");
    auto* scroll = control<QScrollArea>("scS");
    ASSERT_NE(scroll, nullptr);
    // Shows the S page's scroll area in the eCommerce tab.
    v.PageControl2->setCurrentWidget(scroll);
    auto* combo = pagina->findChild<QComboBox*>(QString::fromStdString(d.c.formaCobro));
    ASSERT_NE(combo, nullptr);
    ASSERT_GE(combo->count(), 3);
    // Enabled by hand, so the combo would react to the wheel if it had the focus.
    combo->setEnabled(true);
    combo->setCurrentIndex(1);
    v.activateWindow();
    // Lets pending events run before any wheel event is sent.
    QTest::qWait(0);
    auto rueda = [&] {
        const QPointF dentro(combo->width() / 2.0, combo->height() / 2.0);
        // One notch down: a vertical delta of -120.
        QWheelEvent ev(dentro, combo->mapToGlobal(dentro), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &ev);
    };
    auto* barra = scroll->verticalScrollBar();
    barra->setValue(0);
    // Without the focus, the wheel scrolls the page and leaves the value at index 1.
    combo->clearFocus();
    ASSERT_FALSE(combo->hasFocus());
    rueda();
    EXPECT_EQ(combo->currentIndex(), 1);
    // Checked only when there is room to scroll.
    if (barra->maximum() > 0) EXPECT_GT(barra->value(), 0);
    combo->setFocus();
    // The offscreen platform may not grant the focus; with it, the same wheel changes the value.
    if (combo->hasFocus()) {
        rueda();
        EXPECT_NE(combo->currentIndex(), 1);
    }
    // Neither wheel event opened a box.
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(VentanaConfigurador, LaCasillaDeSkuDeMercadoLibreSeMuestraConSuTexto) {
    // The Mercado Libre SKU caption and its check are shown only when the program folder is
    // written with duplicado "S".
    const QString texto = QStringLiteral("Reutilizar en variantes los SKU de los artículos a sincronizar");
    for (const char* duplicado : {"N", "S"}) {
        SCOPED_TRACE(duplicado);
        // Rewrites the program folder with this duplicado value before the window is opened.
        test::carpetaPrograma(base_.path(), true, duplicado);
        auto& v = abre();
        v.PageControl1->setCurrentWidget(v.tsMarketplace);
        int visibles = 0;
        for (const char* k : {"M", "M2", "M3"}) {
            for (auto* l : v.pagina(k)->findChildren<QLabel*>())
                if (l->text() == texto) {
                    // The caption and its buddy check are both visible exactly when duplicado is
                    // "S", which is what refresca sets from duplicadosVisibles.
                    EXPECT_EQ(l->isVisibleTo(v.pagina(k)), std::string(duplicado) == "S") << k;
                    EXPECT_EQ(l->buddy()->isVisibleTo(v.pagina(k)), std::string(duplicado) == "S") << k;
                    ++visibles;
                }
        }
        // One caption on each of the three pages.
        EXPECT_EQ(visibles, 3);
        // Destroys the window so that the next value gets a new one.
        ventana_.reset();
    }
}

TEST_F(VentanaConfigurador, LosControlesLlevanLosNombresDeLasPaginas) {
    // Object names that each page's widgets must carry, looked up inside that page only.
    const std::vector<std::pair<std::string, std::vector<const char*>>> nombres = {
        {"O", {"wwDBComboBox7", "wwDBGrid8"}},
        {"O2", {"gbPVWOCta2", "gbPedidosWOCta2", "dbgAlmacenesWOCta2"}},
        {"O4", {"gbPVWOCta4", "gbPedidosWOCta4", "dbgAlmacenesWOCta4"}},
        {"G", {"gbDoctoOrdventas", "gbDoctoPedidosECM", "wwDBGrid10"}},
        {"S", {"gbPuntoVentasSH", "gbPedidosSH", "gbAdicionalPVSH", "cbConsDirConsig"}},
        {"S2", {"cbConsDirConsigSH2"}},
        {"S3", {"gbPuntoVentasSHCta3", "gbPedidosSHCta3", "gbAdicionalPVSHCta3", "cbConsDirConsigSH3"}},
        {"C", {"wwDBComboBox3", "wwDBGrid5"}},
        {"E", {"wwDBComboBox4", "wwDBGrid6"}},
        {"L", {"wwDBComboBox5", "wwDBGrid3"}},
        {"AM", {"gbVM_AM", "gbVE_AM", "gbAdicionalVM_AM", "dbgAlmacenesAM"}},
        {"M", {"gbPVM", "gbDoctoVeM", "gbAdicionalPVM", "dbgAlmacenesM"}},
        {"M2", {"gbPVM_Cta2", "gbDoctoVeM_Cta2", "gbAdicionalPVM_Cta2", "dbgAlmacenesM_Cta2"}},
    };
    auto& v = abre();
    for (const auto& [k, lista] : nombres)
        for (const char* n : lista)
            EXPECT_NE(v.pagina(k)->findChild<QWidget*>(QString::fromLatin1(n)), nullptr) << k << " " << n;
    // The AM orders group has its own title.
    EXPECT_EQ(control<QGroupBox>("gbVE_AM")->title(), QStringLiteral("Pedidos / Remisiones"));
    // Each of the three accounts' "keep address" check, named by CheckConservarDireccion, is bound
    // to CONSERVAR_DIR_PRINCIPAL.
    for (const char* k : {"S", "S2", "S3"})
        EXPECT_EQ(v.pagina(k)->findChild<QCheckBox*>(QString::fromStdString(CheckConservarDireccion(schema::descriptor(k))))
                      ->property("columna")
                      .toString(),
                  QStringLiteral("CONSERVAR_DIR_PRINCIPAL"))
            << k;
}

// The built program, started with no display on a database file that does not exist, exits with an
// error and writes its message to standard error without waiting for a reply.
TEST(ProgramaConfigurador, SinPantallaUnaBaseQueFaltaTerminaConSuMensajeEnLaSalidaDeErrores) {
    testkit::SchemaDatabase base;
    // The program gets a folder of its own, where it finds the Conexion.ini written next to it.
    const fs::path carpeta = base.folder() / "programa";
    fs::create_directories(carpeta);
    fs::copy_file(fs::path(SORVEX_BINARY_DIR) / "bin" / "configsorvex", carpeta / "configsorvex");
    // The connection names a database file that does not exist.
    GuardaConexion(carpeta / "Conexion.ini", test::conexionA(base.folder() / "NOEXISTE.FDB"));

    // The offscreen platform needs no display; the program's error output goes to salida.txt.
    const pid_t pid = testkit::lanzaPrograma((carpeta / "configsorvex").string(), {"QT_QPA_PLATFORM=offscreen"},
                                             (carpeta / "salida.txt").string());
    int estado = 0;
    // Waits at most 20 seconds for the program to finish.
    const bool termino = testkit::esperaHijo(pid, 20s, estado);
    // On timeout the child is killed and then reaped, so no process is left behind before the test
    // fails.
    if (!termino) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &estado, 0);
    }
    // A program still running after the wait was blocked waiting for input.
    ASSERT_TRUE(termino) << "el programa esperaba una respuesta que nadie puede dar";
    ASSERT_TRUE(WIFEXITED(estado));
    // The program must exit normally, with a nonzero status.
    EXPECT_NE(WEXITSTATUS(estado), 0);
    std::ifstream in(carpeta / "salida.txt");
    const std::string errores((std::istreambuf_iterator<char>(in)), {});
    // The message names the database file and its full path.
    const std::string esperado = "No se puede accesar la base de datos \"NOEXISTE.FDB del servidor " +
                                 (base.folder() / "NOEXISTE.FDB").string() + ".";
    // The whole output is shown when the message is not found.
    EXPECT_NE(errores.find(esperado), std::string::npos) << errores;
}

}  // namespace
}  // namespace sorvex::configurator::app
