// The article search from each window that opens it, offscreen: a text of any length runs (a key or a
// name of its column's full length finds its article); and every handler that reads the database
// while the connection is lost shows the error in a box and keeps its window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <functional>

#include "configurator/app/articles_dialog.h"
#include "configurator/app/key_roles_dialog.h"
#include "configurator/app/search_dialog.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"

namespace sorvex::configurator::app {
namespace {

using articles::BusquedaArticulo;

const std::string kClave = "ABCDEFGHIJ0123456789";                 // CLAVE_ARTICULO's 20 characters
const std::string kNombre = std::string(188, 'n') + " Tornillo X";  // NOMBRE's 200 characters

QString q(const std::string& s) { return QString::fromStdString(s); }

class LlamadoresBusqueda : public test::ConAplicacion, public articles::test::ArticulosDbTest {
protected:
    int tienda = 0;
    int64_t encabezado = 0;

    void SetUp() override {
        sembrar([&](db::Transaction& tr) {
            testkit::seed::article(tr, {.key = kClave, .name = kNombre});
            tienda = cuentaEn(tr, "L", "G");
            // An Amazon variant of the account with one detail row, for the variant editor.
            encabezado = testkit::seed::newId(tr);
            db::ejecuta(tr, "INSERT INTO ZELTAR_VARIANTES_AM_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (:E, 'Am', :T)",
                        {{"E", encabezado}, {"T", static_cast<int64_t>(tienda)}});
            db::ejecuta(tr, "INSERT INTO ZELTAR_VARIANTES_AM_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ATRIBUTOS) "
                            "VALUES (:D, :E, 'Rojo')",
                        {{"D", testkit::seed::newId(tr)}, {"E", encabezado}});
        });
    }

    // What the search dialog listed, then the text its caller took after "Aceptar"; and how many boxes
    // had been shown when the handler returned (TForm2's new row left without an article shows its own
    // refusal, and closing the window may too).
    struct Resultado {
        int filas = -1;
        std::string elegido;
        size_t cajas = 0;
    };
    // Reads the search dialog the next call opens, then answers it with `boton`.
    static void contesta(Resultado& r, const char* boton = "bttnAceptar") {
        test::alAbrirse([&r, boton](QWidget& busqueda) {
            r.filas = test::control<QTableWidget>(busqueda, "dbgBusc")->rowCount();
            QTest::mouseClick(test::control(busqueda, boton), Qt::LeftButton);
        });
    }

    // TForm2: F4 in the editor of an article cell (column 0 the key, 1 the name).
    Resultado porArticulos(db::Connection& c, const std::string& texto, bool porClave, const char* boton = "bttnAceptar",
                           const std::function<void()>& antes = {}) {
        articles::SeleccionArticulos modelo(c, ui);
        DialogoArticulos dlg(modelo, ui);
        dlg.inicia("L", tienda);
        dlg.show();
        dlg.pestanas()->setCurrentIndex(static_cast<int>(articles::Rejilla::Articulos));
        RejillaConjunto& rejilla = *dlg.rejilla(articles::Rejilla::Articulos);
        QTest::keyClick(&rejilla, Qt::Key_Insert);
        auto* editor = test::abreEditor(rejilla, 0, porClave ? 0 : 1);
        EXPECT_NE(editor, nullptr);
        if (!editor) return {};
        editor->setText(q(texto));
        if (antes) antes();
        Resultado r;
        contesta(r, boton);
        QTest::keyClick(editor, Qt::Key_F4);
        r.cajas = ui.boxes().size();
        // The choice is resolved into the row at once (the editor was closed before the search).
        r.elegido = modelo.articulos.filaActual().texto(porClave ? "CLAVE_ARTICULO" : "NOMBRE");
        EXPECT_TRUE(dlg.isVisible());
        return r;
    }

