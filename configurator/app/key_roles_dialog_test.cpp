// The key-role window, offscreen: its three run buttons while "Actualizar lista" runs and after it,
// after a success and after a failure.
#include "configurator/app/key_roles_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <array>

#include "configurator/app/window_test_support.h"
#include "tests/support/fake_config_downloads.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/test_ca.h"

namespace sorvex::configurator::app {
namespace {

// Each test gets its own schema database and connection, a fake UI whose event pumps the test can
// hook, and a fake Shopify server for the downloads.
class VentanaClavesTest : public ::testing::Test, public test::ConAplicacion {
protected:
    testkit::SchemaDatabase base;
    std::unique_ptr<db::Connection> con = base.connect();
    testkit::FakeUi ui;
    testkit::ShopifyDescargas shop;
};

TEST_F(VentanaClavesTest, RunButtonsAreDisabledDuringAListUpdateAndEnabledAfterItAlsoAfterAFailure) {
    {
        // Seeds one Shopify store line, store 'S', whose key role is a fresh role named "Rol de la
        // ventana". The window picks that role when it starts.
        db::Transaction tr(*con);
        tr.start();
        db::Query q(tr,
                    "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, TIENDA, HABILITAR, CALCULAR_EXISTENCIA, "
                    "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, URL, ACCESS_TOKEN, TIPO_ACCESO, "
                    "ROL_CLAVE_ART_ID) VALUES (:ID, 'S', 'S', 'N', 'P', 'N', 'N', 'tienda', 'shpat_token', 'T', :ROL)");
        q.setParam("ID", testkit::seed::newId(tr));
        q.setParam("ROL", testkit::seed::keyRole(tr, "Rol de la ventana"));
        q.execute();
        tr.commit();
    }
    // One product with one variant whose SKU is "A-1". A successful "Actualizar lista" turns this
    // into the grid's single row.
    shop.shop.addProduct(1001, nlohmann::json::array({{{"id", 1}, {"title", "Default Title"}, {"sku", "A-1"}}}), "Uno");
    // The model's HTTP client trusts the test CA and is sent to the fake shop, so the download
    // never leaves the process.
    articles::ClaveOrdaxisTienda modelo(
        *con, ui, net::HttpClient({.caFile = testkit::testCaFile(), .connectTo = shop.connectTo()}));
    DialogoClaveOrdaxisTienda dlg(modelo);
    dlg.inicia("S");
    EXPECT_EQ(dlg.tiendas()->currentText(), QStringLiteral("Shopify Cuenta 1"));
    EXPECT_EQ(dlg.roles()->currentText(), QStringLiteral("Rol de la ventana"));

    std::vector<std::array<bool, 3>> durante;
    // Every pump during a run refreshes the window and records the three run buttons. So `durante`
    // only holds states seen while the model processes events.
    ui.onPump = [&] {
        dlg.muestraEstado();
        durante.push_back({dlg.actualizar()->isEnabled(), dlg.grabarRol()->isEnabled(), dlg.vincular()->isEnabled()});
    };
    const auto despues = [&] {
        return std::array<bool, 3>{dlg.actualizar()->isEnabled(), dlg.grabarRol()->isEnabled(),
                                   dlg.vincular()->isEnabled()};
    };
    constexpr std::array<bool, 3> apagados{false, false, false}, encendidos{true, true, true};

    // The click runs the whole download before it returns, and the pumps happen inside it.
    dlg.actualizar()->click();
    // Requires at least one pump. Without one, the loop below would pass with nothing checked.
    ASSERT_FALSE(durante.empty());
    for (const auto& estado : durante) EXPECT_EQ(estado, apagados);
    EXPECT_EQ(despues(), encendidos);
    // A successful run shows no box at all.
    EXPECT_TRUE(ui.texts().empty());
    ASSERT_EQ(dlg.rejilla()->rowCount(), 1);
    EXPECT_EQ(dlg.rejilla()->item(0, 0)->text(), QStringLiteral("A-1"));

    // A page that is no JSON undoes the run with one box; the buttons come back all the same.
    durante.clear();
    // A 200 reply whose body is "{" cannot be parsed as JSON, so the next run fails.
    shop.shop.script(testkit::FakeShopify::Route::Products, {testkit::Reply{.status = 200, .body = "{"}});
    dlg.actualizar()->click();
    ASSERT_FALSE(durante.empty());
    for (const auto& estado : durante) EXPECT_EQ(estado, apagados);
    EXPECT_EQ(despues(), encendidos);
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_EQ(ui.texts()[0].rfind("Error general. ", 0), 0u);
    // The grid still holds the row from the first run: the failed run left the list as it was.
    EXPECT_EQ(dlg.rejilla()->rowCount(), 1);

    // "Vincular" runs the link function the same way.
    durante.clear();
    bool creados = true;
    // The model's link function is replaced by one that records its flag and pumps exactly once.
    // That gives exactly one recorded state.
    modelo.vincula = [&](bool crea) {
        creados = crea;
        ui.processEvents();
    };
    dlg.vincular()->click();
    // The check box left as the window shows it passes false to the link function.
    EXPECT_FALSE(creados);
    ASSERT_EQ(durante.size(), 1u);
    EXPECT_EQ(durante[0], apagados);
    EXPECT_EQ(despues(), encendidos);
}

}  // namespace
}  // namespace sorvex::configurator::app
