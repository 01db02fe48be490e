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
#include <set>
#include <tuple>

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
    void seAbre(const std::string& texto) override {
        const QWidget* modal = QApplication::activeModalWidget();
        const bool busqueda = modal && modal->objectName().startsWith(QStringLiteral("TfmBusc"));
        if (QApplication::activePopupWidget() || busqueda || abiertas_ > 0) {
            if (encima++ == 0) encimaDe = texto;
        }
        ++abiertas_;
    }
    void seCierra() override { --abiertas_; }

private:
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
    QAbstractButton* aceptar = nullptr;
    QAbstractButton* cancelar = nullptr;
    std::function<bool()> editando;      // the grid's row is pending
    std::string guardadas;               // counts the committed rows the grid's cell fills
    QString valor;                       // what the user types in a key or text cell
    std::vector<std::pair<std::string, std::string>> tablas;  // what "Aceptar" may store: table, key column
    // "Aceptar" with the row given a value: the one box it shows, whether the row is stored and
    // whether the window closes.
    const char* alAceptar = "La información se guardo correctamente.";
    bool guarda = true;
    bool cierra = false;
    std::function<void(Escena&)> completa;  // fills the row's other required cells, if it has any
    // Leaving the new empty row refuses it with one box; false where the grid drops it (or has none
    // pending) and shows nothing.
    bool rechazaVacia = true;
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
            for (const char* valor : {"Rojo", "Azul"})
                db::ejecuta(tr, "INSERT INTO " + variants::tablasWooCommerce().valores +
                                    " (VALOR_ID, ATRIBUTO_ID, NOMBRE) VALUES (:V, :A, :N)",
                            {{"V", testkit::seed::newId(tr)}, {"A", atributo}, {"N", std::string(valor)}});
            // A stored row in every grid, so that another row can be chosen.
            const int64_t pinturas = testkit::seed::lineGroup(tr, "Pinturas");
            const int64_t brochas = testkit::seed::line(tr, "Brochas", pinturas);
            const int64_t clavo = testkit::seed::article(tr, {.key = "CLA-1", .name = "Clavo"});
            elige(tr, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", tienda, pinturas);
            elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID", tienda, brochas);
            elige(tr, "ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID", tienda, clavo);
            db::ejecuta(tr, "INSERT INTO ZELTAR_TIENDAS_ALMACENES_DP (TIENDA_ALMACEN_DP_ID, TIENDA_LINEA_ID, ALMACEN_ID, "
                            "VALOR_ALMACEN) VALUES (:I, :T, :A, 'N')",
                        {{"I", testkit::seed::newId(tr)}, {"T", static_cast<int64_t>(tienda)},
                         {"A", testkit::seed::warehouse(tr, "Norte")}});
            db::ejecuta(tr, "INSERT INTO ZELTAR_ARTICULOS_CLAVES_DET (ARTICULO_CLAVE_DET_ID, ARTICULO_ID, CLAVE_ARTICULO, "
                            "TIENDA_ID) VALUES (:I, :A, 'TOR-1-R', :T)",
                        {{"I", testkit::seed::newId(tr)}, {"A", articulo}, {"T", static_cast<int64_t>(tienda)}});
            tr.executeImmediate("INSERT INTO DUNAPORT_GRUPOS_LINEAS (DUNAPORT_GRUPO_LINEA_ID, GRUPO_LINEA_ID, CLIENTE_ID) "
                                "VALUES (" + std::to_string(testkit::seed::newId(tr)) + ", " + std::to_string(pinturas) +
                                ", 802)");
            tr.executeImmediate("INSERT INTO DUNAPORT_ARTICULOS (DUNAPORT_ARTICULO_ID, ARTICULO_ID, CLIENTE_ID) VALUES (" +
                                std::to_string(testkit::seed::newId(tr)) + ", " + std::to_string(clavo) + ", 802)");
            db::ejecuta(tr, "INSERT INTO DUNAPORT_LINEAS_ARTICULOS (DUNAPORT_LINEA_ARTICULO_ID, LINEA_ARTICULO_ID, "
                            "CLIENTE_ID) VALUES (:I, :L, 802)",
                        {{"I", testkit::seed::newId(tr)}, {"L", brochas}});
            // The general price list's selection (TForm9), one row in each grid.
            for (const auto& [tabla, id, clave, valor] :
                 {std::tuple{"DUNAPORT_PG_GRUPOS_LINEAS", "DUNAPORT_PG_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", pinturas},
                  std::tuple{"DUNAPORT_PG_LINEAS_ARTICULOS", "DUNAPORT_PG_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID",
                             brochas},
                  std::tuple{"DUNAPORT_PG_ARTICULOS", "DUNAPORT_PG_ARTICULO_ID", "ARTICULO_ID", clavo}})
                db::ejecuta(tr, std::string("INSERT INTO ") + tabla + " (" + id + ", " + clave +
                                    ", DUNAPORT_PGENERAL_ID) VALUES (:I, :V, 803)",
                            {{"I", testkit::seed::newId(tr)}, {"V", valor}});
            db::ejecuta(tr, "INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, "
                            "TIENDA_LINEA_ID, IMAGEN) VALUES (:I, :A, :T, 'https://fotos.example/otra.jpg')",
                        {{"I", testkit::seed::newId(tr)}, {"A", articulo}, {"T", static_cast<int64_t>(tienda)}});
        });
    }

    // The keys of a table's committed rows.
    std::vector<int64_t> claves(const std::string& tabla, const std::string& columna) {
        db::Transaction tr(*con);
        tr.start();
        db::Query q(tr, "SELECT " + columna + " FROM " + tabla);
        q.execute();
        std::vector<int64_t> out;
        while (q.next()) out.push_back(q.field(0).asInt());
        return out;
    }
    // Takes away the rows a scene stored, so the next scene starts from the seeded ones.
    void deshaz(const std::string& tabla, const std::string& columna, const std::vector<int64_t>& habia) {
        std::string lista;
        for (const int64_t k : habia) lista += (lista.empty() ? "" : ", ") + std::to_string(k);
        sembrar([&](db::Transaction& tr) {
            db::Query(tr, "DELETE FROM " + tabla + (lista.empty() ? "" : " WHERE " + columna + " NOT IN (" + lista + ")"))
                .execute();
        });
    }

    // Committed rows of what a scene's grid stores.
    int64_t guardadas(const std::string& sql) {
        db::Transaction tr(*con);
        tr.start();
        db::Query q(tr, sql);
        q.execute();
        return q.next() ? q.field(0).asInt() : -1;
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
        const char* tabla = r == articles::Rejilla::Grupos   ? "ZELTAR_GRUPOS_LINEAS"
                            : r == articles::Rejilla::Lineas ? "ZELTAR_LINEAS_ARTICULOS"
                                                             : "ZELTAR_ARTICULOS";
        Escena e{&dlg, &rejilla, 0, celda, test::control<QWidget>(dlg, "RadioButton2"), test::control(dlg, "Button8"),
                 test::control(dlg, "Button9"), [&] { return modelo.rejilla(r).editando(); },
                 std::string("SELECT COUNT(*) FROM ") + tabla, QStringLiteral("TOR-1"),
                 {{"ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID"},
                  {"ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID"},
                  {"ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID"},
                  {"ZELTAR_CATEGORIAS_ARTICULOS", "ZELTAR_CATEGORIA_ARTICULO_ID"}},
                 "La información se guardo correctamente."};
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
        Escena e{&dlg, dlg.rejilla(), 0, Celda::Lista, dlg.fechaEntrega(), test::control(dlg, "bgDerechoItems0"),
                 test::control(dlg, "bgDerechoItems1"), [&] { return modelo.almacenes.editando(); },
                 "SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES_DP WHERE ALMACEN_ID IS NOT NULL", {},
                 {{"ZELTAR_TIENDAS_ALMACENES_DP", "TIENDA_ALMACEN_DP_ID"}},
                 "La información se ha guardado correctamente.", true, true,
                 [](Escena& e) {
                     // The branch's name on the store, typed in its own cell.
                     const int fila = e.vista->currentIndex().row();
                     auto* linea = test::abreEditor<QLineEdit>(*e.vista, fila, 1);
                     ASSERT_NE(linea, nullptr);
                     QTest::keyClicks(linea, QStringLiteral("Sucursal Centro"));
                     QTest::keyClick(linea, Qt::Key_Return);
                     e.vista->setCurrentIndex(e.vista->model()->index(fila, e.columna));
                 }};
        prueba(e);
    }

    void claves(const std::function<void(Escena&)>& prueba) {
        articles::ClavesArticulo modelo(*con, cajas);
        DialogoClaves dlg(modelo, cajas);
        dlg.inicia({"L", tienda, articulo, "Tornillo"});
        activa(dlg);
        nuevaFila(*dlg.rejilla());
        Escena e{&dlg, dlg.rejilla(), 0, Celda::Lista, test::control<QLineEdit>(dlg, "eArticulo"),
                 test::control(dlg, "btnGuardarSalir"), test::control(dlg, "btnSalir"),
                 [&] { return modelo.filas.editando(); }, "SELECT COUNT(*) FROM ZELTAR_ARTICULOS_CLAVES_DET", {},
                 {{"ZELTAR_ARTICULOS_CLAVES_DET", "ARTICULO_CLAVE_DET_ID"}},
                 "La información se guardo correctamente.", true, true};
        prueba(e);
    }

    void portal(articles::Portal p, articles::Rejilla r, Celda celda, const std::function<void(Escena&)>& prueba) {
        articles::SelectorImportacion selector(cajas);
        articles::LogImportacion log(cajas, std::filesystem::temp_directory_path());
        articles::SeleccionPortal modelo(*con, cajas, p, selector, log);
        modelo.ClienteId = 802;
        modelo.PGeneralId = 803;
        DialogoPortal dlg(modelo, cajas);
        dlg.inicia();
        activa(dlg);
        const int i = static_cast<int>(r);
        dlg.pestanas()->setCurrentIndex(i);
        nuevaFila(*dlg.vista(i));
        // The selection tables of the customer's list and of the general one.
        const std::string pg = p == articles::Portal::General ? "PG_" : "";
        const auto tabla = [&](const char* nombre, const char* id) {
            return std::pair{"DUNAPORT_" + pg + nombre, "DUNAPORT_" + pg + id};
        };
        const std::vector<std::pair<std::string, std::string>> tablas = {tabla("GRUPOS_LINEAS", "GRUPO_LINEA_ID"),
                                                                         tabla("LINEAS_ARTICULOS", "LINEA_ARTICULO_ID"),
                                                                         tabla("ARTICULOS", "ARTICULO_ID")};
        Escena e{&dlg, dlg.vista(i), 0, celda, test::control<QWidget>(dlg, "RadioButton2"), test::control(dlg, "Button8"),
                 test::control(dlg, "Button9"), [&] { return modelo.rejilla(r).editando(); },
                 "SELECT COUNT(*) FROM " + tablas.at(static_cast<size_t>(std::min(i, 2))).first,
                 QStringLiteral("TOR-1"), tablas};
        // A group or line row left without its entry is dropped by "Aceptar", not refused.
        e.rechazaVacia = celda != Celda::Lista;
        prueba(e);
    }

    // An article's pictures: web addresses (TForm4) or local files (TfmImgMagento). The window has no
    // control but the grid and its buttons to go to.
    void imagenes(bool magento, const std::function<void(Escena&)>& prueba) {
        articles::ImagenesArticulo modelo(*con, cajas, magento);
        DialogoImagenes dlg(modelo, magento, cajas);
        dlg.inicia({"L", tienda, articulo, "Tornillo"});
        activa(dlg);
        nuevaFila(*dlg.rejilla());
        Escena e{&dlg, dlg.rejilla(), 0, Celda::Texto, nullptr, test::control(dlg, "Button8"),
                 test::control(dlg, "Button9"), [&] { return modelo.imagenes.editando(); },
                 "SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS",
                 magento ? QStringLiteral("C:/fotos/tornillo.jpg")
                         : QStringLiteral("https://fotos.example/tornillo.jpg"),
                 {{"ZELTAR_IMAGENES_ARTICULOS", "ZELTAR_IMAGEN_ARTICULO_ID"}},
                 "La información se guardo correctamente.", true, true};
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
        const auto& tablas = variants::tablasWooCommerce();
        Escena e{&v, vista, columna, detalle ? Celda::Clave : Celda::Texto, v.findChild<QLineEdit*>("dbeNomVariante"),
                 v.findChild<QAbstractButton*>("Button1"), v.findChild<QAbstractButton*>("Button2"),
                 [&] { return c.editando(); },
                 detalle ? "SELECT COUNT(*) FROM " + tablas.detalle + " WHERE ARTICULO_ID IS NOT NULL"
                         : "SELECT COUNT(*) FROM " + (std::string(rejilla) == "dbgAtributos" ? tablas.atributos
                                                                                             : tablas.valores),
                 detalle ? QStringLiteral("TOR-1") : QStringLiteral("Talla"),
                 {{tablas.atributos, "ATRIBUTO_ID"}, {tablas.valores, "VALOR_ID"}, {tablas.detalle, "VARIANTE_DET_ID"}},
                 // The editor saves a variant only when every combination has its article: here the
                 // other value's row has none, and "Aceptar" says so and keeps the window.
                 "La clave del artículo es un campo requerido. ", false, false};
        // A new attribute or value row left without a name is dropped; the detail row is not pending.
        e.rechazaVacia = false;
        prueba(e);
    }

    std::vector<std::pair<const char*, std::function<void(const std::function<void(Escena&)>&)>>> rejillas() {
        using articles::Portal;
        using articles::Rejilla;
        return {
            {"TForm2 Grupos de líneas", [&](auto p) { articulos(Rejilla::Grupos, Celda::Lista, p); }},
            {"TForm2 Líneas de artículos", [&](auto p) { articulos(Rejilla::Lineas, Celda::Lista, p); }},
            {"TForm2 Artículos", [&](auto p) { articulos(Rejilla::Articulos, Celda::Clave, p); }},
            {"Campos particulares", [&](auto p) { camposParticulares(p); }},
            {"Claves artículos", [&](auto p) { claves(p); }},
            {"TForm7 Grupos de líneas", [&](auto p) { portal(Portal::Cliente, Rejilla::Grupos, Celda::Lista, p); }},
            {"TForm7 Líneas de artículos",
             [&](auto p) { portal(Portal::Cliente, Rejilla::Lineas, Celda::Lista, p); }},
            {"TForm7 Artículos", [&](auto p) { portal(Portal::Cliente, Rejilla::Articulos, Celda::Clave, p); }},
            {"TForm9 Grupos de líneas", [&](auto p) { portal(Portal::General, Rejilla::Grupos, Celda::Lista, p); }},
            {"TForm9 Artículos", [&](auto p) { portal(Portal::General, Rejilla::Articulos, Celda::Clave, p); }},
            {"TForm4 Imágenes", [&](auto p) { imagenes(false, p); }},
            {"TfmImgMagento Imágenes", [&](auto p) { imagenes(true, p); }},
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

// The texts of the grid's cell column, every row but `salvo`.
QStringList columna(const Escena& e, int salvo = -1) {
    QStringList textos;
    for (int f = 0; f < e.vista->model()->rowCount(); ++f)
        if (f != salvo) textos << e.vista->model()->index(f, e.columna).data().toString();
    return textos;
}

// Gives the new row what its cell takes, as the user gives it: an entry of the list that no other row
// holds, or the scene's key or text typed in, then Enter. Returns what the row shows.
QString edita(Escena& e) {
    const int fila = e.vista->currentIndex().row();
    if (e.celda == Celda::Lista) {
        QComboBox* c = combo(e);
        if (!c) return {};
        const QStringList otras = columna(e, fila);
        for (int i = 0; i < c->count(); ++i)
            if (!c->itemText(i).trimmed().isEmpty() && !otras.contains(c->itemText(i))) {
                c->setCurrentIndex(i);
                break;
            }
        const QString elegido = c->currentText();
        c->setFocus();
        QTest::keyClick(c, Qt::Key_Return);
        listo();
        return elegido;
    }
    auto* linea = test::abreEditor<QLineEdit>(*e.vista, fila, e.columna);
    if (!linea) return {};
    linea->selectAll();
    QTest::keyClicks(linea, e.valor);
    QTest::keyClick(linea, Qt::Key_Return);
    listo();
    return e.vista->model()->index(fila, e.columna).data().toString();
}

struct Accion {
    const char* nombre;
    std::optional<Celda> solo;  // the cell kind it applies to (none: every grid)
    bool sale;                  // it leaves the row's grid (a refusal may show its one box)
    std::function<void(Escena&, CajasVigiladas&)> corre;
    bool vacia = false;         // it empties the cell: a search given up gives the cell nothing
    std::function<bool(const Escena&)> aplica = {};  // the window has what it acts on (none: every one)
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
         },
         true},
        {"la búsqueda desde el editor de la celda (su botón o F4)", Celda::Clave, false,
         [](Escena& e, CajasVigiladas&) {
             auto* linea = test::abreEditor<QLineEdit>(*e.vista, e.vista->currentIndex().row(), e.columna);
             ASSERT_NE(linea, nullptr);
             QToolButton* boton = test::botonBusqueda(*linea);
             bool abierta = false;
             test::alAbrirse([&](QWidget& busqueda) {
                 abierta = busqueda.objectName().startsWith(QStringLiteral("TfmBusc"));
                 test::tomaElFoco(busqueda);
                 QTest::mouseClick(test::control(busqueda, "bttnCancelar"), Qt::LeftButton);
             });
             if (boton)
                 QTest::mouseClick(boton, Qt::LeftButton);
             else  // a cell without a button of its own: F4 from inside its editor
                 QTest::keyClick(linea, Qt::Key_F4);
             listo();
             EXPECT_TRUE(abierta);
         },
         true},
        {"una caja sobre la ventana", std::nullopt, false,
         [](Escena&, CajasVigiladas& cajas) {
             cajas.information("Aviso.");
             listo();
         }},
        {"otra pestaña", std::nullopt, true,
         [](Escena& e, CajasVigiladas&) {
             auto* pestanas = e.ventana->findChild<QTabWidget*>();
             QTabBar* barra = pestanas->tabBar();
             const int otra = pestanas->currentIndex() == 0 ? 2 : 0;
             QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(otra).center());
             listo();
         },
         false, [](const Escena& e) { return e.ventana->findChild<QTabWidget*>() != nullptr; }},
        {"otra fila", std::nullopt, true,
         [](Escena& e, CajasVigiladas&) {
             const int actual = e.vista->currentIndex().row();
             int otra = -1;
             for (int f = 0; f < e.vista->model()->rowCount() && otra < 0; ++f)
                 if (f != actual) otra = f;
             ASSERT_GE(otra, 0) << "la rejilla no tiene otra fila";
             e.vista->setFocus();
             QTest::mouseClick(e.vista->viewport(), Qt::LeftButton, {},
                               e.vista->visualRect(e.vista->model()->index(otra, e.columna)).center());
             listo();
         }},
        {"otro control", std::nullopt, true,
         [](Escena& e, CajasVigiladas&) {
             QTest::mouseClick(e.otro, Qt::LeftButton, {}, QPoint(2, 2));
             e.otro->setFocus(Qt::MouseFocusReason);
             listo();
         },
         false, [](const Escena& e) { return e.otro != nullptr; }},
        {"Tab", std::nullopt, true,
         [](Escena& e, CajasVigiladas&) {
             e.vista->setFocus();
             QTest::keyClick(e.vista, Qt::Key_Tab);
             EXPECT_FALSE(e.vista->hasFocus()) << "Tab se quedó en la rejilla";
             listo();
         }},
    };
}

