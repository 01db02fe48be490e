// When a grid checks its row, driven as a user drives it: every grid with a cell editor of its own (a
// drop-down list, a key cell with its search, a typed cell), on a new empty row and on a row with a
// value chosen, under what opens over it (the list's popup, the search, a box) and what leaves it (a
// tab, another control, Tab, "Cancelar"). Boxes are real modal windows that take the focus. Run under a
// real X server too (CTest's xcb entry), where the list's popup takes the focus as on a display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <optional>

#include "configurator/app/articles_dialog.h"
#include "configurator/app/listings_dialogs.h"
#include "configurator/app/picture_dialogs.h"
#include "configurator/app/portal_dialog.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"
#include "configurator/variants/matrix.h"

namespace sorvex::configurator::app {
namespace {

// Boxes as a display shows them, each noted with what was up when it came: a box over an open list,
// search or another box is one the user should never see.
class CajasVigiladas : public test::CajasModales {
public:
    int encima = 0;          // boxes raised while a popup, the search or another box was up
    std::string encimaDe;    // what the first of them said

protected:
    void showInformation(const std::string& titulo, const std::string& texto) override {
        nota(texto);
        ++abiertas_;
        test::CajasModales::showInformation(titulo, texto);
        --abiertas_;
    }
    void showError(const std::string& texto) override {
        nota(texto);
        ++abiertas_;
        test::CajasModales::showError(texto);
        --abiertas_;
    }

private:
    void nota(const std::string& texto) {
        const QWidget* modal = QApplication::activeModalWidget();
        const bool busqueda = modal && modal->objectName().startsWith(QStringLiteral("TfmBusc"));
        if (QApplication::activePopupWidget() || busqueda || abiertas_ > 0) {
            if (encima++ == 0) encimaDe = texto;
        }
    }
    int abiertas_ = 0;
};

enum class Celda { Lista, Clave, Texto };

// One grid of a window, shown and active, with a new empty row current in it.
struct Escena {
    QDialog* ventana = nullptr;
    QTableView* vista = nullptr;
    int columna = 0;
    Celda celda = Celda::Texto;
    QWidget* otro = nullptr;             // another control of the window, outside the grid
    QAbstractButton* cancelar = nullptr;
    std::function<bool()> editando;      // the grid's row is pending
};

class RejillasAlSalir : public test::ConAplicacion, public articles::test::ArticulosDbTest {
protected:
    int tienda = 0;
    int64_t articulo = 0;
    int64_t variante = 0;
    CajasVigiladas cajas;

    void SetUp() override {
        sembrar([&](db::Transaction& tr) {
            articulo = testkit::seed::article(tr, {.key = "TOR-1", .name = "Tornillo"});
            testkit::seed::articleKey(tr, articulo, "TOR-1-R");
            testkit::seed::warehouse(tr, "Centro");
            testkit::seed::line(tr, "Tornillería", testkit::seed::lineGroup(tr, "Herrajes"));
            tienda = cuentaEn(tr, "L", "G");
            tr.executeImmediate("INSERT INTO DUNAPORT_CLIENTES (DUNAPORT_CLIENTE_ID, CLIENTE_ID, OPCION_SINCRONIZAR) "
                                "VALUES (" + std::to_string(testkit::seed::newId(tr)) + ", 802, 'G')");
            tr.executeImmediate("INSERT INTO DUNAPORT_PGENERALES (DUNAPORT_PGENERAL_ID, OPCION_SINCRONIZAR) VALUES (803, 'G')");
            variante = testkit::seed::newId(tr);
            db::ejecuta(tr, "INSERT INTO " + variants::tablasWooCommerce().encabezado +
                                " (VARIANTE_ENC_ID, NOMBRE, SKU, TIENDA_ID) VALUES (:E, 'Playera', 'PL', :T)",
                        {{"E", variante}, {"T", static_cast<int64_t>(tienda)}});
            // One attribute of one value: the editor's matrix gives one detail row.
            const int64_t atributo = testkit::seed::newId(tr);
            db::ejecuta(tr, "INSERT INTO " + variants::tablasWooCommerce().atributos +
                                " (ATRIBUTO_ID, VARIANTE_ENC_ID, NOMBRE) VALUES (:A, :E, 'Color')",
                        {{"A", atributo}, {"E", variante}});
            db::ejecuta(tr, "INSERT INTO " + variants::tablasWooCommerce().valores +
                                " (VALOR_ID, ATRIBUTO_ID, NOMBRE) VALUES (:V, :A, 'Rojo')",
                        {{"V", testkit::seed::newId(tr)}, {"A", atributo}});
        });
    }

    static void activa(QDialog& dlg) {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QCoreApplication::processEvents();
    }
    // Insert in the grid, with the focus in it.
    static void nuevaFila(QTableView& vista) {
        vista.setFocus();
        QTest::keyClick(&vista, Qt::Key_Insert);
        QCoreApplication::processEvents();
    }