    // The search dialog itself: the text typed, then "Buscar" clicked or Enter on it.
    Resultado porDialogo(db::Connection& c, const std::string& texto, bool porClave, bool enter,
                         const std::function<void()>& antes = {}) {
        db::Transaction tr(c);
        tr.start();
        const BusquedaArticulo::Por por = porClave ? BusquedaArticulo::Por::Clave : BusquedaArticulo::Por::Nombre;
        BusquedaArticulo modelo(por);
        DialogoBusqueda dlg(modelo, por, tr, ui);
        dlg.show();
        test::control<QLineEdit>(dlg, "eClave")->setText(q(texto));
        if (antes) antes();
        QPushButton* buscar = test::control(dlg, "bttnBuscar");
        if (enter)
            QTest::keyClick(buscar, Qt::Key_Return);
        else
            QTest::mouseClick(buscar, Qt::LeftButton);
        Resultado r{test::control<QTableWidget>(dlg, "dbgBusc")->rowCount(), {}, ui.boxes().size()};
        EXPECT_TRUE(dlg.isVisible());
        QTest::mouseClick(test::control(dlg, "bttnAceptar"), Qt::LeftButton);
        r.elegido = modelo.resultado();
        return r;
    }

    // The Amazon variant editor: F4 in the detail row's key or name cell holding the text, or, `tecleado`,
    // with the text typed into the cell's editor.
    Resultado porVariante(db::Connection& c, const std::string& texto, bool porClave,
                          const char* boton = "bttnAceptar", const std::function<void()>& antes = {},
                          bool tecleado = false) {
        variants::EditorVariante ed(variants::descriptorEditor(variants::TipoEditor::Amazon), c, ui);
        ed.TiendaLineaId = tienda;
        ed.VarianteEncId = encabezado;
        VentanaEditorVariante v(ed);
        v.muestra();
        v.show();
        const char* campo = porClave ? "CLAVE_ARTICULO" : "ARTICULO";
        auto* rejilla = v.findChild<QTableView*>(QStringLiteral("dbgDetVariantes"));
        QWidget* destino = rejilla;
        if (tecleado) {
            auto* editor = test::abreEditor(*rejilla, 0, porClave ? 1 : 2);
            EXPECT_NE(editor, nullptr);
            if (!editor) return {};
            editor->setText(q(texto));
            destino = editor;
        } else {
            ed.detalle.pon(campo, texto);
            rejilla->setCurrentIndex(rejilla->model()->index(0, porClave ? 1 : 2));
        }
        if (antes) antes();
        Resultado r;
        contesta(r, boton);
        QTest::keyClick(destino, Qt::Key_F4);
        r.cajas = ui.boxes().size();
        r.elegido = ed.detalle.filaActual().texto(campo);
        EXPECT_TRUE(v.isVisible());
        return r;
    }

    // The texts of the error boxes among boxes [desde, hasta).
    std::vector<std::string> errores(size_t desde, size_t hasta) const {
        std::vector<std::string> out;
        for (size_t i = desde; i < hasta && i < ui.boxes().size(); ++i)
            if (ui.boxes()[i].kind == testkit::FakeUi::Kind::Error) out.push_back(ui.boxes()[i].text);
        return out;
    }
};

// Before, the pattern was described as the column: a full key plus its "%" did not fit and the
// exception left the window's handler.
TEST_F(LlamadoresBusqueda, ATextOfAnyLengthRunsFromEveryCallerAndAFullLengthKeyOrNameFindsItsArticle) {
    using Llamada = std::function<Resultado(const std::string&, bool)>;
    const struct {
        const char* llamador;
        Llamada busca;
    } llamadores[] = {
        {"TForm2 F4", [&](const std::string& t, bool k) { return porArticulos(*con, t, k); }},
        {"Buscar", [&](const std::string& t, bool k) { return porDialogo(*con, t, k, false); }},
        {"Enter", [&](const std::string& t, bool k) { return porDialogo(*con, t, k, true); }},
        {"variante F4", [&](const std::string& t, bool k) { return porVariante(*con, t, k); }},
        {"variante F4 tecleada",
         [&](const std::string& t, bool k) { return porVariante(*con, t, k, "bttnAceptar", {}, true); }},
    };
    const struct {
        const char* caso;
        std::string texto;
        bool porClave;
        int filas;
        std::string elegido;
    } casos[] = {
        {"clave de 20", kClave, true, 1, kClave},
        {"texto de 21", kClave + "X", true, 0, ""},
        {"nombre de 200", kNombre, false, 1, kNombre},
        {"nombre de 250", std::string(250, 'n'), false, 0, ""},
    };
    for (const auto& l : llamadores)
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(l.llamador) + ": " + c.caso);
            const size_t cajas = ui.boxes().size();
            Resultado r;
            EXPECT_NO_THROW(r = l.busca(c.texto, c.porClave));
            EXPECT_EQ(r.filas, c.filas);
            EXPECT_EQ(r.elegido, c.elegido);
            EXPECT_EQ(errores(cajas, r.cajas), std::vector<std::string>{});
        }
}

