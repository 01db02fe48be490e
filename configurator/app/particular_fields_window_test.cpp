// The particular fields window, offscreen: a warehouse row is made by picking the warehouse from the
// cell's drop-down list and typing the branch name, and the save stores the picked warehouse.
#include <gtest/gtest.h>

#include <QTest>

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

// "Guardar y Salir" closes the window after a good save; a save the database or a row check refuses
// shows why and keeps the window with the user's edits.
TEST_F(VentanaCamposParticularesTest, GuardarYSalirClosesAfterAGoodSaveAndOtherwiseShowsWhyAndStays) {
    using Kind = testkit::FakeUi::Kind;
    const std::string larga(300, 's');  // VALOR_ALMACEN holds 50
    const struct {
        const char* caso;
        std::string sucursal;
        bool cierra;
        Kind caja;
        const char* texto;  // what the box's text contains
    } casos[] = {
        {"una sucursal más larga que su columna", larga, false, Kind::Error,
         "El campo \"Nombre Sucursal Shopify\" admite hasta 50 caracteres; el texto escrito tiene 300."},
        {"una sucursal en blanco", "   ", false, Kind::Information, "El nombre de la sucursal Shopify Es incorrecto. "},
        {"todo en regla", "SUCURSAL NORTE", true, Kind::Information, "La información se ha guardado correctamente."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        DialogoCamposParticulares dlg(modelo, ui);
        dlg.inicia(tienda);
        dlg.show();
        dlg.fechaEntrega()->setText(QStringLiteral("Fecha"));
        test::control(dlg, "btnInsertar")->click();
        test::eligeEnLista(*dlg.rejilla(), 0, 1);
        test::escribe(*dlg.rejilla(), QString::fromStdString(c.sucursal), 1);
        const size_t cajas = ui.boxes().size();
        QTest::mouseClick(test::control(dlg, "bgDerechoItems0"), Qt::LeftButton);
        ASSERT_GT(ui.boxes().size(), cajas);
        EXPECT_EQ(ui.boxes()[cajas].kind, c.caja);
        EXPECT_NE(ui.boxes()[cajas].text.find(c.texto), std::string::npos) << ui.boxes()[cajas].text;
        EXPECT_EQ(dlg.isVisible(), !c.cierra);
        if (c.cierra) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(dlg.fechaEntrega()->text(), QStringLiteral("Fecha"));
            dlg.reject();
        }
    }
}

}  // namespace
}  // namespace sorvex::configurator::app