    void articulos(articles::Rejilla r, Celda celda, const std::function<void(Escena&)>& prueba) {
        articles::SeleccionArticulos modelo(*con, cajas);
        DialogoArticulos dlg(modelo, cajas);
        dlg.inicia("L", tienda);
        activa(dlg);
        dlg.pestanas()->setCurrentIndex(static_cast<int>(r));
        RejillaConjunto& rejilla = *dlg.rejilla(r);
        nuevaFila(rejilla);
        Escena e{&dlg, &rejilla, 0, celda, test::control<QWidget>(dlg, "RadioButton2"), test::control(dlg, "Button9"),
                 [&] { return modelo.rejilla(r).editando(); }};
        prueba(e);
    }

    void camposParticulares(const std::function<void(Escena&)>& prueba) {
        listings::CamposParticularesSH modelo(*con, cajas);
        DialogoCamposParticulares dlg(modelo, cajas);
        dlg.inicia(tienda);
        activa(dlg);
        dlg.rejilla()->setFocus();
        test::control(dlg, "btnInsertar")->click();
        QCoreApplication::processEvents();
        Escena e{&dlg, dlg.rejilla(), 0, Celda::Lista, dlg.fechaEntrega(), test::control(dlg, "bgDerechoItems1"),
                 [&] { return modelo.almacenes.editando(); }};
        prueba(e);
    }

    void claves(const std::function<void(Escena&)>& prueba) {
        articles::ClavesArticulo modelo(*con, cajas);
        DialogoClaves dlg(modelo, cajas);
        dlg.inicia({"L", tienda, articulo, "Tornillo"});
        activa(dlg);
        nuevaFila(*dlg.rejilla());
        Escena e{&dlg, dlg.rejilla(), 0, Celda::Lista, test::control<QLineEdit>(dlg, "eArticulo"),
                 test::control(dlg, "btnSalir"), [&] { return modelo.filas.editando(); }};
        prueba(e);
    }

    void portal(articles::Rejilla r, Celda celda, const std::function<void(Escena&)>& prueba) {
        articles::SelectorImportacion selector(cajas);
        articles::LogImportacion log(cajas, std::filesystem::temp_directory_path());
        articles::SeleccionPortal modelo(*con, cajas, articles::Portal::Cliente, selector, log);
        modelo.ClienteId = 802;
        modelo.PGeneralId = 803;
        DialogoPortal dlg(modelo, cajas);
        dlg.inicia();
        activa(dlg);
        const int i = static_cast<int>(r);
        dlg.pestanas()->setCurrentIndex(i);
        nuevaFila(*dlg.vista(i));
        Escena e{&dlg, dlg.vista(i), 0, celda, test::control<QWidget>(dlg, "RadioButton2"), test::control(dlg, "Button9"),
                 [&] { return modelo.rejilla(r).editando(); }};
        prueba(e);
    }

    // The WooCommerce editor of the seeded header: "dbgAtributos", "dbgValores" (a new row inserted)
    // or "dbgDetVariantes" (its row without an article current, in its key cell).
    void editorVariante(const char* rejilla, const std::function<void(Escena&)>& prueba) {
        variants::EditorVariante ed(variants::descriptorEditor(variants::TipoEditor::WooCommerce), *con, cajas);
        ed.TiendaLineaId = tienda;
        ed.VarianteEncId = variante;
        VentanaEditorVariante v(ed);
        v.muestra();
        activa(v);
        auto* vista = v.findChild<QTableView*>(QString::fromLatin1(rejilla));
        const bool detalle = std::string(rejilla) == "dbgDetVariantes";
        articles::ConjuntoFilas& c = detalle ? ed.detalle : std::string(rejilla) == "dbgAtributos" ? ed.atributos : ed.valores;
        int columna = 0;
        if (detalle) {
            vista->setFocus();
            columna = static_cast<int>(ed.columnasDetalle().size()) - 2;  // "Clave (Artículo)"
            vista->setCurrentIndex(vista->model()->index(std::max(0, c.actual()), columna));
        } else {
            nuevaFila(*vista);
        }
        Escena e{&v, vista, columna, detalle ? Celda::Clave : Celda::Texto, v.findChild<QLineEdit*>("dbeNomVariante"),
                 v.findChild<QAbstractButton*>("Button2"), [&] { return c.editando(); }};
        prueba(e);
    }

