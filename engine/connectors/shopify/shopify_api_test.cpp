#include "engine/connectors/shopify/shopify_api.h"

#include "engine/connectors/shopify/shopify_test_support.h"
#include "engine/core/article_identity.h"
#include "shared/shopify_token.h"

namespace sorvex::engine::shopify::test {
namespace {

using ::testing::ElementsAre;

class ShopifyAccessTest : public ::testing::Test {
protected:
    FakeShopify shop;
    testkit::FakeUi ui;
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 3000,
                                                  .connectTo = {shop.connectTo("tienda.myshopify.com")}}};
};

TEST_F(ShopifyAccessTest, OnlyPutInCapitalsSendsAPutWithTheThreeHeadersAndTheBodyBytes) {
    const std::string cuerpo = R"({"location":{"name":"Camión"}})";
    struct Caso {
        const char* tipo;
        const char* metodo;
    };
    for (const Caso c : {Caso{"PUT", "PUT"}, Caso{"put", "POST"}, Caso{"POST", "POST"}, Caso{"", "POST"}}) {
        SCOPED_TRACE(c.tipo);
        shop.store().clearRequests();
        ConsumoAPIShopify(ctx, kBase + "/inventory_levels/set.json", cuerpo, c.tipo, "tok-1");
        const testkit::RecordedRequest r = shop.store().lastRequest();
        EXPECT_EQ(r.method, c.metodo);
        EXPECT_EQ(r.path(), "/admin/api/2023-01/inventory_levels/set.json");
        EXPECT_EQ(r.body, cuerpo);
        EXPECT_NE(r.body.find("Cami\xC3\xB3n"), std::string::npos);
        std::vector<std::string> propias;
        for (const std::string& h : r.headerLines)
            if (h.rfind("Content-Type", 0) == 0 || h.rfind("X-Shopify", 0) == 0 || h.rfind("Accept-Encoding", 0) == 0)
                propias.push_back(h);
        EXPECT_THAT(propias, ElementsAre("Content-Type:application/json; charset=UTF-8", "X-Shopify-Access-Token:tok-1",
                                         "Accept-Encoding: identity"));
    }
}

TEST_F(ShopifyAccessTest, ARefusalStaysInTheReplyStateAndWritesNoLine) {
    ctx.requests.gRespuesta = "de antes";
    shop.setWriteReply(Reply::json(422, R"({"errors":{"title":["no puede estar vacío"]}})"));
    ConsumoAPIShopify(ctx, kBase + "/products/1/variants.json", "{}", "POST", "tok");
    EXPECT_EQ(ctx.requests.gRespuestaPost, 422);
    EXPECT_EQ(ctx.requests.gRespuesta, R"({"errors":{"title":["no puede estar vacío"]}})");
    EXPECT_TRUE(ctx.mEventos.lines().empty());
    EXPECT_TRUE(ctx.gLogEvento.empty());

    // A reply is kept as the UTF-8 it came in, decoded once.
    shop.setWriteReply(Reply::json(200, R"({"location":{"name":"Camión"}})"));
    ConsumoAPIShopify(ctx, kBase + "/locations.json", "{}", "PUT", "tok");
    EXPECT_EQ(connectors::JsonValue::parse(ctx.requests.gRespuesta).object("location").text("name"), "Camión");
}

TEST_F(ShopifyAccessTest, ATransportFailurePropagatesWithAClearedReply) {
    ctx.requests.gRespuesta = "de antes";
    shop.setWriteReply(Reply::dropped());
    EXPECT_THROW(ConsumoAPIShopify(ctx, kBase + "/x.json", "{}", "POST", "tok"), net::TransportError);
    EXPECT_EQ(ctx.requests.gRespuesta, "");
}

// The token request and the SKU look-up the core already has, answered by the fake shop.
TEST_F(ShopifyAccessTest, TheFakeShopAnswersTheTokenRequestAndTheSkuLookUp) {
    shop.setCredentials("cliente-1", "secreto-1", "shpat_nuevo");
    EXPECT_EQ(GenerarTokenShopify(ctx.http, "tienda", "cliente-1", "secreto-1"), "shpat_nuevo");
    EXPECT_EQ(GenerarTokenShopify(ctx.http, "tienda", "cliente-1", "otro"), "");

    shop.addProduct(77, Json::array({{{"id", 701}, {"title", "Default Title"}, {"sku", "SKU-SIMPLE"}}}));
    shop.addProduct(78, Json::array({{{"id", 801}, {"title", "Rojo"}, {"sku", "SKU-ROJO"}},
                                     {{"id", 802}, {"title", "Azul"}, {"sku", "SKU-AZUL"}}}));
    ctx.stores.shopify[0].URL = "tienda";
    ctx.stores.shopify[0].Access_token = "shpat_nuevo";
    struct Caso {
        const char* sku;
        const char* producto;
        const char* variante;
    };
    for (const Caso c : {Caso{"SKU-SIMPLE", "77", "701"}, Caso{"SKU-AZUL", "", "802"}, Caso{"NINGUNO", "", ""}}) {
        SCOPED_TRACE(c.sku);
        std::string variante, error2;
        EXPECT_EQ(TempExistSucShopify(ctx, c.sku, std::string_view("S"), variante, error2), c.producto);
        EXPECT_EQ(variante, c.variante);
        EXPECT_EQ(error2, "");
    }
}

TEST(ShopifyUrls, PeriodBoundsCarryTheFixedOffset) {
    EXPECT_EQ(urlConteoPedidos("B", "2024-03-01", "2024-03-05"),
              "B/orders/count.json?created_at_min=2024-03-01T00:00:00-04:00&created_at_max=2024-03-05T23:59:59-04:00"
              "&status=any");
    EXPECT_EQ(urlPaginaPedidos("B", "2024-03-01", "2024-03-05", 5000000000123),
              "B/orders.json?created_at_min=2024-03-01T00:00:00-04:00&created_at_max=2024-03-05T23:59:59-04:00"
              "&limit=100&status=any&since_id=5000000000123");
    EXPECT_EQ(urlSurtidoPedido("B", 77), "B/orders/77/fulfillment_orders.json");
}

}  // namespace
}  // namespace sorvex::engine::shopify::test
