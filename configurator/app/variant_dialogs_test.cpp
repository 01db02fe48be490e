// The variant windows, offscreen: each editor's caption and columns, F4 in the key cell, and the
// notice and log dialogs.
#include "configurator/app/variant_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <stdexcept>

#include "configurator/app/connection_watch.h"
#include "configurator/app/window_test_support.h"
#include "configurator/variants/variants_test_support.h"

namespace sorvex::configurator::app {
namespace {

// The fixture makes the shared application only if none exists yet, then sets up the variant
// database support.
class VentanasVariantes : public test::ConAplicacion, public variants::test::VariantesDb {};

// The display text of each column header, in order.
std::vector<std::string> titulos(QTableView* v) {
    std::vector<std::string> out;
    for (int i = 0; i < v->model()->columnCount(); ++i)
        out.push_back(v->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    return out;
}

TEST_F(VentanasVariantes, CadaEditorAbreConSuTituloYColumnas) {
    using variants::TipoEditor;
    struct Caso {
        TipoEditor tipo;
        const char* titulo;
        std::vector<std::string> columnas;
    };
    for (const Caso& c : {Caso{TipoEditor::Shopify, "Variantes", {"Clave (Artículo)", "Nombre"}},
                          Caso{TipoEditor::WooCommerce, "Variante", {"Clave (Artículo)", "Nombre"}},
                          Caso{TipoEditor::Portal, "Variantes", {"Clave (Artículo)", "Nombre"}},
                          Caso{TipoEditor::MercadoLibre, "Variantes", {"Atributos", "Clave ", "Nombre"}},
                          Caso{TipoEditor::PrestaShop, "Variante PrestaShop", {"Atributos", "Clave ", "Nombre"}},
                          Caso{TipoEditor::Amazon, "Variantes", {"Atributos", "Clave ", "Nombre"}}}) {
        // The three editors with attribute grids show "Atributos" as their first detail column.
        variants::EditorVariante ed(variants::descriptorEditor(c.tipo), con(), ui);
        ed.TiendaLineaId = cuenta();
        VentanaEditorVariante v(ed);
        v.muestra();
        EXPECT_EQ(v.windowTitle().toStdString(), c.titulo);
        EXPECT_EQ(titulos(v.findChild<QTableView*>(QStringLiteral("dbgDetVariantes"))), c.columnas);
        // The attribute grid exists exactly when the descriptor is complete.
        EXPECT_EQ(v.findChild<QTableView*>(QStringLiteral("dbgAtributos")) != nullptr, ed.descriptor().completo);
        // Rejecting goes through `done`, so the model's `Cierra` runs and the model reports it is
        // closed.
        v.reject();
        EXPECT_TRUE(ed.cerrado());
    }
}

TEST_F(VentanasVariantes, F4EnLaClaveAbreLaBusquedaPorClave) {
    const int64_t tienda = cuenta();
    const int64_t enc = nuevoId();
    // One Amazon header with one detail row whose key is "AB".
    sembrar([&](db::Transaction& tr) {
        filaEn(tr, "ZELTAR_VARIANTES_AM_ENC", {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", unico("Am")}, {"TIENDA_ID", tienda}});
        filaEn(tr, "ZELTAR_VARIANTES_AM_DET", {{"VARIANTE_DET_ID", variants::test::seed::newId(tr)}, {"VARIANTE_ENC_ID", enc},
                                               {"ATRIBUTOS", std::string("Rojo")}, {"CLAVE_ARTICULO", std::string("AB")}});
    });
    variants::EditorVariante ed(variants::descriptorEditor(variants::TipoEditor::Amazon), con(), ui);
    ed.TiendaLineaId = tienda;
    ed.VarianteEncId = enc;
    VentanaEditorVariante v(ed);
    v.muestra();
    std::vector<std::string> buscados;
    // This replaces the hook the window set in its constructor: the search records its text and
    // returns an empty choice.
    ed.buscaClave = [&](const std::string& texto) {
        buscados.push_back(texto);
        return std::string();
    };
    auto* rejilla = v.findChild<QTableView*>(QStringLiteral("dbgDetVariantes"));
    // Column 1 of the Amazon detail grid is the key column ("Clave ").
    rejilla->setCurrentIndex(rejilla->model()->index(0, 1));
    QTest::keyClick(rejilla, Qt::Key_F4);
    // Exactly one look-up, by key, with the cell's own text.
    EXPECT_EQ(buscados, (std::vector<std::string>{"AB"}));
    v.reject();
}

// A window whose closing fails for a reason other than a lost connection (here a plain error): the
// error is said once, in its own words, in a box that is a real modal window, and the window closes
// all the same, by "Cancelar" or by the title bar.
TEST_F(VentanasVariantes, AClosingThatFailsSaysItOnceAndTheWindowStillCloses) {
    // A dialog whose every close attempt throws, with `alCerrar` wrapped around it exactly as the
    // real windows do it.
    class Ventana : public QDialog {
    public:
        explicit Ventana(ui::UiServices& ui) : ui_(ui) {}

    protected:
        void done(int resultado) override {
            alCerrar(ui_, [] { throw std::runtime_error("No se pudo deshacer la transacción."); });
            QDialog::done(resultado);
        }

    private:
        ui::UiServices& ui_;
    };
    // Records the text of each modal box it is asked to show.
    test::CajasModales cajas;
    for (const bool barra : {false, true}) {
        SCOPED_TRACE(barra ? "la barra de título" : "Cancelar");
        Ventana v(cajas);
        v.show();
        QApplication::setActiveWindow(&v);
        // Counting from the boxes already recorded keeps each round's check to that round.
        const size_t antes = cajas.texts().size();
        if (barra)
            v.close();
        else
            v.reject();
        // Lets any posted close or box events run before the checks.
        QCoreApplication::processEvents();
        EXPECT_FALSE(v.isVisible());
        const auto todas = cajas.texts();
        EXPECT_EQ(std::vector<std::string>(todas.begin() + static_cast<long>(antes), todas.end()),
                  std::vector<std::string>{"No se pudo deshacer la transacción."});
    }
}

TEST_F(VentanasVariantes, AvisosYLog) {
    DialogoAviso ayuda(variants::avisoAyuda(), "TfmAyuda");
    EXPECT_EQ(ayuda.windowTitle(), QStringLiteral("Ayuda"));
    EXPECT_TRUE(ayuda.findChild<QLabel*>(QStringLiteral("Label1"))->text().contains(
        QStringLiteral("\"Shopify\" \"MercadoLibre\" \"Woocommerce\". ")));
    DialogoAviso eventual(variants::avisoClienteEventual(), "TfmMnsjClienteEv");
    EXPECT_EQ(eventual.windowTitle(), QStringLiteral("Información "));
    // The title bar's close does what "Ok" does: the dialog just closes.
    eventual.show();
    eventual.close();
    EXPECT_FALSE(eventual.isVisible());

    variants::LogVinculacion log;
    log.agrega("uno");
    log.agrega("dos");
    // Built twice from the same log, the dialog shows the same lines each time, because it only
    // reads the log.
    for (int vez = 0; vez < 2; ++vez) {
        DialogoLog d(log);
        EXPECT_EQ(d.findChild<QPlainTextEdit*>(QStringLiteral("mLog"))->toPlainText(), QStringLiteral("uno\ndos"));
    }
}

}  // namespace
}  // namespace sorvex::configurator::app
