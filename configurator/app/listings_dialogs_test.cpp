// The listing windows, offscreen: the buttons of an import while it runs and after it, also after a
// failure.
#include "configurator/app/listings_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "configurator/listings/listings_test_support.h"

namespace sorvex::configurator::app {
namespace {

class VentanaListaMLTest : public listings::test::CuentaMLTest {
protected:
    int argc_ = 1;
    char nombre_[8] = "prueba";
    char* argv_[2] = {nombre_, nullptr};
    QApplication app_{argc_, argv_};
};

TEST_F(VentanaListaMLTest, ImportAndLinkButtonsAreDisabledDuringAnImportAndEnabledAfterIt) {
    ml.publicacionesVendedor("123", {"MLM1"});
    ml.cuerpoPublicacion("MLM1", {{"title", "Uno"}, {"catalog_listing", true}, {"attributes", listings::test::json::array()}});
    listings::ListaPublicacionesML modelo(*con, rest, listings::TipoListaML::Catalogos);
    DialogoListaML dlg(modelo, listings::TipoListaML::Catalogos);
    dlg.inicia(tienda);
    ASSERT_TRUE(dlg.importar()->isEnabled());
    std::vector<std::pair<bool, bool>> durante;
    modelo.preparaImportacion = [&](listings::ImportaPublicacionesML& imp) {
        imp.visita = [&](const std::string&) {
            dlg.muestraEstado();
            durante.emplace_back(dlg.importar()->isEnabled(), dlg.vincular()->isEnabled());
        };
    };
    int logs = 0;
    modelo.muestraLog = [&] { ++logs; };
    dlg.importar()->click();
    EXPECT_EQ(durante, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_TRUE(dlg.importar()->isEnabled());
    EXPECT_TRUE(dlg.vincular()->isEnabled());
    EXPECT_EQ(logs, 1);

    // A failed import (a first scan reply without paging) leaves them usable too.
    ml.guion(testkit::FakeMercadoLibre::Ruta::Escaneo, {testkit::Reply::json(200, R"({"results":[]})")});
    dlg.importar()->click();
    EXPECT_EQ(ui.texts()[ui.texts().size() - 2], listings::kSinConexionML);
    EXPECT_TRUE(dlg.importar()->isEnabled());
    EXPECT_TRUE(dlg.vincular()->isEnabled());
}

}  // namespace
}  // namespace sorvex::configurator::app
