// The article selection window, offscreen: its tabs, list columns and panels per store code.
#include "configurator/app/articles_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "configurator/app/editable_grid.h"
#include "configurator/app/search_dialog.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"
#include "platform/workbook/workbook_testing.h"
#include "tests/support/fake_config_downloads.h"
#include "tests/support/fake_mercadolibre.h"
#include "tests/support/test_ca.h"

namespace sorvex::configurator::app {
namespace {

using test::ConAplicacion;

// Each test gets two bases: the application object that the offscreen widgets need, and the
// article database helpers used below (con, ui, cuenta, sembrar, escalar, listados, variante).
class VentanaArticulos : public ConAplicacion, public articles::test::ArticulosDbTest {};

// Only the Shopify code "S" shows the sixth tab and panel8. Each store code gives its list its own
// columns: "M" has four, "S" three and "L" two.
TEST_F(VentanaArticulos, TabsColumnsAndPanelsFollowTheStoreCode) {
    struct {
        const char* tienda;
        bool listaLineas;
        std::vector<QString> columnas;
        bool panel8;
        // Expected height of panel8, checked only in rows where the panel is expected to be shown;
        // the other rows carry 0.
        int altura;
    } casos[] = {
        {"M", false, {"Artículo", "Nombre", "Categoría", "..."}, false, 0},
        {"S", true, {"Artículo", "Nombre", "Tipo de producto"}, true, 138},
        {"L", false, {"Artículo", "Nombre"}, false, 0},
    };
    // Each case builds a fresh selection model and dialog, so no state carries from one store code
    // to the next.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tienda);
        // The second argument is the account's stored sync option; the error test below reads "G"
        // back from OPCION_SINCRONIZAR for an account made with "G".
        const int t = cuenta(c.tienda, "T");
        articles::SeleccionArticulos modelo(*con, ui);
        DialogoArticulos dlg(modelo, ui);
        // The model is initialised for the account before show(), so the list model and tab
        // visibility already match the store code when the window appears.
        dlg.inicia(c.tienda, t);
        dlg.show();
        QTabWidget* tabs = dlg.pestanas();
        // The tab count is the same for every store code; only the visibility of index 5 changes.
        ASSERT_EQ(tabs->count(), 6);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Grupos de líneas"));
        EXPECT_EQ(tabs->isTabVisible(5), c.listaLineas);
        std::vector<QString> columnas;
        for (int i = 0; i < dlg.lista()->model()->columnCount(); ++i)
            columnas.push_back(dlg.lista()->model()->headerData(i, Qt::Horizontal).toString());
        EXPECT_EQ(columnas, c.columnas);
        // isHidden reads the panel's own hidden flag, which does not depend on whether its tab is
        // current; isVisible would be false while another tab is showing.
        EXPECT_EQ(!dlg.panel8()->isHidden(), c.panel8);
        if (c.panel8) {
            EXPECT_EQ(dlg.panel8()->height(), c.altura);
        }
        // reject() goes through the overridden done(), and the dialog and model are destroyed at
        // the end of each iteration.
        dlg.reject();
    }
}

// Key handling of the search window: Return in the grid goes to Aceptar, Return in the key field
// goes to Buscar, Down from Buscar goes to the grid, and Escape rejects.
TEST_F(VentanaArticulos, SearchKeysMoveTheFocusAsTheTableSays) {
    sembrar([](db::Transaction& tr) { testkit::seed::article(tr, {.key = "TOR-1", .name = "Tornillo"}); });
    // The search dialog works inside a transaction that the caller has already started, so it is
    // started here before construction.
    db::Transaction tr(*con);
    tr.start();
    articles::BusquedaArticulo modelo(articles::BusquedaArticulo::Por::Clave);
    // The search text is prepared as "TOR", which matches the one seeded key "TOR-1".
    modelo.prepara("TOR");
    DialogoBusqueda dlg(modelo, articles::BusquedaArticulo::Por::Clave, tr, ui);
    dlg.show();
    // Making the dialog the active window lets hasFocus and focusWidget report focus in an
    // offscreen run; widgets in an inactive window never report focus.
    QApplication::setActiveWindow(&dlg);
    // A search with one match moves the focus into the result grid.
    dlg.buscar();
    auto* rejilla = dlg.findChild<QTableWidget*>(QStringLiteral("dbgBusc"));
    ASSERT_EQ(rejilla->rowCount(), 1);
    EXPECT_TRUE(rejilla->hasFocus());
    QTest::keyClick(rejilla, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("bttnAceptar"));
    auto* texto = dlg.findChild<QLineEdit*>(QStringLiteral("eClave"));
    texto->setFocus();
    QTest::keyClick(texto, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("bttnBuscar"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("dbgBusc"));
    // Escape rejects the dialog, and the model's result stays empty, so nothing counts as chosen.
    QTest::keyClick(rejilla, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(modelo.resultado(), "");
}

TEST_F(VentanaArticulos, AGroupPickedFromItsDropDownIsStoredWhenTheGridIsLeftAndListsItsLines) {
    // Ids are captured from inside the seeding lambda so the assertions can compare them with what
    // the model and the database hold.
    int64_t articulo = 0, grupo = 0;
    sembrar([&](db::Transaction& tr) {
        grupo = testkit::seed::lineGroup(tr, "Cocina");
        const int64_t linea = testkit::seed::line(tr, "Tazas", grupo);
        articulo = testkit::seed::article(tr, {.key = "T1", .name = "Taza", .lineId = linea});
    });
    const int t = cuenta("L", "G");
    articles::SeleccionArticulos modelo(*con, ui);
    DialogoArticulos dlg(modelo, ui);
    dlg.inicia("L", t);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    RejillaConjunto& grupos = *dlg.rejilla(articles::Rejilla::Grupos);
    grupos.setFocus();
    // Insert appends a new row to the groups grid and starts editing it.
    QTest::keyClick(&grupos, Qt::Key_Insert);
    size_t i = 0;
    while (i < modelo.grupos().size() && modelo.grupos()[i].id != grupo) ++i;
    ASSERT_LT(i, modelo.grupos().size());
    test::eligeEnLista(grupos, 0, static_cast<int>(i));
    EXPECT_EQ(grupos.model()->index(0, 0).data().toString(), QStringLiteral("Cocina"));
    // Picking from the drop-down only fills the row; the row set stays in edit mode until the grid
    // is left.
    EXPECT_TRUE(modelo.gruposLineas.editando());
    test::control(dlg, "Button9")->setFocus();  // leaving the grid posts the row, from the event loop
    // Without processing events here the queued post would not have run yet, and editando() would
    // still be true.
    QCoreApplication::processEvents();
    EXPECT_FALSE(modelo.gruposLineas.editando());
    EXPECT_EQ(escalar(modelo.transaccion(), "SELECT COUNT(*) FROM ZELTAR_GRUPOS_LINEAS"), "1");
    // The account now lists the article, reached through its line "Tazas" in the group "Cocina".
    EXPECT_EQ(listados(modelo.transaccion(), t), std::set<int64_t>{articulo});
    dlg.reject();
}

TEST_F(VentanaArticulos, F4InAKeyCellSearchesWithItsTypedTextAndTheChosenKeyIsResolvedAtOnce) {
    int64_t articulo = 0;
    sembrar([&](db::Transaction& tr) { articulo = testkit::seed::article(tr, {.key = "TOR-1", .name = "Tornillo"}); });
    const int t = cuenta("L", "G");
    articles::SeleccionArticulos modelo(*con, ui);
    DialogoArticulos dlg(modelo, ui);
    dlg.inicia("L", t);
    dlg.show();
    RejillaConjunto& rejilla = *dlg.rejilla(articles::Rejilla::Articulos);
    // Insert adds an empty row to the articles grid; its key cell is then opened for editing to
    // reach the line editor.
    QTest::keyClick(&rejilla, Qt::Key_Insert);
    const QModelIndex celda = rejilla.model()->index(0, 0);
    rejilla.setCurrentIndex(celda);
    rejilla.edit(celda);
    auto* editor = rejilla.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The text is lowercase and partial; the search window receives it exactly as typed.
    editor->setText(QStringLiteral("tor"));
    QString buscado;
    // The callback runs when the modal search opens: it records the key field's text and accepts
    // the only match.
    test::alAbrirse([&](QWidget& busqueda) {
        buscado = test::control<QLineEdit>(busqueda, "eClave")->text();
        QTest::mouseClick(test::control(busqueda, "bttnAceptar"), Qt::LeftButton);
    });
    // F4 blocks in the modal search until the callback clicks Aceptar, so the checks below run
    // only after the choice is made.
    QTest::keyClick(editor, Qt::Key_F4);
    EXPECT_EQ(buscado, QStringLiteral("tor"));
    // The chosen key is resolved at once into the row's ARTICULO_ID and CLAVE_ARTICULO, without
    // leaving the cell.
    EXPECT_EQ(modelo.articulos.fila(0).entero("ARTICULO_ID"), articulo);
    EXPECT_EQ(modelo.articulos.fila(0).texto("CLAVE_ARTICULO"), "TOR-1");
    EXPECT_EQ(listados(modelo.transaccion(), t), std::set<int64_t>{articulo});
    dlg.reject();
}

TEST_F(VentanaArticulos, TheListRowsActionsOpenTheirDialogsWithTheRowsArticle) {
    int64_t articulo = 0;
    sembrar([&](db::Transaction& tr) { articulo = testkit::seed::article(tr, {.key = "A1", .name = "Taza"}); });
    for (const char* tienda : {"M", "L"}) {
        SCOPED_TRACE(tienda);
        // Only the Mercado Libre code "M" has the "..." category cell and a recorded "claves"
        // action.
        const bool ml = std::string(tienda) == "M";
        const int t = cuenta(tienda, "T");
        articles::SeleccionArticulos modelo(*con, ui);
        DialogoArticulos dlg(modelo, ui);
        std::vector<std::string> abiertos;
        dlg.acciones.imagenes = [&](const ArticuloDeLista& a) {
            abiertos.push_back("imagenes " + a.tienda + " " + std::to_string(a.articuloId) + " " + a.nombre);
        };
        dlg.acciones.claves = [&](const ArticuloDeLista& a) { abiertos.push_back("claves " + a.nombre); };
        // The copy action records whether it received this dialog's own account id, so the
        // expectation shows the current account is passed.
        dlg.acciones.copia = [&](const std::string& s, int cuenta) {
            abiertos.push_back("copia " + s + (cuenta == t ? " de la cuenta" : " de otra"));
        };
        dlg.acciones.descripcion = [&](const std::string& d) { abiertos.push_back("descripcion [" + d + "]"); };
        dlg.inicia(tienda, t);
        dlg.show();
        QTableView* lista = dlg.lista();
        // With the "T" option the list holds every active article: the one seeded here.
        ASSERT_EQ(lista->model()->rowCount(), 1);
        // The double click is on column 1 (Nombre), so any cell of the row opens the pictures for
        // that row's article.
        emit lista->doubleClicked(lista->model()->index(0, 1));
        // The seeded article has no category, so the description passed from the "..." cell is
        // empty, giving "descripcion []".
        if (ml) emit lista->clicked(lista->model()->index(0, 3));  // the "..." cell
        QTest::mouseClick(test::control(dlg, "ButtonGroup1"), Qt::LeftButton);
        QTest::mouseClick(test::control(dlg, "bgDerechoCopiar"), Qt::LeftButton);
        const std::string imagenes = std::string("imagenes ") + tienda + " " + std::to_string(articulo) + " Taza";
        // The order of the expected strings is the order of the clicks above. For "L" there is no
        // descriptions entry, and no claves entry after the ButtonGroup1 click.
        const std::vector<std::string> esperados =
            ml ? std::vector<std::string>{imagenes, "descripcion []", "claves Taza", "copia M de la cuenta"}
               : std::vector<std::string>{imagenes, "copia L de la cuenta"};
        EXPECT_EQ(abiertos, esperados);
        dlg.reject();
    }
}

// One case succeeds through a fake Mercado Libre category prediction; the other fails because the
// fake Shopify drops the product-count request. In both cases the button must be enabled again at
// the end.
TEST_F(VentanaArticulos, AnAssignmentDisablesItsProcessButtonWhileItRunsOnSuccessAndOnFailure) {
    testkit::FakeMercadoLibre ml;
    testkit::ShopifyDescargas shop;
    // The fake predicts category "MLM1055" for the title "Taza", which the list's third cell must
    // show afterwards.
    ml.categoriaPredicha("Taza", "MLM1055");
    // Dropping the connection produces the "Connection lost" text that the Shopify case's last box
    // must start with.
    shop.shop.script(testkit::FakeShopify::Route::ProductCount, {testkit::Reply::dropped()});
    std::vector<std::string> conexiones = ml.connectTo();
    conexiones.push_back(shop.connectTo()[0]);
    // One client serves both fakes: the connectTo entries of both are merged, and the test CA file
    // lets TLS to the fakes verify.
    RestPrincipal rest(net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = 5000, .connectTo = conexiones}), ui);
    sembrar([&](db::Transaction& tr) { testkit::seed::article(tr, {.key = "T1", .name = "Taza"}); });
    struct Caso {
        const char* tienda;
        const char* boton;
        std::string celda;   // the list's third cell afterwards
        std::string cierre;  // how the last box starts
    };
    const Caso casos[] = {
        {"M", "Button1", "MLM1055", "El proceso termino correctamente."},
        {"S", "btnProcesaSahopify", "", "Error al guardar datos.\rConnection lost"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tienda);
        const int t = cuenta(c.tienda, "T");  // every active article: the one seeded
        // The Shopify case needs a URL, an access type and a token on the account before the
        // assignment can reach the fake shop.
        sembrar([&](db::Transaction& tr) {
            if (c.tienda == std::string("S")) {
                db::Query q(tr, "UPDATE ZELTAR_TIENDAS_LINEA SET URL = 'tienda', TIPO_ACCESO = 'T', "
                                "ACCESS_TOKEN = 'shpat_token' WHERE TIENDA_LINEA_ID = :T");
                q.setParam("T", t);
                q.execute();
            }
        });
        articles::SeleccionArticulos modelo(*con, ui);
        articles::AsignacionParametros asignacion(modelo, ui, rest);
        DialogoArticulos dlg(modelo, ui);
        // Only the assignment model is given; the workbook buttons get no URL model and do nothing
        // in this test.
        dlg.usaModelos(nullptr, &asignacion);
        dlg.inicia(c.tienda, t);
        dlg.show();
        dlg.pestanas()->setCurrentIndex(4);  // "Lista de artículos"
        QPushButton* procesa = test::control(dlg, c.boton);
        // The process button is looked up by its object name, which differs per store; it must be
        // visible on tab 4 for the click to land.
        ASSERT_TRUE(procesa->isVisibleTo(&dlg));
        std::vector<bool> habilitado;
        // Each event pump during the run records whether the button is enabled; for "M" exactly
        // one pump happens, with the button disabled.
        ui.onPump = [&] { habilitado.push_back(procesa->isEnabled()); };
        // Answers yes to the confirmation box that comes before the assignment runs.
        ui.answerNext(true);
        QTest::mouseClick(procesa, Qt::LeftButton);
        // The hook captures this iteration's locals and button, so it is cleared before they go
        // out of scope.
        ui.onPump = nullptr;
        if (c.tienda == std::string("M")) { EXPECT_EQ(habilitado, std::vector<bool>{false}); }
        EXPECT_TRUE(procesa->isEnabled());
        // rfind(prefix, 0) == 0 checks that the last text starts with the expected message; the
        // failure text continues past "Connection lost".
        EXPECT_EQ(ui.texts().back().rfind(c.cierre, 0), 0u) << ui.texts().back();
        // The third column shows the assigned category: the predicted one on success, empty after
        // the Shopify failure.
        EXPECT_EQ(dlg.lista()->model()->index(0, 2).data().toString().toStdString(), c.celda);
        dlg.reject();
    }
}

TEST_F(VentanaArticulos, TheExportButtonOfTheListTabProposesTheStoresFileName) {
    sembrar([&](db::Transaction& tr) { testkit::seed::article(tr, {.key = "T1", .name = "Taza"}); });
    const int t = cuenta("M", "T");
    articles::SeleccionArticulos modelo(*con, ui);
    articles::SelectorImportacion selector(ui);
    articles::LogImportacion log(ui, std::filesystem::temp_directory_path());
    // The URL model needs an import picker and a log writing under the temp directory, even though
    // only export is pressed here.
    articles::UrlsImagenes urls(modelo, ui, selector, log);
    DialogoArticulos dlg(modelo, ui);
    dlg.usaModelos(&urls, nullptr);
    dlg.inicia("M", t);
    dlg.show();
    dlg.pestanas()->setCurrentIndex(4);
    // The file picker is scripted to return an empty choice; what this test checks is the name it
    // proposed.
    ui.chooseNextFile("");
    QTest::mouseClick(test::control(dlg, "bgDerechoItems1"), Qt::LeftButton);
    ASSERT_EQ(ui.filesAsked().size(), 1u);
    // The proposed name is a fixed prefix followed by the store's display name for code "M", plus
    // the workbook extension.
    EXPECT_EQ(ui.filesAsked()[0].choice.name, "URLs_Articulos_Mercado libre.xlsx");
    EXPECT_EQ(ui.texts().back(), "No hay información ha exportar.");
    dlg.reject();
}

// "Importar de Excel" through the window as the program opens it: the workbook the picker accepts is
// the one imported, and what the import found reaches the log window or a box.
TEST_F(VentanaArticulos, ImportarDeExcelImportsTheWorkbookThePickerAccepted) {
    int64_t taza = 0;
    sembrar([&](db::Transaction& tr) { taza = testkit::seed::article(tr, {.key = "T1", .name = "Taza"}); });
    const int t = cuenta("M", "T");
    // The process id in the directory name keeps concurrent test runs from sharing files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("sorvex_tform2_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The prefix is 24 characters, so 5000 - 24 = 4976 letters make a URL of exactly 5000
    // characters, far above the 200-character limit named in the expected log line.
    const std::string larga = "https://img.example.com/" + std::string(5000 - 24, 'a');
    workbook::testing::escribeLibro(dir / "una.xlsx", {{"T1", "Taza", "https://img.example.com/taza.jpg"}});
    workbook::testing::escribeLibro(dir / "larga.xlsx", {{"T1", "Taza", larga}});
    // The file starts with the zip signature but holds no workbook, so the import fails and the
    // error box shows.
    std::ofstream(dir / "danado.xlsx") << "PK esto no es un libro";
    const char* const kFin = "La importación finalizo correctamente.";

    // The dialog is opened through the launcher, as the program does, with a main window whose
    // connect function opens the test database.
    auto principal = test::principalConectado(ui, [&](const db::ConnectionSpec&) { return database.connect(); });
    ContextoDialogo contexto{*principal, ui, nullptr};
    const struct {
        const char* caso;
        const char* libro;  // nullptr: "Cancelar" in the picker
        std::vector<std::string> log;  // empty: no log window
        const char* caja;              // the start of the one box, or nullptr
        const char* imagenes;          // the account's pictures afterwards
    } casos[] = {
        {"cancelado", nullptr, {}, nullptr, "0"},
        {"una URL", "una.xlsx", {kFin}, nullptr, "1"},
        {"libro dañado", "danado.xlsx", {}, "Sucedió un error al importar URLs.", "1"},
        {"URL de 5,000 caracteres", "larga.xlsx",
         {"Renglón 1: La URL del artículo \"T1\" excede el tamaño máximo de 200 caracteres", kFin}, nullptr, "1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The count of boxes before the case, so the check below sees only the boxes this case
        // shows.
        const size_t cajas = ui.boxes().size();
        QString titulo;
        std::vector<std::string> log;
        // The watchers for the picker and the log window are created inside the TForm2 callback;
        // holding them here keeps them alive until the iteration ends.
        std::unique_ptr<QTimer> selector, ventanaLog;
        // TForm2 runs modally inside AbreTForm2. The callback switches to tab 4, arms the inner
        // watchers, presses "Importar de Excel" and closes the window so the launcher returns.
        auto ventana = test::cuandoAbra("TForm2", [&](QWidget& w) {
            auto& dlg = static_cast<DialogoArticulos&>(w);
            dlg.pestanas()->setCurrentIndex(4);
            selector = test::cuandoAbra("TfmImpPartidas", [&](QWidget& p) {
                titulo = p.windowTitle();
                // For the cancel case the picker is closed with btnCancelar; mouseClick returns
                // void, so returning it ends the lambda.
                if (!c.libro) return QTest::mouseClick(test::control(p, "btnCancelar"), Qt::LeftButton);
                test::control<QLineEdit>(p, "ePath")->setText(QString::fromStdString((dir / c.libro).string()));
                QTest::mouseClick(test::control(p, "Button2"), Qt::LeftButton);
            });
            // The log window's text is split on newlines into lines for comparison, and the window
            // is then rejected so the import can finish.
            ventanaLog = test::cuandoAbra("TfmLogErrorExcel", [&](QWidget& l) {
                const QString texto = test::control<QPlainTextEdit>(l, "Memo1")->toPlainText();
                for (const QString& linea : texto.split(QLatin1Char('\n'))) log.push_back(linea.toStdString());
                static_cast<QDialog&>(l).reject();
            });
            QTest::mouseClick(test::control(dlg, "bgDerechoItems2"), Qt::LeftButton);
            dlg.reject();
        });
        // Returns only after the callback's reject(), so every recorded value below is final.
        AbreTForm2(contexto, DatosDialogo{.tienda = "M", .tiendaLineaId = t});
        // The picker's title is checked in every case, including the cancelled one.
        EXPECT_EQ(titulo, QStringLiteral("Importar URLs"));
        EXPECT_EQ(log, c.log);
        if (c.caja) {
            ASSERT_EQ(ui.boxes().size(), cajas + 1);
            EXPECT_EQ(ui.boxes().back().text.rfind(c.caja, 0), 0u) << ui.boxes().back().text;
        } else {
            // Cases without an expected box must not add one; the last text is printed to explain
            // a failure.
            EXPECT_EQ(ui.boxes().size(), cajas) << ui.texts().back();
        }
        db::Transaction tr(*con);
        tr.start();
        // A fresh transaction sees only committed rows. Cases run in order on the same account, so
        // the later counts include the picture that "una URL" left.
        EXPECT_EQ(escalar(tr, "SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = " +
                                  std::to_string(t) + " AND ARTICULO_ID = " + std::to_string(taza)),
                  c.imagenes);
    }
    // The error_code overload keeps a failed cleanup from throwing at the end of the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// A database error in a button's handler is shown with its text; the window stays open with its
// transaction, nothing committed, and closing afterwards rolls back: a radio switch whose option write
// a trigger refuses, and "Aceptar" whose commit a trigger refuses.
TEST_F(VentanaArticulos, ADatabaseErrorOfAButtonIsShownAndTheWindowStaysOpen) {
    int64_t grupo = 0;
    sembrar([&](db::Transaction& tr) { grupo = testkit::seed::lineGroup(tr, "Cocina"); });
    const int t = cuenta("L", "G");
    const std::string cuentaT = std::to_string(t);
    // Reads through its own new transaction, so it sees only committed data, not the dialog's open
    // transaction.
    auto confirmado = [&](const std::string& sql) {
        db::Transaction tr(*con);
        tr.start();
        return escalar(tr, sql);
    };
    const std::string opcion = "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = " + cuentaT;
    const std::string grupos = "SELECT COUNT(*) FROM ZELTAR_GRUPOS_LINEAS WHERE TIENDA_LINEA_ID = " + cuentaT;
    // The exception's message is the "Cambio rechazado" text that both error boxes must contain.
    sembrar([&](db::Transaction& tr) { tr.executeImmediate("CREATE EXCEPTION PRUEBA_RECHAZO 'Cambio rechazado'"); });
    sembrar([&](db::Transaction& tr) {
        // Refuses any update that sets the sync option to 'T', which is what RadioButton1 writes.
        tr.executeImmediate("CREATE TRIGGER PRUEBA_OPCION_TR FOR ZELTAR_TIENDAS_LINEA BEFORE UPDATE AS BEGIN "
                            "IF (NEW.OPCION_SINCRONIZAR = 'T') THEN EXCEPTION PRUEBA_RECHAZO; END");
        // A database-level commit trigger: any commit fails while the account has a group row, so
        // "Aceptar" fails once a group is posted.
        tr.executeImmediate("CREATE TRIGGER PRUEBA_COMMIT_TR ON TRANSACTION COMMIT AS BEGIN IF (EXISTS (SELECT 1 "
                            "FROM ZELTAR_GRUPOS_LINEAS WHERE TIENDA_LINEA_ID = " + cuentaT +
                            ")) THEN EXCEPTION PRUEBA_RECHAZO; END");
    });
    articles::SeleccionArticulos modelo(*con, ui);
    DialogoArticulos dlg(modelo, ui);
    dlg.inicia("L", t);
    dlg.show();

    // The refused write leaves the option unchanged: the model still reports not-all, RadioButton2
    // is checked again, and the option reads "G" inside the model's own transaction.
    test::control<QRadioButton>(dlg, "RadioButton1")->click();
    ASSERT_FALSE(ui.texts().empty());
    EXPECT_NE(ui.texts().back().find("Cambio rechazado"), std::string::npos) << ui.texts().back();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(modelo.transaccion().isActive());
    EXPECT_FALSE(modelo.todos());
    EXPECT_TRUE(test::control<QRadioButton>(dlg, "RadioButton2")->isChecked());
    EXPECT_EQ(escalar(modelo.transaccion(), opcion), "G");

    articles::ConjuntoFilas& g = modelo.gruposLineas;
    // The group row is added and posted straight through the row set, so only the commit in
    // Button8 can fail.
    g.inserta();
    g.pon("GRUPO_LINEA_ID", grupo);
    g.pon("NOMBRE", std::string("Cocina"));
    ASSERT_TRUE(g.post());
    const size_t cajas = ui.texts().size();
    test::control(dlg, "Button8")->click();
    // Exactly one new box appears, holding the trigger's message.
    ASSERT_EQ(ui.texts().size(), cajas + 1);
    EXPECT_NE(ui.texts().back().find("Cambio rechazado"), std::string::npos) << ui.texts().back();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(modelo.transaccion().isActive());
    EXPECT_EQ(confirmado(grupos), "0");
    // Closing after the failure rolls back: the transaction ends, and neither the group nor any
    // option change was committed.
    dlg.reject();
    EXPECT_FALSE(modelo.transaccion().isActive());
    EXPECT_EQ(confirmado(grupos), "0");
    EXPECT_EQ(confirmado(opcion), "G");
    // The commit trigger is dropped; left in place it would refuse any later commit while this
    // account has group rows.
    sembrar([](db::Transaction& tr) { tr.executeImmediate("DROP TRIGGER PRUEBA_COMMIT_TR"); });
}

// A group added on a Shopify account whose line holds a variant member: showing "Lista de artículos"
// lists the group's other article, and "Excluir artículos" shows the variant member's exclusion;
// "Asignar parametros a todos los artículos" then reaches the row the group added.
TEST_F(VentanaArticulos, ShowingATabReadsTheListAndTheExclusionsAgain) {
    int64_t grupo = 0, taza = 0, playera = 0;
    sembrar([&](db::Transaction& tr) {
        grupo = testkit::seed::lineGroup(tr, "Cocina");
        const int64_t linea = testkit::seed::line(tr, "Tazas", grupo);
        taza = testkit::seed::article(tr, {.key = "T1", .name = "Taza", .lineId = linea});
        playera = testkit::seed::article(tr, {.key = "P1", .name = "Playera", .lineId = linea});
    });
    const int t = cuenta("S", "G");
    sembrar([&](db::Transaction& tr) {
        // Marks "Playera" as a variant member for the account, which puts it in the exclusions
        // instead of the list.
        variante(tr, "", t, playera);
        db::ejecuta(tr, "UPDATE ZELTAR_TIENDAS_LINEA SET URL = 'tienda', TIPO_ACCESO = 'T', ACCESS_TOKEN = 'shpat_token' "
                        "WHERE TIENDA_LINEA_ID = :T", {{"T", static_cast<int64_t>(t)}});
    });
    testkit::ShopifyDescargas shop;
    // The fake shop holds product 301 with a variant whose sku "T1" matches "Taza"; its type and
    // vendor become the assigned classifier and first parameter.
    shop.shop.addProduct(301, {{{"id", 1}, {"sku", "T1"}}});
    shop.shop.setProductFields(301, {{"product_type", "Vajilla"}, {"vendor", "Marca"}});
    RestPrincipal rest(
        net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = 5000, .connectTo = shop.connectTo()}), ui);
    articles::SeleccionArticulos modelo(*con, ui);
    articles::AsignacionParametros asignacion(modelo, ui, rest);
    DialogoArticulos dlg(modelo, ui);
    dlg.usaModelos(nullptr, &asignacion);
    dlg.inicia("S", t);
    dlg.show();
    articles::ConjuntoFilas& g = modelo.gruposLineas;
    // The group is added after inicia, so only reading again when a tab is shown can make its
    // articles appear.
    g.inserta();
    g.pon("GRUPO_LINEA_ID", grupo);
    g.pon("NOMBRE", std::string("Cocina"));
    ASSERT_TRUE(g.post());

    // Showing tab 4 reads the list again: only "Taza" appears, since the variant member is
    // excluded.
    dlg.pestanas()->setCurrentIndex(4);
    ASSERT_EQ(dlg.lista()->model()->rowCount(), 1);
    EXPECT_EQ(modelo.listaArt.fila(0).entero("ARTICULO_ID"), taza);
    // Showing tab 3 reads the exclusions again; the variant member's row carries "VARIANTE" as its
    // creator.
    dlg.pestanas()->setCurrentIndex(3);
    ASSERT_EQ(modelo.articulosExc.cuantas(), 1u);
    EXPECT_EQ(modelo.articulosExc.fila(0).entero("ARTICULO_ID"), playera);
    EXPECT_EQ(modelo.articulosExc.fila(0).texto("USUARIO_CREADOR"), "VARIANTE");
    EXPECT_EQ(dlg.rejilla(articles::Rejilla::Excluidos)->model()->rowCount(), 1);

    dlg.pestanas()->setCurrentIndex(4);
    ui.answerNext(true);
    QTest::mouseClick(test::control(dlg, "btnProcesaSahopify"), Qt::LeftButton);
    // The message's parts are separated by carriage returns and count one article sent and found.
    EXPECT_EQ(ui.texts().back(), "El proceso termino correctamente.\rSe enviaron 1 artículos\rProductos encontrados: 1\r"
                                 "Productos no encontrados: 0");
    // The product type is stored as CLASIFICADOR and the vendor as PARAMETRO1, read back as
    // "Vajilla|Marca".
    EXPECT_EQ(escalar(modelo.transaccion(), "SELECT CLASIFICADOR || '|' || PARAMETRO1 FROM ZELTAR_CATEGORIAS_ARTICULOS "
                                            "WHERE TIENDA_LINEA_ID = " + std::to_string(t) +
                                                " AND ARTICULO_ID = " + std::to_string(taza)),
              "Vajilla|Marca");
    EXPECT_EQ(dlg.lista()->model()->index(0, 2).data().toString(), QStringLiteral("Vajilla"));
    dlg.reject();
}

// The assignment panel of Mercado Libre (categories) and Shopify (parameters): its note, the box of its
// progress bar; and the article cells' button, which opens the key search as F4 does.
TEST_F(VentanaArticulos, TheAssignmentPanelsNoteAndBoxAndTheCellsSearchButton) {
    for (const char* tienda : {"M", "S"}) {
        SCOPED_TRACE(tienda);
        const int t = cuenta(tienda, "G");
        articles::SeleccionArticulos modelo(*con, ui);
        DialogoArticulos dlg(modelo, ui);
        dlg.inicia(tienda, t);
        dlg.show();
        dlg.pestanas()->setCurrentIndex(4);
        // The Mercado Libre panel is found by its object name, and the Shopify one through
        // panel8().
        QWidget* panel = std::string(tienda) == "M" ? dlg.findChild<QWidget*>(QStringLiteral("PanelCategorias"))
                                                    : static_cast<QWidget*>(dlg.panel8());
        ASSERT_NE(panel, nullptr);
        // Tab 4 is current, so isVisible is true here, unlike the isHidden check of the first
        // test.
        EXPECT_TRUE(panel->isVisible());
        auto* nota = panel->findChild<QLabel*>(QStringLiteral("Nota"));
        ASSERT_NE(nota, nullptr);
        EXPECT_EQ(nota->text(), QStringLiteral("   Nota: Dar doble clic sobre el articulo para agregar el URL de las "
                                               "imágenes que se deseen agregar al producto."));
        auto* barra = panel->findChild<QProgressBar*>();
        ASSERT_NE(barra, nullptr);
        // The progress bar's direct parent must be the titled group box.
        auto* caja = qobject_cast<QGroupBox*>(barra->parentWidget());
        ASSERT_NE(caja, nullptr);
        EXPECT_EQ(caja->title(), QStringLiteral("Proceso de asignación"));

        dlg.pestanas()->setCurrentIndex(2);
        RejillaConjunto& rejilla = *dlg.rejilla(articles::Rejilla::Articulos);
        QTest::keyClick(&rejilla, Qt::Key_Insert);
        // Opens the editor of the new row's key cell; its search button is a QAction on that
        // editor.
        auto* editor = test::abreEditor(rejilla, 0, 0);
        ASSERT_NE(editor, nullptr);
        auto* boton = editor->findChild<QAction*>(QStringLiteral("botonBusqueda"));
        ASSERT_NE(boton, nullptr);
        bool abierta = false;
        // The callback confirms that the opened window is the key search, by its key field, and
        // closes it with Escape.
        test::alAbrirse([&](QWidget& busqueda) {
            abierta = busqueda.findChild<QLineEdit*>(QStringLiteral("eClave")) != nullptr;
            QTest::keyClick(&busqueda, Qt::Key_Escape);
        });
        boton->trigger();
        EXPECT_TRUE(abierta);
        dlg.reject();
    }
}

TEST(AcercaDeVentana, ShowsOurArtworkAtItsSize) {
    ConAplicacion aplicacion;
    AcercaDe dlg;
    // Both the pixel size and the object name by which the launcher knows it are checked.
    EXPECT_EQ(dlg.size(), QSize(367, 243));
    EXPECT_EQ(dlg.objectName(), QStringLiteral("TForm3"));
}

}  // namespace
}  // namespace sorvex::configurator::app
