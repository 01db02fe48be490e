// The Mercado Libre variant list window, offscreen: the import and link buttons while an import runs
// and after it, also after a failure.
#include "configurator/app/ml_variants_dialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <tuple>

#include "configurator/app/window_test_support.h"
#include "configurator/listings/listings_test_support.h"

namespace sorvex::configurator::app {
namespace {

// Drives the variant window through imports against a fake Mercado Libre account. The model's
// pausa hook runs in the middle of the import; it records the button states and tries to close the
// window both by close and by Escape. A second import, fed a scan reply without paging, checks
// that the buttons come back after a failure. The destructor empties both variant tables so the
// rows seeded by one test do not reach the next.
class VentanaVariantesMLTest : public listings::test::CuentaMLTest {
protected:
    test::ConAplicacion app_;

    ~VentanaVariantesMLTest() override {
        ejecuta("DELETE FROM ZELTAR_VARIANTES_ML_DET");
        ejecuta("DELETE FROM ZELTAR_VARIANTES_ML_ENC");
    }
};

TEST_F(VentanaVariantesMLTest, ImportAndLinkButtonsAreOffDuringAnImportAndOnAfterItAlsoAfterAFailure) {
    using listings::test::json;
    // One listing, MLM1, with a single variation 11 in Rojo whose SELLER_SKU is A-1, so the import
    // makes exactly one group.
    ml.publicacionesVendedor("123", {"MLM1"});
    ml.cuerpoPublicacion("MLM1", {{"title", "Playera"},
                                  {"variations", json::array({{{"id", 11},
                                                               {"attribute_combinations",
                                                                json::array({{{"value_name", "Rojo"}}})}}})}});
    ml.atributosVariacion("MLM1", "11", json::array({{{"id", "SELLER_SKU"}, {"value_name", "A-1"}}}));
    listings::ListaVariantesML modelo(*con, rest);
    modelo.lista.TiendaLineaId = tienda;
    VentanaVariantesML ventana(modelo);
    std::vector<std::pair<bool, bool>> durante;
    // Open, Delete and the close request, during the run.
    std::vector<std::tuple<bool, bool, bool>> comandos;
    // Runs once per pause of the import, with the run still active, so everything recorded here is
    // the window's state during the run.
    modelo.pausa = [&](int) {
        ventana.muestraEstado();
        durante.emplace_back(ventana.importar()->isEnabled(), ventana.vincular()->isEnabled());
        ventana.close();
        QTest::keyClick(&ventana, Qt::Key_Escape);
        comandos.emplace_back(ventana.findChild<QPushButton*>(QStringLiteral("bgDerechoItems0"))->isEnabled(),
                              ventana.findChild<QPushButton*>(QStringLiteral("bgDerechoItems1"))->isEnabled(),
                              ventana.isVisible());
    };
    ventana.inicia();
    ventana.show();
    ASSERT_TRUE(ventana.importar()->isEnabled());
    ASSERT_TRUE(ventana.vincular()->isEnabled());

    ventana.importar()->click();
    // Exactly one pause happened, and both commands were off during it.
    EXPECT_EQ(durante, (std::vector<std::pair<bool, bool>>{{false, false}}));
    // Open and Delete were off, and the window stayed visible despite both close attempts.
    EXPECT_EQ(comandos, (std::vector<std::tuple<bool, bool, bool>>{{false, false, true}}));
    EXPECT_EQ(ui.texts().back(), "Se crearon 1 variantes. ");
    // The run's group is committed: another attachment reads it.
    EXPECT_EQ(visible("SELECT COUNT(*) FROM ZELTAR_VARIANTES_ML_ENC WHERE TIENDA_ID = " + std::to_string(tienda)), "1");
    EXPECT_TRUE(ventana.isVisible());
    EXPECT_TRUE(ventana.findChild<QPushButton*>(QStringLiteral("bgDerechoItems0"))->isEnabled());
    // The new group is in the grid because refleja ran after the run ended.
    EXPECT_EQ(ventana.rejilla()->model()->rowCount(), 1);
    EXPECT_TRUE(ventana.importar()->isEnabled());
    EXPECT_TRUE(ventana.vincular()->isEnabled());

    // A failed import (a first scan reply without paging) leaves them usable too.
    ml.guion(testkit::FakeMercadoLibre::Ruta::Escaneo, {testkit::Reply::json(200, R"({"results":[]})")});
    ventana.importar()->click();
    EXPECT_EQ(ui.texts().back(), listings::kSinConexionML);  // the run's last box
    EXPECT_TRUE(ventana.importar()->isEnabled());
    EXPECT_TRUE(ventana.vincular()->isEnabled());
}

}  // namespace
}  // namespace sorvex::configurator::app
