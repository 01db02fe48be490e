// The typed article cells and their checks driven as on a display: the real cell editor with a text
// typed into it, the search window running its own exec(), boxes that are real modal windows, and the
// focus moving into each window that opens as a window manager moves it (the editor left below
// commits and closes as its view closes it, its deferred delete processed).
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>

#include "configurator/app/articles_dialog.h"
#include "configurator/app/portal_dialog.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"
#include "configurator/variants/matrix.h"

namespace sorvex::configurator::app {
namespace {

const char* const kClaveF4 = "Para buscar la refacción por medio de la clave oprima la tecla F4.";

class CeldasTecleadas : public test::ConAplicacion, public articles::test::ArticulosDbTest {
protected:
    int64_t tornillo = 0;
    int tienda = 0;
    int64_t variante = 0;

    void SetUp() override {
        sembrar([&](db::Transaction& tr) {
            tornillo = testkit::seed::article(tr, {.key = "TOR-1", .name = "Tornillo"});
            tienda = cuentaEn(tr, "L", "G");
            tr.executeImmediate("INSERT INTO DUNAPORT_CLIENTES (DUNAPORT_CLIENTE_ID, CLIENTE_ID, OPCION_SINCRONIZAR) "
                                "VALUES (" + std::to_string(testkit::seed::newId(tr)) + ", 802, 'G')");
            tr.executeImmediate("INSERT INTO DUNAPORT_PGENERALES (DUNAPORT_PGENERAL_ID, OPCION_SINCRONIZAR) VALUES (803, 'G')");
            // An Amazon variant with one detail row and no article yet.
            variante = testkit::seed::newId(tr);
            db::ejecuta(tr, "INSERT INTO ZELTAR_VARIANTES_AM_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (:E, 'Am', :T)",
                        {{"E", variante}, {"T", static_cast<int64_t>(tienda)}});
            db::ejecuta(tr, "INSERT INTO ZELTAR_VARIANTES_AM_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ATRIBUTOS) "
                            "VALUES (:D, :E, 'Rojo')",
                        {{"D", testkit::seed::newId(tr)}, {"E", variante}});
        });
    }

    // The article and the key of the cell's row once the action is over.
    struct Fila {
        int64_t articulo = -1;
        std::string clave;
    };
    // What is done in a window's typed cell: its grid, the row and the column (key or name).
    using Accion = std::function<void(QTableView& vista, int fila, int columna)>;
    // Opens a window with a new empty row in its article grid (the variant editor: its detail row), shown
    // and active, runs the action in the key or the name cell, and gives the row after it.
    using Ventana = std::function<Fila(ui::UiServices& ui, bool porClave, const Accion& accion)>;

    Fila articulos(ui::UiServices& u, articles::Rejilla r, bool porClave, const Accion& accion) {
        articles::SeleccionArticulos modelo(*con, u);
        DialogoArticulos dlg(modelo, u);
        dlg.inicia("L", tienda);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.pestanas()->setCurrentIndex(static_cast<int>(r));
        RejillaConjunto& rejilla = *dlg.rejilla(r);
        rejilla.setFocus();
        QTest::keyClick(&rejilla, Qt::Key_Insert);
        accion(rejilla, modelo.rejilla(r).actual(), porClave ? 0 : 1);
        Fila out;
        if (!modelo.rejilla(r).vacio()) {
            const auto& f = modelo.rejilla(r).filaActual();
            out = {f.entero("ARTICULO_ID"), f.texto("CLAVE_ARTICULO")};
        }
        dlg.reject();
        return out;
    }

