// The configurator's windows, offscreen, with their attachment removed under them from another one:
// every database button shows an error box naming the lost connection, no exception leaves it, and
// the window stays; every window's own close still closes it; and the program attaches again, each
// attempt given up within its bound while the database's server does not answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "configurator/app/articles_dialog.h"
#include "configurator/app/connection_watch.h"
#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/listings_dialogs.h"
#include "configurator/app/main_window.h"
#include "configurator/app/ml_variants_dialog.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"
#include "configurator/articles/import_picker.h"
#include "configurator/listings/ml_variants.h"
#include "configurator/listings/particular_fields.h"
#include "configurator/main/main_test_support.h"
#include "configurator/rest/rest_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/child_run.h"
#include "tests/support/mute_server.h"

namespace sorvex::configurator::app {
namespace {

namespace seed = testkit::seed;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

// An attempt that ends within its bound plus this, whatever the network does, is bounded: the
// client's own default holds an address that never answers for 180 s.
constexpr auto kMargen = 20s;

// Counts the turns of the window's event loop (a timer's ticks) that found the wait cursor on, while
// it lives; the first of them runs `alEsperar` when given.
struct Vueltas {
    int conCursor = 0;
    QTimer reloj;
    explicit Vueltas(const testkit::FakeUi& ui, std::function<void()> alEsperar = {}) {
        reloj.setInterval(20);
        QObject::connect(&reloj, &QTimer::timeout, [this, &ui, alEsperar = std::move(alEsperar)] {
            if (ui.waitCursor() && ++conCursor == 1 && alEsperar) alEsperar();
        });
        reloj.start();
    }
};

class VentanasSinConexion : public test::ConAplicacion, public articles::test::ArticulosDbTest {
protected:
    RestPrincipal rest{net::HttpClient(), ui};
    int ml = 0, shopify = 0;
    int64_t grupoShopify = 0;

    void SetUp() override {
        ml = cuenta("M", "T");
        shopify = cuenta("S");
        sembrar([&](db::Transaction& tr) {
            grupoShopify = seed::newId(tr);
            db::ejecuta(tr, "INSERT INTO ZELTAR_VARIANTES_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (:E, 'Playera', :T)",
                        {{"E", grupoShopify}, {"T", static_cast<int64_t>(shopify)}});
            db::ejecuta(tr, "INSERT INTO ZELTAR_VARIANTES_ML_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (:E, 'Gorra', :T)",
                        {{"E", seed::newId(tr)}, {"T", static_cast<int64_t>(ml)}});
            db::ejecuta(tr, "INSERT INTO ZELTAR_CATALOGOS_ML (CATALOGO_ID, NOMBRE, TIENDA_ID, ML_ID) "
                            "VALUES (:C, 'Taza', :T, 'MLM1')",
                        {{"C", seed::newId(tr)}, {"T", static_cast<int64_t>(ml)}});
        });
    }

    // Shows `ventana`, removes the attachment of `c` and clicks `boton` as the mouse does; `pregunta`:
    // the click asks a confirmation first (answered Yes).
    void clicSinConexion(db::Connection& c, QWidget& ventana, QAbstractButton* boton, bool pregunta) {
        ASSERT_NE(boton, nullptr);
        ventana.show();
        pierde(c);
        if (pregunta) ui.answerNext(true);
        const size_t antes = ui.boxes().size();
        EXPECT_NO_THROW(QTest::mouseClick(boton, Qt::LeftButton));
        std::vector<std::string> errores;
        for (size_t i = antes; i < ui.boxes().size(); ++i)
            if (ui.boxes()[i].kind == testkit::FakeUi::Kind::Error) errores.push_back(ui.boxes()[i].text);
        ASSERT_FALSE(errores.empty()) << "no error box";
        EXPECT_NE(errores.front().find("Connection lost to database"), std::string::npos) << errores.front();
        EXPECT_TRUE(ventana.isVisible());
        EXPECT_EQ(ui.pendingAnswers(), 0u);
    }

    static QPushButton* porTexto(QWidget& ventana, const QString& texto) {
        EXPECT_FALSE(texto.isEmpty());
        for (auto* b : ventana.findChildren<QPushButton*>())
            if (b->text() == texto) return b;
        return nullptr;
    }