enum class Fila { Nueva, Editada };
enum class Cierre { Aceptar, Cancelar };

// Each action on a new empty row and on a new row given a value, then "Aceptar" or "Cancelar": no crash,
// no box while the list, the search or a box is up; leaving the empty row shows exactly one box where
// the grid refuses it and none where it drops it, and the row with a value shows none and keeps it; a
// refusal brings the user back to the row (and its tab), current and selected.
// "Cancelar" closes with no box and stores nothing; "Aceptar" stores the row with a value and never an
// empty one.
TEST_F(RejillasAlSalir, WhatOpensOverAGridChecksNothingAndLeavingItChecksTheRowOnce) {
    for (const auto& [nombre, abre] : rejillas())
        for (const Fila fila : {Fila::Nueva, Fila::Editada})
            for (const Accion& accion : acciones())
                for (const Cierre cierre : {Cierre::Aceptar, Cierre::Cancelar}) {
                    SCOPED_TRACE(std::string(nombre) + (fila == Fila::Nueva ? ", fila vacía: " : ", fila con valor: ") +
                                 accion.nombre + (cierre == Cierre::Aceptar ? ", Aceptar" : ", Cancelar"));
                    abre([&](Escena& e) {
                        if ((accion.solo && *accion.solo != e.celda) || (accion.aplica && !accion.aplica(e))) return;
                        std::vector<std::vector<int64_t>> habia;
                        for (const auto& [tabla, clave] : e.tablas) habia.push_back(claves(tabla, clave));
                        struct Deshace {
                            std::function<void()> f;
                            ~Deshace() { f(); }
                        } deshace{[&] {
                            for (size_t t = 0; t < e.tablas.size(); ++t) deshaz(e.tablas[t].first, e.tablas[t].second, habia[t]);
                        }};
                        const int64_t antes = guardadas(e.guardadas);
                        const size_t cajasAntes = cajas.texts().size();
                        QString valor;
                        if (fila == Fila::Editada) {
                            valor = edita(e);
                            ASSERT_FALSE(valor.isEmpty());
                            if (e.completa) e.completa(e);
                            listo();
                            // What the user types next still has a cell to go to.
                            EXPECT_TRUE(e.vista->currentIndex().isValid());
                            ASSERT_EQ(cajas.texts().size(), cajasAntes) << ::testing::PrintToString(cajas.texts());
                        }
                        const int encima = cajas.encima;
                        const int filaNueva = e.vista->currentIndex().row();
                        accion.corre(e, cajas);
                        const auto todas = cajas.texts();
                        const std::vector<std::string> nuevas(todas.begin() + static_cast<long>(cajasAntes), todas.end());
                        EXPECT_EQ(cajas.encima, encima) << cajas.encimaDe;
                        const size_t propias = std::string(accion.nombre) == "una caja sobre la ventana" ? 1 : 0;
                        // A search given up empties the cell, and the row with it: what the cell shows is
                        // what the row holds and what "Aceptar" stores.
                        const bool vaciada = fila == Fila::Editada && accion.vacia;
                        if (fila == Fila::Editada) {
                            EXPECT_EQ(nuevas.size(), propias) << ::testing::PrintToString(nuevas);
                            EXPECT_EQ(columna(e).contains(valor), !vaciada) << columna(e).join(", ").toStdString();
                        } else {
                            const bool rechazada = accion.sale && e.rechazaVacia;
                            EXPECT_EQ(nuevas.size(), propias + (rechazada ? 1 : 0)) << ::testing::PrintToString(nuevas);
                            if (rechazada) {
                                // Refused: back on the row, in its grid, on its tab, the row current and
                                // the only one selected.
                                EXPECT_TRUE(e.editando());
                                EXPECT_TRUE(e.vista->isVisible());
                                EXPECT_EQ(e.vista->currentIndex().row(), filaNueva);
                                std::set<int> seleccionadas;
                                for (const QModelIndex& i : e.vista->selectionModel()->selectedIndexes())
                                    seleccionadas.insert(i.row());
                                EXPECT_EQ(seleccionadas, std::set<int>{filaNueva});
                            }
                        }
                        pestanasEnPaso(e);
                        const size_t antesDeCerrar = cajas.texts().size();
                        if (cierre == Cierre::Cancelar) {
                            QTest::mouseClick(e.cancelar, Qt::LeftButton);
                            listo();
                            EXPECT_FALSE(e.ventana->isVisible());
                            EXPECT_EQ(cajas.texts().size(), antesDeCerrar);
                            EXPECT_EQ(guardadas(e.guardadas), antes);
                            return;
                        }
                        QTest::mouseClick(e.aceptar, Qt::LeftButton);
                        listo();
                        const auto tras = cajas.texts();
                        const std::vector<std::string> alAceptar(tras.begin() + static_cast<long>(antesDeCerrar), tras.end());
                        if (fila == Fila::Editada) {
                            EXPECT_EQ(alAceptar, std::vector<std::string>{e.alAceptar});
                            EXPECT_EQ(e.ventana->isVisible(), !e.cierra);
                            EXPECT_EQ(guardadas(e.guardadas), antes + (e.guarda && !vaciada ? 1 : 0));
                        } else {
                            EXPECT_LE(alAceptar.size(), 1u) << ::testing::PrintToString(alAceptar);
                            EXPECT_EQ(guardadas(e.guardadas), antes);
                        }
                        if (e.ventana->isVisible()) {
                            QTest::mouseClick(e.cancelar, Qt::LeftButton);
                            listo();
                            EXPECT_FALSE(e.ventana->isVisible());
                        }
                    });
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

// The row of the variant editor's detail grid whose attribute value is `valor`.
int filaDeValor(const QTableView& detalle, const QString& valor) {
    for (int f = 0; f < detalle.model()->rowCount(); ++f)
        if (detalle.model()->index(f, 0).data().toString() == valor) return f;
    return -1;
}

// The detail grid keeps to one row at a time. Row "Rojo" is given an article the store's general list
// already holds and refused (one box); then the user clicks row "Azul"'s name, types and presses F4:
// at most the one box of the refused move, never one over another, and the typed text is not lost: the
// search opens with it, on the row the user is on, which is "Rojo" (or "Azul" had the move gone
// through).
TEST_F(RejillasAlSalir, TheVariantDetailKeepsItsRefusedRowAndF4FromAnotherShowsOneBoxAtMost) {
    sembrar([&](db::Transaction& tr) {
        const int64_t pila = testkit::seed::article(tr, {.key = "PIL-1", .name = "Pila"});
        db::ejecuta(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                        "TIENDA_LINEA_ID) VALUES (:I, :A, :T)",
                    {{"I", testkit::seed::newId(tr)}, {"A", pila}, {"T", static_cast<int64_t>(tienda)}});
    });
    editorVariante("dbgDetVariantes", [&](Escena& e) {
        const int rojo = filaDeValor(*e.vista, QStringLiteral("Rojo"));
        const int azul = filaDeValor(*e.vista, QStringLiteral("Azul"));
        ASSERT_GE(rojo, 0);
        ASSERT_GE(azul, 0);
        const int nombre = e.columna + 1;
        auto* linea = test::abreEditor<QLineEdit>(*e.vista, rojo, e.columna);
        ASSERT_NE(linea, nullptr);
        QTest::keyClicks(linea, QStringLiteral("PIL-1"));
        QTest::keyClick(linea, Qt::Key_Tab);
        listo();
        ASSERT_EQ(cajas.texts(),
                  std::vector<std::string>{"El artículo ya se encuentra registrado en la configuración general. "});
        ASSERT_TRUE(e.editando());

        QTest::mouseClick(e.vista->viewport(), Qt::LeftButton, {},
                          e.vista->visualRect(e.vista->model()->index(azul, nombre)).center());
        listo();
        test::tomaElFoco(*e.ventana);  // the box has gone: the window is the active one again
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        for (const QChar letra : QStringLiteral("Pil")) QTest::keyClicks(QApplication::focusWidget(), QString(letra));
        int filaBuscada = -1;
        QString buscado;
        const auto busqueda = test::cuandoAbra("TfmBuscArtNom", [&](QWidget& w) {
            filaBuscada = e.vista->currentIndex().row();
            buscado = test::control<QLineEdit>(w, "eClave")->text();
            test::tomaElFoco(w);
            QTest::mouseClick(test::control(w, "bttnCancelar"), Qt::LeftButton);
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        listo();
        EXPECT_LE(cajas.texts().size(), 2u) << ::testing::PrintToString(cajas.texts());
        EXPECT_EQ(cajas.encima, 0) << cajas.encimaDe;
        EXPECT_EQ(buscado, QStringLiteral("Pil"));
        if (filaBuscada != azul) EXPECT_EQ(filaBuscada, rojo);
    });
}

// Values typed into the value grid and Enter, then a click into a detail cell: leaving the value grid
// rebuilds the matrix, and the detail cell clicked is still the current one, so what is typed next
// goes there.
TEST_F(RejillasAlSalir, AfterEnteringAValueTheClickedDetailCellTakesWhatIsTypedNext) {
    editorVariante("dbgValores", [&](Escena& e) {
        for (const QChar letra : QStringLiteral("Verde")) QTest::keyClicks(QApplication::focusWidget(), QString(letra));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        listo();
        auto* detalle = e.ventana->findChild<QTableView*>(QStringLiteral("dbgDetVariantes"));
        ASSERT_NE(detalle, nullptr);
        const int azul = filaDeValor(*detalle, QStringLiteral("Azul"));
        ASSERT_GE(azul, 0);
        const int clave = detalle->model()->columnCount() - 2;  // "Clave (Artículo)"
        QTest::mouseClick(detalle->viewport(), Qt::LeftButton, {},
                          detalle->visualRect(detalle->model()->index(azul, clave)).center());
        listo();
        for (const QChar letra : QStringLiteral("TOR")) QTest::keyClicks(QApplication::focusWidget(), QString(letra));
        EXPECT_TRUE(cajas.texts().empty()) << ::testing::PrintToString(cajas.texts());
        // The matrix took the new value.
        EXPECT_GE(filaDeValor(*detalle, QStringLiteral("Verde")), 0);
        const QModelIndex actual = detalle->currentIndex();
        EXPECT_EQ(detalle->model()->index(actual.row(), 0).data().toString(), QStringLiteral("Azul"));
        EXPECT_EQ(actual.column(), clave);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(detalle->isAncestorOf(editor));
        EXPECT_EQ(editor->text(), QStringLiteral("TOR"));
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