    Fila portal(ui::UiServices& u, articles::Portal p, bool porClave, const Accion& accion) {
        articles::SelectorImportacion selector(u);
        articles::LogImportacion log(u, std::filesystem::temp_directory_path());
        articles::SeleccionPortal modelo(*con, u, p, selector, log);
        modelo.ClienteId = 802;
        modelo.PGeneralId = 803;
        DialogoPortal dlg(modelo, u);
        dlg.inicia();
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.pestanas()->setCurrentIndex(2);
        QTableView& vista = *dlg.vista(2);
        vista.setFocus();
        QTest::keyClick(&vista, Qt::Key_Insert);
        accion(vista, modelo.articulos.actual(), porClave ? 0 : 1);
        const auto& f = modelo.articulos.filaActual();
        Fila out{f.entero("ARTICULO_ID"), f.texto("CLAVE_ARTICULO")};
        dlg.reject();
        return out;
    }

    // The variant editor of `tipo` over variant `enc` of the account, shown and active, for `prueba`.
    void conEditorVariante(ui::UiServices& u, variants::TipoEditor tipo, int64_t enc,
                           const std::function<void(variants::EditorVariante&, VentanaEditorVariante&)>& prueba) {
        variants::EditorVariante ed(variants::descriptorEditor(tipo), *con, u);
        ed.TiendaLineaId = tienda;
        ed.VarianteEncId = enc;
        VentanaEditorVariante v(ed);
        v.muestra();
        v.show();
        QApplication::setActiveWindow(&v);
        prueba(ed, v);
        v.reject();
    }

    Fila editorVariante(ui::UiServices& u, bool porClave, const Accion& accion) {
        Fila out;
        conEditorVariante(u, variants::TipoEditor::Amazon, variante, [&](variants::EditorVariante& ed, QWidget& v) {
            auto& rejilla = *v.findChild<QTableView*>(QStringLiteral("dbgDetVariantes"));
            rejilla.setFocus();
            accion(rejilla, 0, porClave ? 1 : 2);
            const auto& f = ed.detalle.filaActual();
            out = {f.entero("ARTICULO_ID"), f.texto("CLAVE_ARTICULO")};
        });
        return out;
    }

    // F4 on the grid of a portal window, on its new empty row (no editor open); "Aceptar" with the first
    // article listed. Gives the row's article after it.
    int64_t f4EnFilaNueva(ui::UiServices& u, articles::Portal p) {
        bool abierta = false;
        const Fila f = portal(u, p, true, [&](QTableView& vista, int fila, int columna) {
            vista.setCurrentIndex(vista.model()->index(fila, columna));
            test::alAbrirse([&](QWidget& busqueda) {
                // Another window (a refusal's box) is left to close itself.
                if (!busqueda.findChild<QLineEdit*>(QStringLiteral("eClave"))) return;
                abierta = true;
                test::control<QLineEdit>(busqueda, "eClave")->setText(QStringLiteral("TOR"));
                QTest::mouseClick(test::control(busqueda, "bttnBuscar"), Qt::LeftButton);
                test::control<QTableWidget>(busqueda, "dbgBusc")->selectRow(0);
                QTest::mouseClick(test::control(busqueda, "bttnAceptar"), Qt::LeftButton);
            });
            QTest::keyClick(&vista, Qt::Key_F4);
            QCoreApplication::processEvents();
        });
        EXPECT_TRUE(abierta);
        return f.articulo;
    }

    // A WooCommerce variant editor: Insert in its attribute grid, `nombre` typed into the new row's cell
    // and Enter, then the focus to the value grid (which posts the attribute). Gives the name the
    // attribute row holds.
    std::string atributoTecleado(ui::UiServices& u, const std::string& nombre) {
        int64_t enc = 0;
        sembrar([&](db::Transaction& tr) {
            enc = testkit::seed::newId(tr);
            db::ejecuta(tr, "INSERT INTO " + variants::tablasWooCommerce().encabezado +
                                " (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (:E, 'Playera', :T)",
                        {{"E", enc}, {"T", static_cast<int64_t>(tienda)}});
        });
        std::string guardado;
        conEditorVariante(u, variants::TipoEditor::WooCommerce, enc, [&](variants::EditorVariante& ed, QWidget& v) {
            auto& atributos = *v.findChild<QTableView*>(QStringLiteral("dbgAtributos"));
            atributos.setFocus();
            QTest::keyClick(&atributos, Qt::Key_Insert);
            QLineEdit* editor = test::abreEditor(atributos, ed.atributos.actual(), 0);
            ASSERT_NE(editor, nullptr);
            QTest::keyClicks(editor, QString::fromStdString(nombre));
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
            v.findChild<QTableView*>(QStringLiteral("dbgValores"))->setFocus();
            QCoreApplication::processEvents();
            if (!ed.atributos.vacio()) guardado = ed.atributos.filaActual().texto("NOMBRE");
            EXPECT_FALSE(ed.atributos.editando());
        });
        return guardado;
    }