    std::vector<std::pair<const char*, std::function<void(const std::function<void(Escena&)>&)>>> rejillas() {
        using articles::Rejilla;
        return {
            {"TForm2 Grupos de líneas", [&](auto p) { articulos(Rejilla::Grupos, Celda::Lista, p); }},
            {"TForm2 Líneas de artículos", [&](auto p) { articulos(Rejilla::Lineas, Celda::Lista, p); }},
            {"TForm2 Artículos", [&](auto p) { articulos(Rejilla::Articulos, Celda::Clave, p); }},
            {"Campos particulares", [&](auto p) { camposParticulares(p); }},
            {"Claves artículos", [&](auto p) { claves(p); }},
            {"TForm7 Grupos de líneas", [&](auto p) { portal(Rejilla::Grupos, Celda::Lista, p); }},
            {"TForm7 Artículos", [&](auto p) { portal(Rejilla::Articulos, Celda::Clave, p); }},
            {"variante atributos", [&](auto p) { editorVariante("dbgAtributos", p); }},
            {"variante valores", [&](auto p) { editorVariante("dbgValores", p); }},
            {"variante detalle", [&](auto p) { editorVariante("dbgDetVariantes", p); }},
        };
    }
};

// The window's tabs, when the grid sits on one: the header chosen and the page shown agree.
void pestanasEnPaso(const Escena& e) {
    auto* pestanas = e.ventana->findChild<QTabWidget*>();
    if (!pestanas) return;
    EXPECT_EQ(pestanas->tabBar()->currentIndex(), pestanas->currentIndex());
    EXPECT_TRUE(pestanas->currentWidget()->isVisible());
}

void listo() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The combo of the cell, its editor opened.
QComboBox* combo(const Escena& e) {
    return test::abreEditor<QComboBox>(*e.vista, e.vista->currentIndex().row(), e.columna);
}

// Closes whatever popup is up, as Escape does.
void cierraPopup() {
    if (QWidget* p = QApplication::activePopupWidget()) QTest::keyClick(p, Qt::Key_Escape);
    listo();
}

struct Accion {
    const char* nombre;
    std::optional<Celda> solo;  // the cell kind it applies to (none: every grid)
    bool sale;                  // it leaves the row's grid (a refusal may show its one box)
    std::function<void(Escena&, CajasVigiladas&)> corre;
};

std::vector<Accion> acciones() {
    return {
        {"la lista abierta con el ratón", Celda::Lista, false,
         [](Escena& e, CajasVigiladas&) {
             QComboBox* c = combo(e);
             ASSERT_NE(c, nullptr);
             QPointer<QComboBox> vivo(c);
             // Twice: from the second opening on, the list's own view takes the focus.
             for (int vez = 0; vez < 2 && vivo; ++vez) {
                 QTest::mousePress(c, Qt::LeftButton);  // the press opens the list
                 listo();
                 EXPECT_TRUE(vivo);
                 EXPECT_NE(QApplication::activePopupWidget(), nullptr);
                 cierraPopup();
                 if (vivo) QTest::mouseRelease(c, Qt::LeftButton);
             }
         }},
        {"la lista abierta con Alt+Abajo", Celda::Lista, false,
         [](Escena& e, CajasVigiladas&) {
             QComboBox* c = combo(e);
             ASSERT_NE(c, nullptr);
             QPointer<QComboBox> vivo(c);
             c->setFocus();
             for (int vez = 0; vez < 2 && vivo; ++vez) {
                 QTest::keyClick(c, Qt::Key_Down, Qt::AltModifier);
                 listo();
                 EXPECT_TRUE(vivo);
                 cierraPopup();
             }
         }},
        {"la búsqueda con F4", Celda::Clave, false,
         [](Escena& e, CajasVigiladas&) {
             bool abierta = false;
             test::alAbrirse([&](QWidget& busqueda) {
                 abierta = busqueda.objectName().startsWith(QStringLiteral("TfmBusc"));
                 test::tomaElFoco(busqueda);
                 QTest::mouseClick(test::control(busqueda, "bttnCancelar"), Qt::LeftButton);
             });
             e.vista->setFocus();
             QTest::keyClick(e.vista, Qt::Key_F4);
             listo();
             EXPECT_TRUE(abierta);
         }},
        {"una caja sobre la ventana", std::nullopt, false,
         [](Escena&, CajasVigiladas& cajas) {
             cajas.information("Aviso.");
             listo();
         }},
        {"otra pestaña", std::nullopt, true,
         [](Escena& e, CajasVigiladas&) {
             auto* pestanas = e.ventana->findChild<QTabWidget*>();
             if (!pestanas) return;
             QTabBar* barra = pestanas->tabBar();
             const int otra = pestanas->currentIndex() == 0 ? 2 : 0;
             QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(otra).center());
             listo();
         }},
        {"otro control", std::nullopt, true,
         [](Escena& e, CajasVigiladas&) {
             QTest::mouseClick(e.otro, Qt::LeftButton, {}, QPoint(2, 2));
             e.otro->setFocus(Qt::MouseFocusReason);
             listo();
         }},
        {"Tab", std::nullopt, true,
         [](Escena& e, CajasVigiladas&) {
             e.vista->setFocus();
             QTest::keyClick(e.vista, Qt::Key_Tab);
             EXPECT_FALSE(e.vista->hasFocus()) << "Tab se quedó en la rejilla";
             listo();
         }},
    };
}

// Each action on a new empty row: no crash, no box while the list, the search or a box is up, at most
// one box, and a refusal brings the user back to the row (and its tab); "Cancelar" then closes the
// window with no box.
TEST_F(RejillasAlSalir, WhatOpensOverAGridChecksNothingAndLeavingItChecksTheRowOnce) {
    for (const auto& [nombre, abre] : rejillas())
        for (const Accion& accion : acciones()) {
            SCOPED_TRACE(std::string(nombre) + ": " + accion.nombre);
            bool aplica = true;
            abre([&](Escena& e) {
                if (accion.solo && *accion.solo != e.celda) {
                    aplica = false;
                    return;
                }
                const size_t antes = cajas.texts().size();
                const int encima = cajas.encima;
                accion.corre(e, cajas);
                const auto todas = cajas.texts();
                const std::vector<std::string> nuevas(todas.begin() + static_cast<long>(antes), todas.end());
                EXPECT_EQ(cajas.encima, encima) << cajas.encimaDe;
                const size_t propias = std::string(accion.nombre) == "una caja sobre la ventana" ? 1 : 0;
                EXPECT_LE(nuevas.size(), propias + (accion.sale ? 1 : 0)) << ::testing::PrintToString(nuevas);
                if (accion.sale && nuevas.size() == 1) {
                    // Refused: back on the row, in its grid, on its tab.
                    EXPECT_TRUE(e.editando());
                    EXPECT_TRUE(e.vista->isVisible());
                }
                pestanasEnPaso(e);
                const size_t antesDeCancelar = cajas.texts().size();
                QTest::mouseClick(e.cancelar, Qt::LeftButton);
                listo();
                EXPECT_FALSE(e.ventana->isVisible());
                EXPECT_EQ(cajas.texts().size(), antesDeCancelar);
            });
            (void)aplica;
        }
}

// A list cell with an entry chosen keeps it through the list opened again and closed, and through the
// focus leaving for another control.
TEST_F(RejillasAlSalir, AChosenEntryStaysInItsRowThroughThePopupAndTheLeaving) {
    for (const auto& [nombre, abre] : rejillas())
        abre([&, nombre = nombre](Escena& e) {
            if (e.celda != Celda::Lista) return;
            SCOPED_TRACE(nombre);
            const int fila = e.vista->currentIndex().row();
            QComboBox* c = combo(e);
            ASSERT_NE(c, nullptr);
            ASSERT_GT(c->count(), 0);
            c->setCurrentIndex(0);
            const QString elegido = c->currentText();
            QTest::mousePress(c, Qt::LeftButton);
            listo();
            cierraPopup();
            QTest::mouseRelease(c, Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            listo();
            const size_t antes = cajas.texts().size();
            QTest::mouseClick(e.otro, Qt::LeftButton, {}, QPoint(2, 2));
            e.otro->setFocus(Qt::MouseFocusReason);
            listo();
            // The row may still be refused for another of its cells, once.
            EXPECT_LE(cajas.texts().size(), antes + 1) << ::testing::PrintToString(cajas.texts());
            EXPECT_EQ(cajas.encima, 0) << cajas.encimaDe;
            EXPECT_EQ(e.vista->model()->index(fila, e.columna).data().toString(), elegido);
        });
}

// Insert in the variant editor's attribute or value grid makes the new row the current cell: what is
// typed next goes into it, and Enter and leaving the grid store it.
TEST_F(RejillasAlSalir, AfterInsertTypingGoesIntoTheNewRow) {
    for (const char* rejilla : {"dbgAtributos", "dbgValores"})
        editorVariante(rejilla, [&](Escena& e) {
            SCOPED_TRACE(rejilla);
            // Each key to the focus, as a keyboard sends it: the first opens the cell's editor.
            for (const QChar letra : QStringLiteral("Talla")) QTest::keyClicks(QApplication::focusWidget(), QString(letra));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            listo();
            QTest::mouseClick(e.otro, Qt::LeftButton, {}, QPoint(2, 2));
            e.otro->setFocus(Qt::MouseFocusReason);
            listo();
            EXPECT_TRUE(cajas.texts().empty()) << ::testing::PrintToString(cajas.texts());
            EXPECT_FALSE(e.editando());
            QStringList nombres;
            for (int f = 0; f < e.vista->model()->rowCount(); ++f) nombres << e.vista->model()->index(f, 0).data().toString();
            EXPECT_TRUE(nombres.contains(QStringLiteral("Talla"))) << nombres.join(QStringLiteral(", ")).toStdString();
        });
}

}  // namespace
}  // namespace sorvex::configurator::app
