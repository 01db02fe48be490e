// What the windows' labels show, offscreen: a mnemonic has its buddy (no literal "&"), and every
// character is one the label's font has (no missing-glyph box).
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include <filesystem>
#include <functional>
#include <memory>

#include "configurator/app/portal_dialog.h"
#include "configurator/app/search_dialog.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"

namespace sorvex::configurator::app {
namespace {

using articles::BusquedaArticulo;

class TextosDeVentanas : public test::ConAplicacion, public articles::test::ArticulosDbTest {};

void revisaRotulos(QWidget& ventana) {
    for (const QLabel* rotulo : ventana.findChildren<QLabel*>()) {
        const QString texto = rotulo->text();
        SCOPED_TRACE(texto.toStdString());
        if (texto.contains(QLatin1Char('&'))) EXPECT_NE(rotulo->buddy(), nullptr);
        const QFontMetrics metricas(rotulo->font());
        for (const char32_t c : texto.toUcs4())
            if (!QChar::isSpace(c)) EXPECT_TRUE(metricas.inFontUcs4(c)) << "U+" << std::hex << static_cast<uint32_t>(c);
    }
}

TEST_F(TextosDeVentanas, NingunRotuloMuestraUnAmpersandNiUnCaracterQueSuFuenteNoTenga) {
    db::Transaction tr(*con);
    tr.start();
    articles::SelectorImportacion selector(ui);
    articles::LogImportacion log(ui, std::filesystem::temp_directory_path());
    struct Caso {
        const char* ventana;
        std::function<void()> abre;
    };
    const Caso casos[] = {
        {"búsqueda por clave",
         [&] {
             BusquedaArticulo modelo(BusquedaArticulo::Por::Clave);
             DialogoBusqueda dlg(modelo, BusquedaArticulo::Por::Clave, tr, ui);
             dlg.show();
             revisaRotulos(dlg);
         }},
        {"búsqueda por nombre",
         [&] {
             BusquedaArticulo modelo(BusquedaArticulo::Por::Nombre);
             DialogoBusqueda dlg(modelo, BusquedaArticulo::Por::Nombre, tr, ui);
             dlg.show();
             revisaRotulos(dlg);
         }},
        {"portal del cliente",
         [&] {
             articles::SeleccionPortal modelo(*con, ui, articles::Portal::Cliente, selector, log);
             modelo.ClienteId = 801;
             DialogoPortal dlg(modelo, ui);
             dlg.inicia();
             dlg.show();
             revisaRotulos(dlg);
         }},
        {"lista general del portal",
         [&] {
             articles::SeleccionPortal modelo(*con, ui, articles::Portal::General, selector, log);
             modelo.PGeneralId = 901;
             DialogoPortal dlg(modelo, ui);
             dlg.inicia();
             dlg.show();
             revisaRotulos(dlg);
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ventana);
        c.abre();
    }
    EXPECT_TRUE(ui.boxes().empty());
}

}  // namespace
}  // namespace sorvex::configurator::app
