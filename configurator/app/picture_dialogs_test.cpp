// The windows the article list opens, offscreen: wiring of their grids and buttons (the rules are the
// models').
#include "configurator/app/picture_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "configurator/app/editable_grid.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"

namespace sorvex::configurator::app {
namespace {

using test::alAbrirse;
using test::control;
using test::eligeEnLista;
using test::escribe;
namespace seed = testkit::seed;

// Joins the offscreen application fixture with the seeded article database; `sesion` runs on the
// fixture's connection and its recording `ui`.
class VentanasLista : public test::ConAplicacion, public articles::test::ArticulosDbTest {
protected:
    SesionEmpresa sesion{con.get(), ui};

    // Each count runs in its own transaction, so it sees only what the window committed; the
    // scalar text is parsed with `stoll`.
    int64_t cuantos(const std::string& sql) {
        db::Transaction tr(*con);
        tr.start();
        return std::stoll(escalar(tr, sql));
    }
};

// Only "G" is expected to be an account whose view keeps local files, and the title is built from
// the article's name whichever account is used.
TEST_F(VentanasLista, MagentoGetsTheLocalFileWindowEveryOtherStoreTheAddressWindow) {
    int64_t articulo = 0;
    sembrar([&](db::Transaction& tr) { articulo = seed::article(tr, {.key = "A1", .name = "Taza"}); });
    for (const char* tienda : {"G", "M", "S2"}) {
        SCOPED_TRACE(tienda);
        const bool magento = std::string(tienda) == "G";
        QString nombre, columna, titulo;
        // The hook reads the window as it opens and rejects it, so `exec` inside `abreImagenes`
        // returns.
        alAbrirse([&](QWidget& dlg) {
            nombre = dlg.objectName();
            titulo = dlg.windowTitle();
            auto* rejilla = dlg.findChild<RejillaConjunto*>();
            columna = rejilla->model()->headerData(0, Qt::Horizontal).toString();
            static_cast<QDialog&>(dlg).reject();
        });
        abreImagenes(sesion, {tienda, cuenta(tienda), articulo, "Taza"}, nullptr);
        EXPECT_EQ(nombre, magento ? QStringLiteral("TfmImgMagento") : QStringLiteral("TForm4"));
        EXPECT_EQ(columna, magento ? QStringLiteral("Ruta") : QStringLiteral("URL"));
        EXPECT_EQ(titulo, QStringLiteral("Imágenes del artículo Taza"));
    }
}

TEST_F(VentanasLista, PictureRowsAreAddedInTheGridARefusedOneKeepsTheWindowOpenAndAceptarCommits) {
    int64_t articulo = 0;
    sembrar([&](db::Transaction& tr) { articulo = seed::article(tr, {.key = "A1", .name = "Taza"}); });
    const int t = cuenta("M");
    articles::ImagenesArticulo modelo(*con, ui, false);
    DialogoImagenes dlg(modelo, false, ui);
    dlg.inicia({"M", t, articulo, "Taza"});
    dlg.show();
    RejillaConjunto& rejilla = *dlg.rejilla();
    QTest::keyClick(&rejilla, Qt::Key_Insert);
    ASSERT_EQ(rejilla.model()->rowCount(), 1);
    // With an empty URL on the new row, "Aceptar" is refused with one message; the window stays
    // open and the set is still being edited.
    QTest::mouseClick(control(dlg, "Button8"), Qt::LeftButton);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Ingrese una URL antes de continuar."});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(modelo.imagenes.editando());

    escribe(rejilla, QStringLiteral("https://fotos.example/taza.jpg"));
    QTest::keyClick(&rejilla, Qt::Key_Down);  // a second row, then Escape drops it
    ASSERT_EQ(rejilla.model()->rowCount(), 2);
    QTest::keyClick(&rejilla, Qt::Key_Escape);
    EXPECT_EQ(rejilla.model()->rowCount(), 1);
    QTest::mouseClick(control(dlg, "Button8"), Qt::LeftButton);
    // A commit stamps the last-change time, which the query checks alongside the address.
    EXPECT_EQ(ui.texts().back(), "La información se guardo correctamente.");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS WHERE IMAGEN = 'https://fotos.example/taza.jpg' "
                      "AND FECHA_HORA_ULT_MODIF IS NOT NULL"),
              1);

