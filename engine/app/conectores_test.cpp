// The connectors as the program carries them: registered by registraConectores and driven by the
// engine's own document run with the real settings load.
#include "engine/app/conectores.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/app/shopify_orders_test_support.h"
#include "engine/core/engine_test_support.h"
#include "engine/core/settings_loader.h"
#include "tests/support/fake_ebay.h"
#include "tests/support/fake_shopify.h"
#include "tests/support/seed.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::testing {
namespace {

namespace seed = testkit::seed;
using testkit::FakeShopify;
using testkit::Reply;

class ConectoresTest : public EngineTest {};

// A Shopify account with client credentials: the token obtained at every run and the client secret
// reach no log, no log table and no mail, on a run that writes an order and on one that fails.
TEST_F(ConectoresTest, ShopifyTokenAndSecretReachNoLogNorMail) {
    // Distinct values, so a substring search finds them wherever they leak.
    const std::string token = "shpat_token_de_prueba_91";
    const std::string secreto = "shpss_secreto_de_prueba_57";
    FakeShopify shop;
    // The fake store issues this token only for client id cliente-57 with this secret.
    shop.setCredentials("cliente-57", secreto, token);
    shop.addOrder(FakeShopify::order(1001, "#1001"));
    {
        auto c = db_.connect();
        db::Transaction tr(*c);
        tr.start();
        // Access type "C" makes the settings load exchange the key and secret for a token at each
        // run.
        cuentaShopifyDePedidos(tr, {{"TIPO_ACCESO", std::string("C")},
                                    {"KEY", std::string("cliente-57")},
                                    {"SECRET", secreto}});
        tr.commit();
    }
    arranca([](EngineContext& ctx) { return ObtenerDatosTienda(ctx); });
    EngineContext& ctx = engine_->ctx();
    // Requests for the shop's host reach the fake store, trusted through the test CA.
    ctx.http = net::HttpClient(net::HttpClientSettings{
        .caFile = testkit::testCaFile(), .timeoutMs = 5000, .connectTo = {shop.connectTo("tienda.myshopify.com")}});
    app::registraConectores(*engine_);
    testkit::SmtpSink sink;
    // Mail goes to the local sink, which keeps each message's data for the search below.
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    // A fixed period, so the run does not depend on today's date.
    engine_->setPeriodoManual({2024, 3, 1, 0, 0, 0, 0}, {2024, 3, 5, 0, 0, 0, 0});

    engine_->btnSincDocClick();
    EXPECT_TRUE(ctx.mEventos.contains("Documento creado: PE0000001")) << ctx.mEventos.text();
    // The processed-sales table records the store's order name, here #1001.
    EXPECT_EQ(filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS"), std::vector<std::string>{"#1001"});
    // Saved now and joined with the failed run's text below, so both runs' events are searched.
    std::string eventos = ctx.mEventos.text();

    // A failed run: its failure is mailed.
    shop.script(FakeShopify::Route::Orders, {Reply::json(500, "sin acceso")});
    // The orders route now answers 500, so this run fails with code 3005 and mails its failure.
    engine_->btnSincDocClick();
    EXPECT_TRUE(ctx.mEventos.contains("Error al sincronizar Pedidos: COD: 3005")) << ctx.mEventos.text();
    // Exactly one message: the successful run sends none.
    ASSERT_EQ(sink.messages().size(), 1u);
    eventos += ctx.mEventos.text();

    // The token did travel, in its header only.
    ASSERT_FALSE(shop.requestsOf(FakeShopify::Route::Orders).empty());
    // The token did reach the store in its header, so its absence below is not because none was
    // ever obtained.
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Orders)[0].header("X-Shopify-Access-Token"), token);

    // Every place a run writes text: the event panels, gLogEvento, both log tables and the mailed
    // messages.
    std::vector<std::string> textos = {eventos, ctx.gLogEvento};
    for (const auto& f : filas("SELECT LOG FROM ZELTAR_LOG")) textos.push_back(f);
    for (const auto& f : filas("SELECT LOG FROM ZELTAR_LOG_EVENTOS")) textos.push_back(f);
    for (const auto& m : sink.messages()) textos.push_back(m.data);
    // At least the events, gLogEvento and the one mail, so the search is never over nothing.
    ASSERT_GE(textos.size(), 3u);
    for (const std::string& t : textos) {
        EXPECT_EQ(t.find(token), std::string::npos) << t;
        EXPECT_EQ(t.find(secreto), std::string::npos) << t;
    }
}