    // The listing window of Mercado Libre's catalogues, its row current, and a click on `boton`.
    void listaML(const char* boton, bool pregunta) {
        auto c = database.connect();
        listings::ListaPublicacionesML modelo(*c, rest, listings::TipoListaML::Catalogos);
        DialogoListaML dlg(modelo, listings::TipoListaML::Catalogos);
        dlg.inicia(ml);
        ASSERT_EQ(dlg.rejilla()->model()->rowCount(), 1);
        dlg.rejilla()->setCurrentIndex(dlg.rejilla()->model()->index(0, 0));
        clicSinConexion(*c, dlg, test::control(dlg, boton), pregunta);
        // The run's buttons are back for another try.
        EXPECT_TRUE(dlg.importar()->isEnabled());
        EXPECT_TRUE(dlg.vincular()->isEnabled());
    }

    // Mercado Libre's variant window, its group current, and a click on `boton` (each asks first).
    void variantesML(const char* boton) {
        auto c = database.connect();
        listings::ListaVariantesML modelo(*c, rest);
        modelo.lista.TiendaLineaId = ml;
        VentanaVariantesML ventana(modelo);
        ventana.inicia();
        ASSERT_EQ(modelo.lista.lista.cuantas(), 1u);
        clicSinConexion(*c, ventana, test::control(ventana, boton), true);
        EXPECT_TRUE(ventana.importar()->isEnabled());
        EXPECT_TRUE(ventana.vincular()->isEnabled());
    }

