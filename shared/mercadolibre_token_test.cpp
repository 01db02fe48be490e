/*
 * Runs GeneraTokenML against a fake Mercado Libre whose registered application has a secret
 * holding '&', '#', '%' and '+'. It checks the request the fake receives, a refusal turned into
 * error text, and the replies that leave members empty or throw.
 */
#include "shared/mercadolibre_token.h"

#include <gtest/gtest.h>

#include "tests/support/fake_mercadolibre.h"

namespace sorvex {
namespace {

using testkit::FakeMercadoLibre;
using testkit::Reply;
using Ruta = FakeMercadoLibre::Ruta;

class GeneraTokenMLTest : public ::testing::Test {
protected:
    FakeMercadoLibre ml;
    net::HttpClient client{ml.clientSettings()};

    GeneraTokenMLTest() {
        ml.aplicacion({.clientId = "1234", .secret = "a&b#c%d+e", .token = "APP_USR-1", .userId = "2000001234567"});
    }
};

TEST_F(GeneraTokenMLTest, Status200FillsTokenAndUserIdAndTheSecretArrivesIntact) {
    const TokenML result = GeneraTokenML(client, "1234", "a&b#c%d+e");

    EXPECT_EQ(result.token, "APP_USR-1");
    EXPECT_EQ(result.userId, "2000001234567");
    EXPECT_EQ(result.error, "");
    // Only requests to the token route are counted, and exactly one must have been sent.
    const auto requests = ml.solicitudes(Ruta::Token);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Host"), "api.mercadolibre.com");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].queryParam("grant_type"), "client_credentials");
    EXPECT_EQ(requests[0].queryParam("client_id"), "1234");
    // The fake lists the secrets it received as read back from the query. A single exact match
    // shows that none of the four special characters split or altered the secret.
    EXPECT_EQ(ml.secretosRecibidos(), std::vector<std::string>{"a&b#c%d+e"});
}

TEST_F(GeneraTokenMLTest, ARefusalIsAnErrorTextWithStatusAndBodyNotAnException) {
    ml.guion(Ruta::Token, {Reply::json(400, R"({"message":"invalid_grant"})")});

    TokenML result;
    ASSERT_NO_THROW(result = GeneraTokenML(client, "1234", "a&b#c%d+e"));

    EXPECT_EQ(result.error,
              "Error al solicitar el acceso a Mercado Libre: Código: 400.\r Problema: {\"message\":\"invalid_grant\"}");
    EXPECT_EQ(result.token, "");
    EXPECT_EQ(result.userId, "");
}

TEST_F(GeneraTokenMLTest, AnUnreadable200GivesNeitherTokenNorErrorAndATransportFailureThrows) {
    // The three scripted replies are served in order, one per call below: an HTML page with status
    // 200, a token without user_id, then a dropped connection.
    ml.guion(Ruta::Token, {FakeMercadoLibre::html(200), Reply::json(200, R"({"access_token":"T"})"), Reply::dropped()});

    const TokenML html = GeneraTokenML(client, "1234", "x");
    EXPECT_EQ(html.token + html.userId + html.error, "");
    const TokenML withoutUser = GeneraTokenML(client, "1234", "x");
    EXPECT_EQ(withoutUser.token, "T");
    EXPECT_EQ(withoutUser.userId, "");
    EXPECT_THROW(GeneraTokenML(client, "1234", "x"), net::TransportError);
}

}  // namespace
}  // namespace sorvex
