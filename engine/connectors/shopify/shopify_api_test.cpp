/*
 * Tests the Shopify write request and order addresses against a fake shop reached over TLS. The
 * cases check the method choice, the three headers and the unchanged body bytes. They also check
 * that a refusal stays only in the reply state, that a transport failure propagates with an
 * emptied reply, and the exact period and paging URLs.
 */
#include "engine/connectors/shopify/shopify_api.h"

#include "engine/connectors/shopify/shopify_test_support.h"

namespace sorvex::engine::shopify::test {
namespace {

using ::testing::ElementsAre;

class ShopifyAccessTest : public ::testing::Test {
protected:
    FakeShopify shop;
    testkit::FakeUi ui;
    // The client is pointed at the fake shop for host tienda.myshopify.com, trusts the test CA and
    // times out after 3000 ms, so a dropped reply fails fast.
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
    // Only the exact capital "PUT" gives a PUT; lowercase, "POST" and the empty string all fall
    // back to POST.
    for (const Caso c : {Caso{"PUT", "PUT"}, Caso{"put", "POST"}, Caso{"POST", "POST"}, Caso{"", "POST"}}) {
        SCOPED_TRACE(c.tipo);
        // Requests are cleared per case, so lastRequest is this case's request.
        shop.store().clearRequests();
        ConsumoAPIShopify(ctx, kBase + "/inventory_levels/set.json", cuerpo, c.tipo, "tok-1");
        const testkit::RecordedRequest r = shop.store().lastRequest();
        EXPECT_EQ(r.method, c.metodo);
        EXPECT_EQ(r.path(), "/admin/api/2023-01/inventory_levels/set.json");
        EXPECT_EQ(r.body, cuerpo);
        // The accented name must arrive as its raw UTF-8 bytes, not re-encoded.
        EXPECT_NE(r.body.find("Cami\xC3\xB3n"), std::string::npos);
        // Only the connector's own headers are kept, since the HTTP client may add others; the
        // expected order is the one cabecerasShopify builds.
        std::vector<std::string> propias;
        for (const std::string& h : r.headerLines)
            if (h.rfind("Content-Type", 0) == 0 || h.rfind("X-Shopify", 0) == 0 || h.rfind("Accept-Encoding", 0) == 0)
                propias.push_back(h);
        EXPECT_THAT(propias, ElementsAre("Content-Type:application/json; charset=UTF-8", "X-Shopify-Access-Token:tok-1",
                                         "Accept-Encoding: identity"));
    }
}

TEST_F(ShopifyAccessTest, ARefusalStaysInTheReplyStateAndWritesNoLine) {
    // A stale value shows that the reply is replaced, not appended to.
    ctx.requests.gRespuesta = "de antes";
    shop.setWriteReply(Reply::json(422, R"({"errors":{"title":["no puede estar vacío"]}})"));
    ConsumoAPIShopify(ctx, kBase + "/products/1/variants.json", "{}", "POST", "tok");
    EXPECT_EQ(ctx.requests.gRespuestaPost, 422);
    EXPECT_EQ(ctx.requests.gRespuesta, R"({"errors":{"title":["no puede estar vacío"]}})");
    // A 422 is not reported: there is no event line and no log entry, only the reply state.
    EXPECT_TRUE(ctx.mEventos.lines().empty());
    EXPECT_TRUE(ctx.gLogEvento.empty());

    // A reply is kept as the UTF-8 it came in, decoded once.
    shop.setWriteReply(Reply::json(200, R"({"location":{"name":"Camión"}})"));
    ConsumoAPIShopify(ctx, kBase + "/locations.json", "{}", "PUT", "tok");
    // Parsing the stored reply once gives back the accented name, so the body was not decoded
    // twice.
    EXPECT_EQ(connectors::JsonValue::parse(ctx.requests.gRespuesta).object("location").text("name"), "Camión");
}

TEST_F(ShopifyAccessTest, ATransportFailurePropagatesWithAClearedReply) {
    ctx.requests.gRespuesta = "de antes";
    shop.setWriteReply(Reply::dropped());
    EXPECT_THROW(ConsumoAPIShopify(ctx, kBase + "/x.json", "{}", "POST", "tok"), net::TransportError);
    // The reply was cleared before the send, so the stale value is gone even though the call
    // threw.
    EXPECT_EQ(ctx.requests.gRespuesta, "");
}

TEST(ShopifyUrls, PeriodBoundsCarryTheFixedOffset) {
    EXPECT_EQ(urlConteoPedidos("B", "2024-03-01", "2024-03-05"),
              "B/orders/count.json?created_at_min=2024-03-01T00:00:00-04:00&created_at_max=2024-03-05T23:59:59-04:00"
              "&status=any");
    // An id beyond 32 bits checks that since_id is written in full.
    EXPECT_EQ(urlPaginaPedidos("B", "2024-03-01", "2024-03-05", 5000000000123),
              "B/orders.json?created_at_min=2024-03-01T00:00:00-04:00&created_at_max=2024-03-05T23:59:59-04:00"
              "&limit=100&status=any&since_id=5000000000123");
    EXPECT_EQ(urlSurtidoPedido("B", 77), "B/orders/77/fulfillment_orders.json");
}

}  // namespace
}  // namespace sorvex::engine::shopify::test