    // Ctrl+Delete asks first; "Cancelar" keeps what this showing deleted out of the database.
    dlg.inicia({"M", t, articulo, "Taza"});
    dlg.show();
    // The next confirmation is answered yes, so Ctrl+Delete removes the only row.
    ui.answerNext(true);
    QTest::keyClick(&rejilla, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(rejilla.model()->rowCount(), 0);
    QTest::mouseClick(control(dlg, "Button9"), Qt::LeftButton);
    // "Cancelar" rolled back the delete, so the row committed above is still there.
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS"), 1);
}

// The address windows of a store and of a Shopify variant: an address longer than the column gets one
// box that names the column and its length; the other new addresses of that save stay and are saved.
TEST_F(VentanasLista, AnAddressLongerThanItsColumnIsNamedInItsBoxAndTheOtherNewOnesAreKept) {
    int64_t articulo = 0;
    sembrar([&](db::Transaction& tr) { articulo = seed::article(tr, {.key = "A1", .name = "Taza"}); });
    // A Shopify variant's window is this one with the variant row's id for the article's.
    for (const char* tienda : {"M", "S"}) {
        SCOPED_TRACE(tienda);
        const int t = cuenta(tienda);
        articles::ImagenesArticulo modelo(*con, ui, false);
        DialogoImagenes dlg(modelo, false, ui);
        dlg.inicia({tienda, t, articulo, "Taza"});
        dlg.show();
        RejillaConjunto& rejilla = *dlg.rejilla();
        QTest::keyClick(&rejilla, Qt::Key_Insert);
        escribe(rejilla, QStringLiteral("https://fotos.example/1.jpg"));
        QTest::keyClick(&rejilla, Qt::Key_Down);
        // The closed editor goes first, so the next text lands in the new row's own.
        const auto sinEditorViejo = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
        sinEditorViejo();
        // The prefix is 22 characters and the tail adds 230 more, giving the 252 of the expected
        // message against a 200-character column.
        escribe(rejilla, QStringLiteral("https://fotos.example/") + QString(230, QLatin1Char('x')));
        // Boxes are counted from here, so only those raised by this click are checked.
        const size_t antes = ui.boxes().size();
        QTest::mouseClick(control(dlg, "Button8"), Qt::LeftButton);
        // The save's box names the column; so does the grid's own, when leaving it for the button
        // posted the row first (how often a row is checked per click is the grid's rule).
        const std::string largo = "El campo \"URL\" admite hasta 200 caracteres; el texto escrito tiene 252.";
        ASSERT_GT(ui.boxes().size(), antes);
        for (size_t i = antes; i < ui.boxes().size(); ++i)
            EXPECT_NE(ui.texts()[i].find(largo), std::string::npos) << ui.texts()[i];
        // The last box is the save's error, with its heading and the length message joined by
        // "\r".
        EXPECT_EQ(ui.texts().back(), "Error al guardar datos.\r" + largo);
        EXPECT_TRUE(dlg.isVisible());
        sinEditorViejo();
        // The long address is overwritten in the same row, so this save stores 1.jpg and 2.jpg,
        // which makes two rows for the account.
        escribe(rejilla, QStringLiteral("https://fotos.example/2.jpg"));
        QTest::mouseClick(control(dlg, "Button8"), Qt::LeftButton);
        EXPECT_EQ(ui.texts().back(), "La información se guardo correctamente.");
        EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = " + std::to_string(t)),
                  2);
    }
}

TEST_F(VentanasLista, AKeyIsPickedFromTheArticlesKeysAndSalirStoresNothing) {
    int64_t articulo = 0;
    sembrar([&](db::Transaction& tr) {
        articulo = seed::article(tr, {.key = "A1", .name = "Taza"});
        seed::articleKey(tr, articulo, "A1-ROJA");
    });
    const int t = cuenta("M2");
    articles::ClavesArticulo modelo(*con, ui);
    // One model serves both showings: "Salir" first must store nothing, then "Guardar y Salir"
    // must store one row.
    for (bool guarda : {false, true}) {
        SCOPED_TRACE(guarda ? "Guardar y Salir" : "Salir");
        DialogoClaves dlg(modelo, ui);
        dlg.inicia({"M2", t, articulo, "Taza"});
        dlg.show();
        EXPECT_EQ(control<QLineEdit>(dlg, "eArticulo")->text(), QStringLiteral("Taza"));
        QTest::keyClick(dlg.rejilla(), Qt::Key_Insert);
        eligeEnLista(*dlg.rejilla(), 0, 1);  // the keys in order: A1, A1-ROJA
        QTest::mouseClick(control(dlg, guarda ? "btnGuardarSalir" : "btnSalir"), Qt::LeftButton);
        // No price was chosen, so the stored key row has no price list.
        EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_ARTICULOS_CLAVES_DET WHERE CLAVE_ARTICULO = 'A1-ROJA' "
                          "AND PRECIO_EMPRESA_ID IS NULL"),
                  guarda ? 1 : 0);
    }
}

TEST_F(VentanasLista, CopyingFromTheSameAccountIsRefusedAndTheWindowStaysOpen) {
    const int t = cuenta("M");
    articles::LogImportacion log(ui, ".");
    articles::CopiaImagenes modelo(*con, ui, log);
    DialogoCopiaImagenes dlg(modelo);
    dlg.inicia("M", t);
    dlg.show();
    auto* lista = control<QComboBox>(dlg, "dbcMarketplace");
    // The list starts on its first entry on every showing.
    EXPECT_EQ(lista->currentText(), QStringLiteral("Linio"));
    // Index 1 is the account's own marketplace, which the copy refuses with one message while the
    // window stays open.
    lista->setCurrentIndex(1);
    QTest::mouseClick(control(dlg, "Button8"), Qt::LeftButton);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"La tienda seleccionada debe ser diferente a Mercado libre."});
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(VentanasLista, TheDescriptionWindowShowsTheTextItIsGiven) {
    // An empty text must also come back unchanged, as an empty memo.
    for (const char* texto : {"Tazas y vasos", ""}) {
        DialogoDescripcion dlg(texto);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Descripción:"));
        EXPECT_EQ(control<QPlainTextEdit>(dlg, "txtMemo")->toPlainText().toStdString(), texto);
    }
}

}  // namespace
}  // namespace sorvex::configurator::app