// Each handler that reads the database, with the connection lost under it: the error's text in an
// error box (nothing leaves the handler), and its window still open.
TEST_F(LlamadoresBusqueda, ALostConnectionInAHandlerGivesItsErrorBoxAndTheWindowStays) {
    int ml = 0;
    sembrar([&](db::Transaction& tr) { ml = cuentaEn(tr, "M", "T"); });  // its list: the one article
    const struct {
        const char* manejador;
        // Gives the number of boxes shown when the handler returned.
        std::function<size_t(db::Connection&)> corre;
    } manejadores[] = {
        {"TForm2 F4",
         [&](db::Connection& c) { return porArticulos(c, kClave, true, "bttnCancelar", [&] { pierde(c); }).cajas; }},
        {"Buscar", [&](db::Connection& c) { return porDialogo(c, kClave, true, false, [&] { pierde(c); }).cajas; }},
        {"Enter", [&](db::Connection& c) { return porDialogo(c, kClave, true, true, [&] { pierde(c); }).cajas; }},
        {"variante F4",
         [&](db::Connection& c) { return porVariante(c, kClave, true, "bttnCancelar", [&] { pierde(c); }).cajas; }},
        {"descripcionCategoria",
         [&](db::Connection& c) {
             articles::SeleccionArticulos modelo(c, ui);
             DialogoArticulos dlg(modelo, ui);
             int abiertas = 0;
             dlg.acciones.descripcion = [&](const std::string&) { ++abiertas; };
             dlg.inicia("M", ml);
             dlg.show();
             EXPECT_EQ(dlg.lista()->model()->rowCount(), 1);
             pierde(c);
             emit dlg.lista()->clicked(dlg.lista()->model()->index(0, 3));  // the "..." cell
             EXPECT_EQ(abiertas, 0);
             EXPECT_TRUE(dlg.isVisible());
             return ui.boxes().size();
         }},
        {"CambiaTienda",
         [&](db::Connection& c) {
             articles::ClaveOrdaxisTienda modelo(c, ui, net::HttpClient{});
             DialogoClaveOrdaxisTienda dlg(modelo);
             dlg.inicia("M");
             dlg.show();
             pierde(c);
             emit dlg.tiendas()->activated(0);
             EXPECT_TRUE(dlg.isVisible());
             return ui.boxes().size();
         }},
    };
    for (const auto& m : manejadores) {
        SCOPED_TRACE(m.manejador);
        auto perdida = database.connect();
        const size_t cajas = ui.boxes().size();
        size_t despues = 0;
        EXPECT_NO_THROW(despues = m.corre(*perdida));
        // TForm2's F4 also reads when its cell's editor loses the focus: each read gives its own box.
        const std::vector<std::string> e = errores(cajas, despues);
        ASSERT_FALSE(e.empty());
        for (const std::string& texto : e) EXPECT_NE(texto.find("Connection lost"), std::string::npos) << texto;
    }
}

}  // namespace
}  // namespace sorvex::configurator::app