    std::vector<std::pair<const char*, Ventana>> ventanas() {
        using articles::Portal;
        using articles::Rejilla;
        return {
            {"TForm2 Artículos", [&](ui::UiServices& u, bool k, const Accion& a) { return articulos(u, Rejilla::Articulos, k, a); }},
            {"TForm2 Excluir", [&](ui::UiServices& u, bool k, const Accion& a) { return articulos(u, Rejilla::Excluidos, k, a); }},
            {"TForm7", [&](ui::UiServices& u, bool k, const Accion& a) { return portal(u, Portal::Cliente, k, a); }},
            {"TForm9", [&](ui::UiServices& u, bool k, const Accion& a) { return portal(u, Portal::General, k, a); }},
            {"variante", [&](ui::UiServices& u, bool k, const Accion& a) { return editorVariante(u, k, a); }},
        };
    }
};


// A half-typed key or name (no article has it; the search lists the one that starts so), F4 or the
// cell's button, and while the search is open the focus moves into it and the editor below closes and
// is deleted. The search starts from the typed text, no check runs while it is open, and the row takes
// the article chosen ("Aceptar") or none ("Cancelar"); nothing is read from the deleted editor.
TEST_F(CeldasTecleadas, TheSearchOfATypedCellSurvivesItsEditorClosingAndTheRowTakesTheChoiceOnce) {
    for (const auto& [ventana, abre] : ventanas()) {
        const bool conBoton = std::string(ventana).starts_with("TForm2");
        for (const bool porClave : {true, false})
            for (const bool boton : {false, true})
                for (const bool acepta : {true, false}) {
                    if (boton && !conBoton) continue;
                    SCOPED_TRACE(std::string(ventana) + (porClave ? " clave" : " nombre") + (boton ? " botón" : " F4") +
                                 (acepta ? " Aceptar" : " Cancelar"));
                    const QString tecleado = porClave ? QStringLiteral("TOR") : QStringLiteral("Torn");
                    bool abierta = false;
                    QString buscado;
                    size_t cajasDurante = 0;
                    size_t cajasDespues = 0;
                    bool editorAbierto = true;
                    const size_t cajas = ui.boxes().size();
                    const Fila f = abre(ui, porClave, [&](QTableView& vista, int fila, int columna) {
                        QLineEdit* editor = test::abreEditor(vista, fila, columna);
                        ASSERT_NE(editor, nullptr);
                        QPointer<QLineEdit> vivo(editor);
                        editor->setFocus();
                        QTest::keyClicks(editor, tecleado);
                        test::alAbrirse([&](QWidget& busqueda) {
                            abierta = true;
                            buscado = test::control<QLineEdit>(busqueda, "eClave")->text();
                            test::tomaElFoco(busqueda);
                            editorAbierto = vivo && vivo->isVisible();
                            cajasDurante = ui.boxes().size() - cajas;
                            auto* lista = test::control<QTableWidget>(busqueda, "dbgBusc");
                            if (acepta && lista->rowCount() > 0) lista->selectRow(0);
                            QTest::mouseClick(test::control(busqueda, acepta ? "bttnAceptar" : "bttnCancelar"),
                                              Qt::LeftButton);
                        });
                        if (boton) {
                            QToolButton* b = test::botonBusqueda(*editor);
                            ASSERT_NE(b, nullptr);
                            QTest::mouseClick(b, Qt::LeftButton);
                        } else {
                            QTest::keyClick(editor, Qt::Key_F4);
                        }
                        QCoreApplication::processEvents();
                        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                        cajasDespues = ui.boxes().size() - cajas;
                    });
                    EXPECT_TRUE(abierta);
                    EXPECT_EQ(buscado, tecleado);
                    EXPECT_FALSE(editorAbierto);  // closed below the search, as a display closes it
                    EXPECT_EQ(cajasDurante, 0u) << (ui.boxes().size() > cajas ? ui.boxes()[cajas].text : "");
                    EXPECT_EQ(f.articulo, acepta ? tornillo : 0);
                    EXPECT_EQ(f.clave, acepta ? "TOR-1" : "");
                    EXPECT_EQ(cajasDespues, 0u);
                }
    }
}

// One user action, one check: each action below, with boxes that are real modal windows taking the
// focus, shows exactly the boxes listed (a box must not make the check that raised it run again).
TEST_F(CeldasTecleadas, EachUserActionRunsItsCheckOnceUnderRealModalBoxes) {
    int64_t taza = 0;
    sembrar([&](db::Transaction& tr) {
        taza = testkit::seed::article(tr, {.key = "TAZ-1", .name = "Taza"});
        elige(tr, "ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID", tienda, taza);
    });
    test::CajasModales cajas;
    const auto escribeYSale = [](QTableView& vista, int fila, int columna, const std::function<void()>& sale) {
        QLineEdit* editor = test::abreEditor(vista, fila, columna);
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("NO-EXISTE"));
        sale();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const struct {
        const char* caso;
        std::function<void()> corre;
        std::vector<std::string> cajas;
    } casos[] = {
        {"TForm2: a key no article has, left with Tab",
         [&] {
             articulos(cajas, articles::Rejilla::Articulos, true, [&](QTableView& v, int fila, int columna) {
                 escribeYSale(v, fila, columna, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); });
             });
         },
         {kClaveF4}},
        {"TForm2: a key no article has, left by clicking another tab",
         [&] {
             articulos(cajas, articles::Rejilla::Articulos, true, [&](QTableView& v, int fila, int columna) {
                 escribeYSale(v, fila, columna, [&] {
                     auto* barra = v.window()->findChild<QTabWidget*>()->findChild<QTabBar*>();
                     QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(0).center());
                 });
                 EXPECT_EQ(v.isVisible(), true);  // back on the refused cell's tab
             });
         },
         {kClaveF4}},
        {"TForm2: Ctrl+Delete on a stored row",
         [&] {
             cajas.answerNext(true);
             articulos(cajas, articles::Rejilla::Articulos, true, [&](QTableView& v, int, int) {
                 QTest::keyClick(&v, Qt::Key_Escape);  // drop the new row: the stored one is current
                 QCoreApplication::processEvents();
                 v.setCurrentIndex(v.model()->index(0, 0));
                 QTest::keyClick(&v, Qt::Key_Delete, Qt::ControlModifier);
                 QCoreApplication::processEvents();
             });
         },
         {"¿Eliminar el registro?"}},
        {"TForm7: F4 on a new empty row, the choice lands in it",
         [&] { EXPECT_EQ(f4EnFilaNueva(cajas, articles::Portal::Cliente), tornillo); },
         {}},
        {"TForm9: F4 on a new empty row, the choice lands in it",
         [&] { EXPECT_EQ(f4EnFilaNueva(cajas, articles::Portal::General), tornillo); },
         {}},
        {"variant editor: a typed attribute name is kept",
         [&] { EXPECT_EQ(atributoTecleado(cajas, "Color"), "Color"); },
         {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const size_t antes = cajas.texts().size();
        EXPECT_NO_THROW(c.corre());
        const std::vector<std::string> todas = cajas.texts();
        EXPECT_EQ(std::vector<std::string>(todas.begin() + static_cast<long>(antes), todas.end()), c.cajas);
    }
}

}  // namespace
}  // namespace sorvex::configurator::app
