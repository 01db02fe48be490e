/*
 * Drives the MercadoLibre fake through a real HTTP client. Each test seeds the fake's data or
 * scripted replies, sends requests to its routes, and checks status codes, JSON members and the
 * requests it recorded. The fixture registers the application (client "cli", token "APP-1", user
 * "123") before every test.
 */
#include "tests/support/fake_mercadolibre.h"

#include <gtest/gtest.h>

namespace sorvex::testkit {
namespace {

using json = nlohmann::json;
using Ruta = FakeMercadoLibre::Ruta;

const std::string kApi = "https://api.mercadolibre.com/";
const std::vector<std::string> kJson = {"Content-Type:application/json"};

class FakeMercadoLibreTest : public ::testing::Test {
protected:
    FakeMercadoLibre ml;
    // Declared after ml, so the fake exists when its clientSettings() configure the client.
    net::HttpClient client{ml.clientSettings()};

    // The secret holds '&', '#', '%' and '+', so only a correctly percent-encoded client_secret
    // can match it.
    FakeMercadoLibreTest() { ml.aplicacion({.clientId = "cli", .secret = "a&b#c%d+e", .token = "APP-1", .userId = "123"}); }
};

TEST_F(FakeMercadoLibreTest, TokenRouteChecksTheCredentialsAndAnswersLikeMercadoLibre) {
    struct Case {
        std::string query;
        long status;
        std::string member;
        json expected;
    };
    // The first case sends the secret percent-encoded and gets 200 with user_id 123. The second
    // sends it unencoded and gets 401. The third omits both credentials and gets 400 naming them.
    const Case cases[] = {
        {"grant_type=client_credentials&client_id=cli&client_secret=a%26b%23c%25d%2Be", 200, "user_id", 123},
        {"grant_type=client_credentials&client_id=cli&client_secret=a&b#c%d+e", 401, "message",
         "invalid client_id or client_secret."},
        {"grant_type=client_credentials", 400, "message",
         "The following parameters are required: grant_type, client_id, client_secret. Missing parameters: "
         "client_id, client_secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The credentials travel in the query and the body is empty.
        const auto reply = client.post(kApi + "oauth/token?" + c.query, "", kJson);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(json::parse(reply.body)[c.member], c.expected);
    }
}

TEST_F(FakeMercadoLibreTest, TokenRoutesRefuseAMissingOrWrongToken) {
    ml.envio("2000", FakeMercadoLibre::envioNormal());
    // Only the registered token APP-1 passes. A wrong or absent token gets 401.
    EXPECT_EQ(client.get(kApi + "orders/2000/shipments?access_token=APP-1", kJson).status, 200);
    EXPECT_EQ(client.get(kApi + "orders/2000/shipments?access_token=APP-2", kJson).status, 401);
    EXPECT_EQ(client.get(kApi + "orders/2000/shipments", kJson).status, 401);
    // Even with the right token, a request without the JSON Content-Type header gets 400.
    EXPECT_EQ(client.get(kApi + "orders/2000/shipments?access_token=APP-1").status, 400) << "no JSON content type";
}

TEST_F(FakeMercadoLibreTest, AVariationReadGivesItsIdAndAttributesToAValidToken) {
    // Only variation 11 of MLM1 is seeded, so the request for 12 gets 404.
    ml.atributosVariacion("MLM1", "11", json::array({{{"id", "SELLER_SKU"}, {"value_name", "A-1"}}}));
    const auto bien = client.get(kApi + "items/MLM1/variations/11?access_token=APP-1", kJson);
    ASSERT_EQ(bien.status, 200);
    const json cuerpo = json::parse(bien.body);
    EXPECT_EQ(cuerpo["id"], 11);
    EXPECT_EQ(cuerpo["attributes"][0]["value_name"], "A-1");
    EXPECT_EQ(client.get(kApi + "items/MLM1/variations/12?access_token=APP-1", kJson).status, 404);
    EXPECT_EQ(client.get(kApi + "items/MLM1/variations/11?access_token=otro", kJson).status, 401);
    // Every request is recorded, including the ones answered 404 and 401.
    EXPECT_EQ(ml.solicitudes(Ruta::Variacion).size(), 3u);
}

TEST_F(FakeMercadoLibreTest, SearchPagesTheSellersOrdersAndScriptedRepliesComeFirst) {
    std::vector<json> orders;
    // Orders 100, 101 and 102 are created for seller 123.
    for (int i = 0; i < 3; ++i) orders.push_back(FakeMercadoLibre::orden({.id = std::to_string(100 + i)}));
    ml.ordenes("123", orders);
    // The first search consumes the scripted 500. Later searches get the normal answer.
    ml.guion(Ruta::Busqueda, {Reply{500, "", {}}});

    // With offset 2 and limit 2 over 3 orders, only the third (id 102) remains, while paging.total
    // stays 3.
    const std::string url = kApi + "orders/search?seller=123&offset=2&limit=2&access_token=APP-1";
    EXPECT_EQ(client.get(url, kJson).status, 500);
    const json page = json::parse(client.get(url, kJson).body);

    EXPECT_EQ(page["paging"]["total"], 3);
    ASSERT_EQ(page["results"].size(), 1u);
    EXPECT_EQ(page["results"][0]["payments"][0]["order_id"], 102);
    EXPECT_EQ(ml.solicitudes(Ruta::Busqueda).size(), 2u);
}

TEST_F(FakeMercadoLibreTest, PaymentsAnswerOnlyOnTheMercadoPagoHost) {
    // Payment 77 carries one charge of 30.5.
    ml.pago("77", FakeMercadoLibre::pagoConCargos({{.importe = 30.5}}));

    EXPECT_EQ(client.get("https://api.mercadopago.com/v1/payments/77?access_token=APP-1", kJson).status, 200);
    // The same path on the MercadoLibre host is not served.
    EXPECT_EQ(client.get(kApi + "v1/payments/77?access_token=APP-1", kJson).status, 404);
}

TEST_F(FakeMercadoLibreTest, CutShortAndDroppedRepliesAreLostConnections) {
    // The cut-short reply and the dropped one each surface as a TransportError. The third request
    // has no script left and gets 200.
    ml.guion(Ruta::Publicaciones, {FakeMercadoLibre::cortada("[{\"code\":200"), Reply::dropped()});
    for (int i = 0; i < 2; ++i) {
        try {
            client.get(kApi + "items?ids=MLM1", kJson);
            ADD_FAILURE() << "no failure";
        } catch (const net::TransportError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Connection lost due to ")) << e.what();
        }
    }
    EXPECT_EQ(client.get(kApi + "items?ids=MLM1", kJson).status, 200);
}

}  // namespace
}  // namespace sorvex::testkit