// The eBay account through the engine's own document run and the real settings load: an order is
// written, then a failed run; the token reaches no log and no log table.
TEST_F(ConectoresTest, EbayOrdersAreWrittenAndTheTokenReachesNoLog) {
    const std::string token = "v^1.1#i^1#token_ebay_de_prueba_33";
    // A fake store over TLS; the eBay fake answers eBay calls on it and checks them against this
    // token.
    testkit::FakeStore store({.tls = true});
    testkit::FakeEbay ebay(store, token);
    testkit::EbayOrder orden;
    orden.orderId = "12-34567-89012";
    orden.transactions = {{.sku = "SKU-1", .quantity = "1", .price = "99.90"}};
    // One order with one line: SKU-1, quantity 1, price 99.90.
    ebay.setOrders({orden});
    {
        auto c = db_.connect();
        db::Transaction tr(*c);
        tr.start();
        // The warehouse, article SKU-1, series PE and customer that the store row "E" points at,
        // so the order can become document PE0000001.
        const int64_t almacen = seed::warehouse(tr, "Almacén general", true);
        seed::article(tr, {.key = "SKU-1", .name = "Playera"});
        seed::salesSeries(tr, "PE", 'P', 1);
        const int64_t cliente = seed::customer(tr, {.name = "Cliente eBay"}).id;
        testkit::storeRow(tr, "E",
                          {{"PRECIO_EMPRESA_ID", seed::priceList(tr)}, {"ALMACEN_ID", almacen},
                           {"TIPO_DOCTO", std::string("P")}, {"SERIE_PEDIDO", std::string("PE")},
                           {"OPCION_CLIENTE_PED", std::string("C")}, {"CLIENTE_ID", cliente}, {"TOKEN", token}});
        tr.commit();
    }
    arranca([](EngineContext& ctx) { return ObtenerDatosTienda(ctx); });
    EngineContext& ctx = engine_->ctx();
    ctx.http = net::HttpClient(
        net::HttpClientSettings{.caFile = testkit::testCaFile(), .timeoutMs = 5000, .connectTo = {ebay.connectTo()}});
    app::registraConectores(*engine_);
    engine_->setPeriodoManual({2024, 3, 1, 0, 0, 0, 0}, {2024, 3, 5, 0, 0, 0, 0});

    engine_->btnSincDocClick();
    EXPECT_TRUE(ctx.mEventos.contains("Documento creado: PE0000001")) << ctx.mEventos.text();
    EXPECT_EQ(filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS"), std::vector<std::string>{"12-34567-89012"});
    std::string eventos = ctx.mEventos.text();

    // Every call now gets a 200 with a cut-off XML body, so the second run fails while reading the
    // response.
    ebay.intercept([](const testkit::EbayCall&) -> std::optional<Reply> { return Reply{200, "<GetOrdersResponse"}; });
    engine_->btnSincDocClick();
    EXPECT_TRUE(ctx.mEventos.contains("Error al sincronizar Pedidos: ")) << ctx.mEventos.text();
    eventos += ctx.mEventos.text();
    // The fake found nothing wrong in the calls it received.
    EXPECT_TRUE(ebay.problems().empty()) << ::testing::PrintToString(ebay.problems());

    std::vector<std::string> textos = {eventos, ctx.gLogEvento};
    for (const auto& f : filas("SELECT LOG FROM ZELTAR_LOG")) textos.push_back(f);
    for (const auto& f : filas("SELECT LOG FROM ZELTAR_LOG_EVENTOS")) textos.push_back(f);
    // No mail sink is set here, so only the events and log tables are searched for the token.
    for (const std::string& t : textos) EXPECT_EQ(t.find(token), std::string::npos) << t;
}

}  // namespace
}  // namespace sorvex::engine::testing
