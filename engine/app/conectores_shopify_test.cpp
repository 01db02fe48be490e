// The Shopify accounts' article run as the program carries it: the workers registraConectores
// registers, driven by the engine's own article run with the real settings load, push the changed
// article and then run the account's variant push.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/app/conectores.h"
#include "engine/connectors/shopify/shopify_article_account.h"
#include "engine/connectors/shopify/shopify_worker.h"
#include "engine/core/engine_test_support.h"
#include "engine/core/settings_loader.h"
#include "tests/support/fake_shopify.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::testing {
namespace {

using testkit::FakeShopify;
using testkit::Reply;

// The account's code in its seed row, and the account number its worker should be registered
// under.
struct Cuenta {
    const char* codigo;
    int numero;
};

class ConectoresShopifyTest : public EngineTest, public ::testing::WithParamInterface<Cuenta> {};

TEST_P(ConectoresShopifyTest, anArticleRunPushesTheArticleThenTheVariants) {
    const Cuenta cuenta = GetParam();
    FakeShopify shop;
    shop.addLocation(9001, "Almacén general");
    // Every write answers 201 with a product holding one variant, so a create gets product,
    // variant and inventory ids back.
    shop.setWriteReply(Reply::json(
        201, R"({"product":{"id":501,"variants":[{"id":5010,"product_id":501,"inventory_item_id":50100}]}})"));
    {
        auto c = db_.connect();
        db::Transaction tr(*c);
        tr.start();
        // Token access ("T") with a stored token, committed so the engine's own connection sees
        // the account.
        shopify::test::cuentaDeArticulos(tr, cuenta.codigo,
                                         {{"URL", std::string("tienda")}, {"TIPO_ACCESO", std::string("T")},
                                          {"ACCESS_TOKEN", std::string("shpat_token")}});
        tr.commit();
    }
    // Started with the real settings load, which reads the account just committed.
    arranca([](EngineContext& ctx) { return ObtenerDatosTienda(ctx); });
    EngineContext& ctx = engine_->ctx();
    // Requests for the shop's host go to the fake store, trusted through the test CA.
    ctx.http = net::HttpClient(net::HttpClientSettings{
        .caFile = testkit::testCaFile(), .timeoutMs = 5000, .connectTo = {shop.connectTo("tienda.myshopify.com")}});
    app::registraConectores(*engine_);
    // The cast fails, and the assertion stops the test, unless the worker registered for this
    // account number is a ShopifyWorker.
    auto* worker =
        dynamic_cast<shopify::ShopifyWorker*>(engine_->workers().worker(StoreKind::Shopify, cuenta.numero));
    ASSERT_NE(worker, nullptr);
    std::vector<int> pausas;
    // Waits are recorded instead of slept, so the run does not stall the test.
    worker->pausa = [&](int ms) { pausas.push_back(ms); };

    engine_->btnSincArtClick();
    // Exactly one write: the create of the changed article. No variant had changed, so the variant
    // push wrote nothing.
    const auto escritos = shop.requestsOf(FakeShopify::Route::Write);
    ASSERT_EQ(escritos.size(), 1u) << ctx.mEventos.text();
    EXPECT_EQ(escritos[0].method, "POST");
    EXPECT_EQ(nlohmann::json::parse(escritos[0].body)["product"]["variants"][0]["sku"], "SKU-1");
    EXPECT_TRUE(ctx.mEventos.contains("  El artículo Playera se creó correctamente.")) << ctx.mEventos.text();
    EXPECT_TRUE(ctx.mEventos.contains("No se encontraron variantes con cambios en el periodo indicado."))
        << ctx.mEventos.text();
    // The run leaves its temporary product table empty.
    EXPECT_EQ(filas("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP"), std::vector<std::string>{"0"});
}

// Codes S, S2 and S3 must reach the workers for accounts 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(Cuentas, ConectoresShopifyTest,
                         ::testing::Values(Cuenta{"S", 1}, Cuenta{"S2", 2}, Cuenta{"S3", 3}),
                         [](const auto& info) { return std::string(info.param.codigo); });

}  // namespace
}  // namespace sorvex::engine::testing