    // Shopify's variant list window, its group current, and a click on the button captioned `boton`.
    void listaVariantes(const QString& boton, bool pregunta) {
        auto c = database.connect();
        variants::ListaVariantes lista(variants::descriptorLista(variants::TipoLista::Shopify), *c, ui);
        variants::EditorVariante editor(variants::descriptorEditor(variants::TipoEditor::Shopify), *c, ui);
        lista.TiendaLineaId = shopify;
        lista.editor = &editor;
        lista.descarga = [](variants::ListaVariantes&) {};
        VentanaListaVariantes ventana(lista);
        lista.muestraEditor = [&](variants::EditorVariante& e) {
            VentanaEditorVariante ve(e, &ventana);
            ve.muestra();
            test::alAbrirse([](QWidget& w) { static_cast<QDialog&>(w).reject(); });
            ve.exec();
        };
        lista.Muestra();
        ventana.refresca();
        ASSERT_EQ(lista.lista.cuantas(), 1u);
        clicSinConexion(*c, ventana, boton == "Importar" ? test::control(ventana, "Button1") : porTexto(ventana, boton),
                        pregunta);
    }
};

TEST_F(VentanasSinConexion, EachDatabaseButtonShowsTheLostConnectionAndTheWindowStays) {
    const struct {
        const char* boton;
        std::function<void()> clic;
    } casos[] = {
        {"listado ML Eliminar", [&] { listaML("bgDerechoItems0", true); }},
        {"listado ML Importar", [&] { listaML("Button1", false); }},
        {"listado ML Vincular", [&] { listaML("btnVincular", false); }},
        {"variantes ML Eliminar", [&] { variantesML("bgDerechoItems1"); }},
        {"variantes ML Vincular", [&] { variantesML("Button2"); }},
        {"lista de variantes Nuevo", [&] { listaVariantes(QStringLiteral("Nuevo"), false); }},
        {"lista de variantes Abrir", [&] { listaVariantes(QStringLiteral("Abrir"), false); }},
        {"lista de variantes Eliminar", [&] { listaVariantes(QStringLiteral("Eliminar"), true); }},
        {"lista de variantes Importar", [&] { listaVariantes(QStringLiteral("Importar"), false); }},
        {"TForm2 Importar de Excel",
         [&] {
             auto c = database.connect();
             articles::SeleccionArticulos modelo(*c, ui);
             articles::SelectorImportacion selector(ui);
             articles::LogImportacion log(ui, std::filesystem::temp_directory_path());
             articles::UrlsImagenes urls(modelo, ui, selector, log);
             DialogoArticulos dlg(modelo, ui);
             dlg.usaModelos(&urls, nullptr);
             dlg.inicia("M", ml);
             dlg.pestanas()->setCurrentIndex(4);
             clicSinConexion(*c, dlg, test::control(dlg, "bgDerechoItems2"), false);
         }},
        {"Campos particulares Guardar y Salir",
         [&] {
             auto c = database.connect();
             listings::CamposParticularesSH modelo(*c, ui);
             DialogoCamposParticulares dlg(modelo, ui);
             dlg.inicia(shopify);
             clicSinConexion(*c, dlg, test::control(dlg, "bgDerechoItems0"), false);
         }},
        {"editor de variantes Guardar",
         [&] {
             auto c = database.connect();
             variants::EditorVariante ed(variants::descriptorEditor(variants::TipoEditor::Shopify), *c, ui);
             ed.TiendaLineaId = shopify;
             ed.VarianteEncId = grupoShopify;
             VentanaEditorVariante v(ed);
             v.muestra();
             clicSinConexion(*c, v, test::control(v, "Button1"), false);
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.boton);
        c.clic();
    }
}

// "Guardar y Salir" of "Campos particulares" saved, and its reload after the commit failed: the save
// stands, so the window closes with one box that says both; nothing leaves the handler.
TEST_F(VentanasSinConexion, GuardarYSalirWhoseReloadFailsAfterTheCommitSaysItInOneBoxAndCloses) {
    auto c = database.connect();
    listings::CamposParticularesSH modelo(*c, ui);
    DialogoCamposParticulares dlg(modelo, ui);
    dlg.inicia(shopify);
    dlg.show();
    dlg.fechaEntrega()->setText(QStringLiteral("Entrega a domicilio"));
    c->setStatementObserver([](const std::string& sql) {
        if (sql.find("FROM ALMACENES A") != std::string::npos) throw db::Error("La relectura falló.");
    });
    const size_t antes = ui.boxes().size();
    EXPECT_NO_THROW(QTest::mouseClick(test::control(dlg, "bgDerechoItems0"), Qt::LeftButton));
    c->setStatementObserver({});
    std::vector<std::string> textos;
    for (size_t i = antes; i < ui.boxes().size(); ++i) textos.push_back(ui.boxes()[i].text);
    EXPECT_EQ(textos, std::vector<std::string>{"La información se ha guardado correctamente.\rLa relectura falló."});
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    db::Transaction tr(*con);
    tr.start();
    EXPECT_EQ(escalar(tr, "SELECT NOMBRE_WEB FROM ZELTAR_CAMPOS_PARTICULARES_SH WHERE CAMPO = 'FECHA ENTREGA' "
                          "AND TIENDA_LINEA_ID = " + std::to_string(shopify)),
              "Entrega a domicilio");
}

// The variant editor's name box left (Tab) after the attachment was removed: one box, in Spanish with
// the driver's text, nothing leaves a handler, and the editor stays until its own "Cancelar".
TEST_F(VentanasSinConexion, TheVariantNameBoxLeftWithTheConnectionLostGivesOneBox) {
    auto c = database.connect();
    test::CajasModales cajas;
    variants::EditorVariante ed(variants::descriptorEditor(variants::TipoEditor::Shopify), *c, cajas);
    ed.TiendaLineaId = shopify;
    ed.VarianteEncId = grupoShopify;
    VentanaEditorVariante ve(ed);
    ve.muestra();
    std::vector<std::string> textos;
    bool abierta = false;
    test::alAbrirse([&](QWidget& w) {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        auto* nombre = test::control<QLineEdit>(w, "dbeNomVariante");
        nombre->setFocus();
        pierde(*c);
        const size_t antes = cajas.boxes().size();
        QTest::keyClicks(nombre, QStringLiteral(" azul"));
        QTest::keyClick(nombre, Qt::Key_Tab);
        QCoreApplication::processEvents();
        for (size_t i = antes; i < cajas.boxes().size(); ++i) textos.push_back(cajas.boxes()[i].text);
        abierta = w.isVisible();
        QTest::mouseClick(porTexto(w, QStringLiteral("Cancelar")), Qt::LeftButton);
        if (w.isVisible()) w.hide();  // the test goes on whatever the close did
    });
    ve.exec();
    ASSERT_EQ(textos.size(), 1u) << ::testing::PrintToString(textos);
    EXPECT_EQ(textos.front().rfind("Se perdió la conexión con la base de datos: Connection lost to database", 0), 0u)
        << textos.front();
    EXPECT_TRUE(abierta);
    EXPECT_EQ(ve.result(), QDialog::Rejected);
}

// The real program (its main window, page groups loaded, the real launcher and windows) on a test
// database whose attachment is removed from another one, as a server restart or a network cut does.
class ProgramaSinConexion : public VentanasSinConexion {
protected:
    VigiaConexion vigia{ui};
    Principal principal{configurator::test::opcionesEn(configurator::test::carpetaPrograma(database.path())), vigia};
    PaginasTienda paginas{principal};
    Frecuencias frecuencias{principal};
    ParametrosGenerales parametros{principal};
    ClientesPortal clientes{principal};
    LanzadorQt lanzador{principal, vigia};
    RestPrincipal restPrograma{net::HttpClient(), vigia};
    std::unique_ptr<TfmPrincipal> ventana;

    void SetUp() override {
        VentanasSinConexion::SetUp();
        // The account keeps its whole list: opening its articles asks nothing.
        sembrar([&](db::Transaction& tr) {
            db::ejecuta(tr, "UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = 'T' WHERE TIENDA_LINEA_ID = :T",
                        {{"T", static_cast<int64_t>(shopify)}});
        });
        RegistraDialogos(lanzador);
        lanzador.setRest(&restPrograma);
        ventana = std::make_unique<TfmPrincipal>(principal, paginas,
                                                 ModelosGenerales{frecuencias, parametros, clientes}, vigia, lanzador);
        lanzador.setPadre(ventana.get());
        vigia.vigila(principal);
        vigia.alReconectar = [this] { ventana->refresca(); };
        ventana->show();  // the start-up: connects and loads every page
        ASSERT_TRUE(principal.conectado());
        ASSERT_TRUE(ui.boxes().empty()) << ui.texts().front();
    }
    void TearDown() override { ventana->close(); }

    int64_t adjunto() {
        db::Transaction tr(*principal.conexion());
        tr.start();
        return std::stoll(escalar(tr, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    }
    std::vector<std::string> textosDesde(size_t i) {
        std::vector<std::string> t;
        for (; i < ui.boxes().size(); ++i) t.push_back(ui.boxes()[i].text);
        return t;
    }
    // General "Aceptar" with `servidor` as the mail server: a page save through the main window.
    void guardaGeneral(const std::string& servidor) {
        ventana->findChild<QLineEdit*>(QStringLiteral("eServidorSmtp"))->setText(QString::fromStdString(servidor));
        ventana->general->btnAceptarGenerales->click();
    }
    int64_t guardados(const std::string& valor) {
        db::Transaction tr(*con);
        tr.start();
        db::Query q(tr, "SELECT COUNT(*) FROM ZELTAR_CONFIG WHERE VALOR = :V");
        q.setParam("V", valor);
        q.execute();
        q.next();
        return q.field(0).asInt();
    }
};

TEST_F(ProgramaSinConexion, EachWindowClosesByItsOwnWaysAfterTheLossAndTheProgramIsBackAfterwards) {
    int64_t general = 0;
    int woo = 0, prestashop = 0, amazon = 0;
    sembrar([&](db::Transaction& tr) {
        general = seed::newId(tr);
        db::ejecuta(tr, "INSERT INTO DUNAPORT_PGENERALES (DUNAPORT_PGENERAL_ID, OPCION_SINCRONIZAR) VALUES (:G, 'G')",
                    {{"G", general}});
        woo = articles::test::ArticulosDbTest::cuentaEn(tr, "O", "");
        prestashop = articles::test::ArticulosDbTest::cuentaEn(tr, "PS", "");
        amazon = articles::test::ArticulosDbTest::cuentaEn(tr, "AM", "");
        seed::article(tr, {.key = "A1", .name = "Taza"});
    });
    // The list row of TForm2 (its whole list: the one article), double-clicked or its keys asked for.
    const auto fila = [](QWidget& articulos) -> QTableView* {
        auto* dlg = dynamic_cast<DialogoArticulos*>(&articulos);
        EXPECT_NE(dlg, nullptr);
        if (!dlg) return nullptr;
        dlg->pestanas()->setCurrentIndex(4);
        QTableView* lista = dlg->lista();
        EXPECT_EQ(lista->model()->rowCount(), 1);
        lista->setCurrentIndex(lista->model()->index(0, 1));
        return lista;
    };
    // Every window opens through the program's launcher, as its button on the main window does. A
    // window opened from another one (`desde` given) is reached by `desde` from the window it opens
    // from, which is then closed too.
    const struct {
        const char* ventana;  // the window's class name, or its caption when it has none
        std::function<void()> abre;
        const char* boton;  // its own close button's caption, or none
        std::function<void(QWidget&)> desde = {};
    } ventanas[] = {
        {"TForm2", [&] { lanzador.abreTienda(Dialogo::TForm2, "S", shopify); }, "Cancelar"},
        {"TForm7", [&] { lanzador.abreCliente(Dialogo::TForm7, "Cliente", 801); }, "Cancelar"},
        {"TForm9", [&] { lanzador.abrePortal(Dialogo::TForm9, general); }, "Cancelar"},
        {"TfmClaveOrdaxisTienda", [&] { lanzador.abreTienda(Dialogo::TfmClaveOrdaxisTienda, "S", 0); }, nullptr},
        {"TfmCamposPartSH", [&] { lanzador.abreTienda(Dialogo::TfmCamposPartSH, "S", shopify); }, "Salir"},
        {"TfmCatalogosML", [&] { lanzador.abreTienda(Dialogo::TfmCatalogosML, "M", ml); }, nullptr},
        {"TfmDuplicadoML", [&] { lanzador.abreTienda(Dialogo::TfmDuplicadoML, "M", ml); }, nullptr},
        {"Variantes Shopify", [&] { lanzador.abreTienda(Dialogo::TfmListVariantes, "S", shopify); }, nullptr},
        {"Variantes Woocommerce", [&] { lanzador.abreTienda(Dialogo::TfmListVariantesWC, "O", woo); }, nullptr},
        {"Variantes PrestaShop", [&] { lanzador.abreTienda(Dialogo::TfmListVariantesPS, "PS", prestashop); }, nullptr},
        {"Variantes Amazon", [&] { lanzador.abreTienda(Dialogo::TfmListVariantesAmazon, "AM", amazon); }, nullptr},
        {"Variantes B2B", [&] { lanzador.abrePortal(Dialogo::TfmVariantesB2B, general); }, nullptr},
        {"TfmListVariantesML", [&] { lanzador.abreTienda(Dialogo::TfmListVariantesML, "M", ml); }, nullptr},
        {"TfmVariantes", [&] { lanzador.abreTienda(Dialogo::TfmListVariantes, "S", shopify); }, "Cancelar",
         [](QWidget& lista) { QTest::mouseClick(porTexto(lista, QStringLiteral("Abrir")), Qt::LeftButton); }},
        {"TForm4", [&] { lanzador.abreTienda(Dialogo::TForm2, "S", shopify); }, "Cancelar",
         [&](QWidget& articulos) {
             if (QTableView* lista = fila(articulos)) emit lista->doubleClicked(lista->model()->index(0, 1));
         }},
        {"TfmClavesArt", [&] { lanzador.abreTienda(Dialogo::TForm2, "M", ml); }, "Salir",
         [&](QWidget& articulos) {
             if (fila(articulos)) QTest::mouseClick(test::control(articulos, "ButtonGroup1"), Qt::LeftButton);
         }},
    };
    const struct {
        const char* forma;
        std::function<void(QWidget&, const char* boton)> cierra;
    } formas[] = {
        {"su botón", [](QWidget& w, const char* boton) {
             QTest::mouseClick(porTexto(w, QString::fromUtf8(boton)), Qt::LeftButton);
         }},
        {"Escape", [](QWidget& w, const char*) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"el botón de cerrar", [](QWidget& w, const char*) { w.close(); }},
    };
    int64_t numero = 0;
    for (const auto& v : ventanas)
        for (const auto& f : formas) {
            if (!v.boton && std::string(f.forma) == "su botón") continue;
            SCOPED_TRACE(std::string(v.ventana) + " por " + f.forma);
            bool abierta = false, cerrada = false, origenCerrado = true;
            std::vector<std::string> alCerrar;
            const auto prueba = [&](QWidget& w) {
                abierta = w.isVisible();
                const QString nombre = QString::fromUtf8(v.ventana);
                EXPECT_TRUE(w.objectName() == nombre || w.windowTitle() == nombre)
                    << w.objectName().toStdString() << " / " << w.windowTitle().toStdString();
                pierde(*principal.conexion());
                const size_t antes = ui.boxes().size();
                f.cierra(w, v.boton);
                QCoreApplication::processEvents();
                alCerrar = textosDesde(antes);
                cerrada = !w.isVisible();
                if (!cerrada) w.hide();  // the test goes on whatever the close did
            };
            if (!v.desde) {
                test::alAbrirse(prueba);
            } else {
                test::alAbrirse([&](QWidget& origen) {
                    // The window `desde` opens is the next modal one over `origen`.
                    QTimer reloj;
                    reloj.setInterval(5);
                    QObject::connect(&reloj, &QTimer::timeout, [&] {
                        QWidget* w = QApplication::activeModalWidget();
                        if (!w || w == &origen || !w->isVisible()) return;
                        reloj.stop();
                        prueba(*w);
                    });
                    reloj.start();
                    v.desde(origen);
                    reloj.stop();
                    origen.close();
                    QCoreApplication::processEvents();
                    origenCerrado = !origen.isVisible();
                    if (!origenCerrado) origen.hide();
                });
            }
            const int64_t antes = adjunto();
            v.abre();
            EXPECT_TRUE(abierta);
            EXPECT_TRUE(cerrada);
            EXPECT_TRUE(origenCerrado);
            EXPECT_LE(alCerrar.size(), 1u) << ::testing::PrintToString(alCerrar);
            // The next action finds the program working: a new attachment made by itself when the
            // close met the loss, or at this action otherwise; and its save goes through.
            const size_t cajas = ui.boxes().size();
            const std::string servidor = "smtp" + std::to_string(++numero) + ".example";
            guardaGeneral(servidor);
            if (guardados(servidor) == 0) guardaGeneral(servidor);
            EXPECT_EQ(guardados(servidor), 1) << ::testing::PrintToString(textosDesde(cajas));
            EXPECT_NE(adjunto(), antes);
        }
}

// "Guardar y Conectar" after the loss: a new attachment, and a page "Aceptar" saves afterwards.
TEST_F(ProgramaSinConexion, GuardarYConectarAttachesAgainAfterTheLoss) {
    const int64_t antes = adjunto();
    pierde(*principal.conexion());
    const size_t cajas = ui.boxes().size();
    ventana->btnGuardaryConectar->click();
    EXPECT_EQ(textosDesde(cajas), std::vector<std::string>{"Conexión exitosa."});
    ASSERT_TRUE(principal.conectado());
    EXPECT_NE(adjunto(), antes);
    const size_t despues = ui.boxes().size();
    guardaGeneral("smtp.despues.example");
    EXPECT_EQ(guardados("smtp.despues.example"), 1) << ::testing::PrintToString(textosDesde(despues));
}

// The first action after the loss says it once and that the connection is back once, saves nothing
// (what it had pending is reported as not saved), and the program has attached again by itself on
// the same connection: the next action works, and the pages show what the database holds now.
TEST_F(ProgramaSinConexion, TheActionThatMeetsTheLossSaysItOnceAndTheProgramAttachesAgainByItself) {
    guardaGeneral("smtp.antes.example");
    ASSERT_EQ(guardados("smtp.antes.example"), 1);
    db::Connection* const conexion = principal.conexion();
    const int64_t antes = adjunto();
    pierde(*conexion);
    // Meanwhile another workstation changes the mail server.
    {
        db::Transaction tr(*con);
        tr.start();
        db::ejecuta(tr, "UPDATE ZELTAR_CONFIG SET VALOR = 'smtp.otra.example' WHERE NOMBRE = 'SERVIDOR_SMTP'");
        tr.commit();
    }
    size_t cajas = ui.boxes().size();
    guardaGeneral("smtp.perdido.example");
    const auto textos = textosDesde(cajas);
    ASSERT_EQ(textos.size(), 2u) << ::testing::PrintToString(textos);
    EXPECT_EQ(textos[0].rfind("Se perdió la conexión con la base de datos: Connection lost to database", 0), 0u);
    EXPECT_NE(textos[0].find("Lo que no se había guardado no se guardó."), std::string::npos);
    EXPECT_EQ(textos[1].rfind("Conexión con la base de datos restablecida.", 0), 0u) << textos[1];
    EXPECT_EQ(guardados("smtp.perdido.example"), 0);
    EXPECT_EQ(principal.conexion(), conexion);
    EXPECT_TRUE(principal.conectado());
    EXPECT_NE(adjunto(), antes);
    EXPECT_EQ(ventana->findChild<QLineEdit*>(QStringLiteral("eServidorSmtp"))->text(),
              QStringLiteral("smtp.otra.example"));

    cajas = ui.boxes().size();
    guardaGeneral("smtp.nuevo.example");
    EXPECT_EQ(guardados("smtp.nuevo.example"), 1);
    EXPECT_EQ(textosDesde(cajas), std::vector<std::string>{"La información se guardo correctamente."});
}

// "Guardar y Conectar" to a server that accepts and never answers: it gives up within the bound with
// one box, the window's events going on meanwhile under the wait cursor.
TEST_F(ProgramaSinConexion, GuardarYConectarToAServerThatNeverAnswersGivesUpWithinTheBoundWithOneBox) {
    testkit::ServidorMudo servidor;
    ventana->ComboBox1->setCurrentText(QString::fromUtf8(textos::kRemota.data(), textos::kRemota.size()));
    const std::string direccion = "127.0.0.1/" + std::to_string(servidor.puerto());
    ventana->eServidor->setText(QString::fromStdString(direccion));
    const size_t cajas = ui.boxes().size();
    Vueltas vueltas(ui);
    const auto inicio = Reloj::now();
    ventana->btnGuardaryConectar->click();
    EXPECT_LT(Reloj::now() - inicio, db::kPlazoConexion + kMargen);
    const auto textos = textosDesde(cajas);
    ASSERT_EQ(textos.size(), 1u) << ::testing::PrintToString(textos);
    EXPECT_NE(textos[0].find("Información de servidor" + direccion + ":"), std::string::npos) << textos[0];
    EXPECT_EQ(servidor.visitas().size(), 1u);
    EXPECT_GT(vueltas.conCursor, 0);
    EXPECT_FALSE(ui.waitCursor());
    EXPECT_FALSE(principal.conectado());
}

// The window closed while "Guardar y Conectar" waits on a server that never answers (from its event
// loop, as a signal's close is): the attempt is given up at once, nothing is said, and the close runs.
TEST_F(ProgramaSinConexion, TheWindowClosedWhileGuardarYConectarWaitsGivesTheAttemptUpAndCloses) {
    testkit::ServidorMudo servidor;
    ventana->ComboBox1->setCurrentText(QString::fromUtf8(textos::kRemota.data(), textos::kRemota.size()));
    ventana->eServidor->setText(QString::fromStdString("127.0.0.1/" + std::to_string(servidor.puerto())));
    const size_t cajas = ui.boxes().size();
    Vueltas vueltas(ui, [this] { ventana->close(); });
    const auto inicio = Reloj::now();
    ventana->btnGuardaryConectar->click();
    // Given up, not run out.
    EXPECT_LT(Reloj::now() - inicio, db::kPlazoConexion);
    EXPECT_EQ(vueltas.conCursor, 1);
    EXPECT_EQ(textosDesde(cajas), std::vector<std::string>{});
    EXPECT_FALSE(ventana->isVisible());
    EXPECT_TRUE(principal.terminando());
    EXPECT_EQ(principal.conexion(), nullptr);
    EXPECT_FALSE(ui.waitCursor());
}

// The loss while the database's address leads to a server that accepts and never answers: each action
// gives up its attempt within the bound with its one box, the window's events going on meanwhile under
// the wait cursor; once the database is there again the next action attaches again and says so once;
// and a close during an attempt gives it up and closes.
//
// The attempt goes to that server in a child process whose database client sends a local database's
// attach there once the file is away (tests/support/mute_server.h): this test runs again there.
TEST_F(ProgramaSinConexion, WithTheServerSilentEachActionGivesUpWithinTheBoundAndTheNextAfterItsReturnAttaches) {
    if (!testkit::isChild()) {
        testkit::ServidorMudo servidor;
        const fs::path carpeta = database.path().parent_path();
        const auto* prueba = ::testing::UnitTest::GetInstance()->current_test_info();
        const pid_t hijo = testkit::lanzaPrograma(
            fs::read_symlink("/proc/self/exe").string(),
            {"FIREBIRD=" + testkit::raizCliente(carpeta / "cliente", servidor.puerto()).string(),
             "SORVEX_CHILD_RUN=1", std::string("GTEST_FILTER=") + prueba->test_suite_name() + "." + prueba->name(),
             "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"},
            (carpeta / "hijo.txt").string());
        int estado = 0;
        const bool termino = testkit::esperaHijo(hijo, 300s, estado);
        if (!termino) ::kill(hijo, SIGKILL);
        std::ifstream salida(carpeta / "hijo.txt");
        const std::string texto((std::istreambuf_iterator<char>(salida)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(termino) << texto;
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << texto;
        EXPECT_NE(texto.find("[  PASSED  ] 1 test"), std::string::npos) << texto;
        // Each action's attempt went to the silent server.
        EXPECT_EQ(servidor.visitas().size(), 3u);
        return;
    }
    pierde(*principal.conexion());
    const fs::path archivo = database.path(), aparte = archivo.string() + ".aparte";
    fs::rename(archivo, aparte);
    for (int accion = 1; accion <= 2; ++accion) {
        SCOPED_TRACE("acción " + std::to_string(accion));
        const size_t cajas = ui.boxes().size();
        Vueltas vueltas(ui);
        const auto inicio = Reloj::now();
        guardaGeneral("smtp.mudo" + std::to_string(accion) + ".example");
        EXPECT_LT(Reloj::now() - inicio, db::kPlazoConexion + kMargen);
        const auto textos = textosDesde(cajas);
        ASSERT_EQ(textos.size(), 1u) << ::testing::PrintToString(textos);
        EXPECT_EQ(textos[0].rfind("Se perdió la conexión con la base de datos: ", 0), 0u) << textos[0];
        EXPECT_GT(vueltas.conCursor, 0);
        EXPECT_FALSE(ui.waitCursor());
        EXPECT_FALSE(principal.conectado());
    }

    fs::rename(aparte, archivo);
    size_t cajas = ui.boxes().size();
    guardaGeneral("smtp.vuelta.example");
    const auto textos = textosDesde(cajas);
    ASSERT_EQ(textos.size(), 2u) << ::testing::PrintToString(textos);
    EXPECT_EQ(textos[0].rfind("Se perdió la conexión con la base de datos: ", 0), 0u) << textos[0];
    EXPECT_EQ(textos[1].rfind("Conexión con la base de datos restablecida.", 0), 0u) << textos[1];
    ASSERT_TRUE(principal.conectado());
    cajas = ui.boxes().size();
    guardaGeneral("smtp.nuevo.example");
    EXPECT_EQ(guardados("smtp.nuevo.example"), 1) << ::testing::PrintToString(textosDesde(cajas));

    // Away again, and the window closed while the action's attempt waits: the attempt is given up at
    // once, only the loss is said, and the close runs.
    pierde(*principal.conexion());
    fs::rename(archivo, aparte);
    cajas = ui.boxes().size();
    Vueltas vueltas(ui, [this] { ventana->close(); });
    const auto inicio = Reloj::now();
    guardaGeneral("smtp.cerrada.example");
    EXPECT_LT(Reloj::now() - inicio, db::kPlazoConexion);
    const auto alCerrar = textosDesde(cajas);
    ASSERT_EQ(alCerrar.size(), 1u) << ::testing::PrintToString(alCerrar);
    EXPECT_EQ(alCerrar[0].rfind("Se perdió la conexión con la base de datos: ", 0), 0u) << alCerrar[0];
    EXPECT_FALSE(ventana->isVisible());
    EXPECT_TRUE(principal.terminando());
    EXPECT_EQ(principal.conexion(), nullptr);
    // The attempt given up still waits on the silent server inside the database client until the
    // client's own time-out: this process must not end under it.
    EXPECT_TRUE(testkit::esperaIntentosFuera());
}

}  // namespace
}  // namespace sorvex::configurator::app
