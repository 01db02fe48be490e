// What the windows' labels show, offscreen: a mnemonic has its buddy (no literal "&"), and every
// character is one the label's font has (no missing-glyph box).
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include <filesystem>
#include <memory>

#include "configurator/app/portal_dialog.h"
#include "configurator/app/search_dialog.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"

namespace sorvex::configurator::app {
namespace {

using articles::BusquedaArticulo;

// The application the dialogs need, combined with the article database, its connection and a
// FakeUi that records boxes.
class TextosDeVentanas : public test::ConAplicacion, public articles::test::ArticulosDbTest {};

// For each label, a text containing '&' must have a buddy so the ampersand is read as a mnemonic.
// Each non-space character, taken as a UCS-4 code point so a character outside the BMP counts
// once, must be in the label's font; a failure prints it as U+hex.
void revisaRotulos(QWidget& ventana) {
    for (const QLabel* rotulo : ventana.findChildren<QLabel*>()) {
        const QString texto = rotulo->text();
        SCOPED_TRACE(texto.toStdString());
        if (texto.contains(QLatin1Char('&'))) EXPECT_NE(rotulo->buddy(), nullptr);
        const QFontMetrics metricas(rotulo->font());
        for (const char32_t c : texto.toUcs4()) {
            if (!QChar::isSpace(c)) {
                EXPECT_TRUE(metricas.inFontUcs4(c)) << "U+" << std::hex << static_cast<uint32_t>(c);
            }
        }
    }
}

TEST_F(TextosDeVentanas, NingunRotuloMuestraUnAmpersandNiUnCaracterQueSuFuenteNoTenga) {
    db::Transaction tr(*con);
    tr.start();
    articles::SelectorImportacion selector(ui);
    articles::LogImportacion log(ui, std::filesystem::temp_directory_path());
    // Both search modes are shown and checked. Then both portal modes are shown and checked; the
    // portal models share one selector and one log.
    for (const auto por : {BusquedaArticulo::Por::Clave, BusquedaArticulo::Por::Nombre}) {
        SCOPED_TRACE(por == BusquedaArticulo::Por::Clave ? "búsqueda por clave" : "búsqueda por nombre");
        BusquedaArticulo modelo(por);
        DialogoBusqueda dlg(modelo, por, tr, ui);
        dlg.show();
        revisaRotulos(dlg);
    }
    for (const auto portal : {articles::Portal::Cliente, articles::Portal::General}) {
        SCOPED_TRACE(portal == articles::Portal::Cliente ? "portal del cliente" : "lista general del portal");
        articles::SeleccionPortal modelo(*con, ui, portal, selector, log);
        // Both ids are set before inicia fills the dialog from the model.
        modelo.ClienteId = 801;
        modelo.PGeneralId = 901;
        DialogoPortal dlg(modelo, ui);
        dlg.inicia();
        dlg.show();
        revisaRotulos(dlg);
    }
    // No box came up while any of the four dialogs was built, filled or shown.
    EXPECT_TRUE(ui.boxes().empty());
}

}  // namespace
}  // namespace sorvex::configurator::app
