// The particular fields window, offscreen: a warehouse row is made by picking the warehouse from the
// cell's drop-down list and typing the branch name, and the save stores the picked warehouse.
#include <gtest/gtest.h>

#include "configurator/app/listings_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"

namespace sorvex::configurator::app {
namespace {

namespace seed = testkit::seed;

class VentanaCamposParticularesTest : public articles::test::ArticulosDbTest {
protected:
    test::ConAplicacion app_;
    int tienda = cuenta("S");
    int64_t norte = 0;
    listings::CamposParticularesSH modelo{*con, ui};

    VentanaCamposParticularesTest() {
        sembrar([&](db::Transaction& tr) {
            seed::warehouse(tr, "Centro");
            norte = seed::warehouse(tr, "Norte");
        });
    }
};

TEST_F(VentanaCamposParticularesTest, TheWarehouseCellIsPickedFromTheListOfOrdaxisWarehouses) {
    DialogoCamposParticulares dlg(modelo, ui);
    dlg.inicia(tienda);
    test::control(dlg, "btnInsertar")->click();
    // The drop-down offers the warehouses in the model's order; the second is Norte.
    ASSERT_EQ(modelo.almacenesOrdaxis.at(1).second, "Norte");
    test::eligeEnLista(*dlg.rejilla(), 0, 1);
    EXPECT_EQ(modelo.almacenes.filaActual().texto("ALMACEN"), "Norte");
    test::escribe(*dlg.rejilla(), QStringLiteral("SUCURSAL NORTE"), 1);
    test::control(dlg, "bgDerechoItems0")->click();

    EXPECT_EQ(ui.texts(), std::vector<std::string>{"La información se ha guardado correctamente."});
    auto otra = database.connect();
    db::Transaction tr(*otra);
    tr.start();
    db::Query q(tr, "SELECT ALMACEN_ID, VALOR_ALMACEN FROM ZELTAR_TIENDAS_ALMACENES_DP WHERE TIENDA_LINEA_ID = :T");
    q.setParam("T", tienda);
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asInt(), norte);
    EXPECT_EQ(q.field(1).asString(), "SUCURSAL NORTE");
    EXPECT_FALSE(q.next());
}

}  // namespace
}  // namespace sorvex::configurator::app
