/*
 * Exercises shopifyHost and GenerarTokenShopify against a fake TLS store reached under the shop's
 * real host name. The cases cover a successful exchange and its request, the address forms an
 * owner may type, and credentials with form characters. They also cover the replies and blank
 * arguments that give an empty token, and a certificate the client does not trust.
 */
#include "shared/shopify_token.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/support/fake_store.h"
#include "tests/support/test_ca.h"

namespace sorvex {
namespace {

using testkit::FakeStore;
using testkit::Reply;

constexpr const char* kPath = "/admin/oauth/access_token";

// The client trusts the test CA and connects tienda.myshopify.com to the fake store, so every
// request in these tests goes over TLS to it.
class ShopifyTokenTest : public ::testing::Test {
protected:
    FakeStore store{{.tls = true}};
    net::HttpClient client{{.caFile = testkit::testCaFile(),
                            .timeoutMs = 5000,
                            .connectTo = {store.connectTo("tienda.myshopify.com")}}};
};

TEST_F(ShopifyTokenTest, ExchangesTheClientCredentialsForTheShopsToken) {
    store.on("POST", kPath, Reply::json(200, R"({"access_token":"shpat_123","scope":"read_products"})"));

    long status = -1;
    // Each argument carries blanks that must be trimmed, and status starts at -1 so its 200 proves
    // it was written.
    EXPECT_EQ(GenerarTokenShopify(client, " tienda ", " cid_1 ", " shpss_abc ", &status), "shpat_123");
    EXPECT_EQ(status, 200);

    ASSERT_EQ(store.requestCount(), 1u);
    const auto request = store.lastRequest();
    EXPECT_TRUE(request.tls);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kPath);
    EXPECT_EQ(request.header("Host"), "tienda.myshopify.com");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // The body keeps the order grant_type, client_id, client_secret, with the trimmed values
    // unchanged.
    EXPECT_EQ(request.body, "grant_type=client_credentials&client_id=cid_1&client_secret=shpss_abc");
}

TEST_F(ShopifyTokenTest, AShopNameThatAlreadyHoldsTheSuffixIsUsedAsItIs) {
    store.on("POST", kPath, Reply::json(200, R"({"access_token":"tok"})"));
    EXPECT_EQ(GenerarTokenShopify(client, "  Tienda.MyShopify.com ", "id", "secret"), "tok");
    ASSERT_EQ(store.requestCount(), 1u);
    // A name already holding the suffix is not lowered: the Host header keeps the owner's letter
    // case.
    EXPECT_EQ(store.lastRequest().header("Host"), "Tienda.MyShopify.com");
    EXPECT_EQ(shopifyHost("tienda"), "tienda.myshopify.com");
}

// The forms an owner types or pastes from the browser: each gives the shop's host alone.
TEST(ShopifyHost, EveryFormOfTheAddressGivesTheHost) {
    const std::pair<const char*, const char*> casos[] = {
        {"tienda", "tienda.myshopify.com"},
        {"tienda.myshopify.com", "tienda.myshopify.com"},
        {"  tienda.myshopify.com \t", "tienda.myshopify.com"},
        {"https://tienda.myshopify.com/", "tienda.myshopify.com"},
        {"http://tienda.myshopify.com", "tienda.myshopify.com"},
        {"tienda.myshopify.com/admin", "tienda.myshopify.com"},
        {" HTTPS://tienda.myshopify.com/admin/products?selectedView=all ", "tienda.myshopify.com"},
        {"https://tienda", "tienda.myshopify.com"},
        {"Tienda.MyShopify.com", "Tienda.MyShopify.com"},
    };
    for (const auto& [direccion, host] : casos) EXPECT_EQ(shopifyHost(direccion), host) << direccion;
}

TEST_F(ShopifyTokenTest, CredentialsWithFormCharactersReachTheShopIntact) {
    store.on("POST", kPath, Reply::json(200, R"({"access_token":"tok"})"));
    EXPECT_EQ(GenerarTokenShopify(client, "tienda", "a&b", "x+y=z"), "tok");
    const auto request = store.lastRequest();
    // formParam gives each value as the store reads it from the form, so exact matches show '&',
    // '+' and '=' did not split the body.
    EXPECT_EQ(request.formParam("client_id"), "a&b");
    EXPECT_EQ(request.formParam("client_secret"), "x+y=z");
    EXPECT_EQ(request.formParam("grant_type"), "client_credentials");
}

// One refused reply: the test's name, the reply the store gives, and the status
// GenerarTokenShopify must report.
struct RefusedCase {
    const char* name;
    Reply reply;
    long status;
};

class ShopifyTokenRefused : public ShopifyTokenTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ShopifyTokenRefused, GivesAnEmptyTokenWithoutThrowing) {
    store.on("POST", kPath, GetParam().reply);
    long status = -1;
    // Both out parameters start non-empty, so the test proves the function overwrites or clears
    // each of them.
    std::string token = "before", transporte = "before";
    EXPECT_NO_THROW(token = GenerarTokenShopify(client, "tienda", "id", "secret", &status, &transporte));
    EXPECT_EQ(token, "");
    EXPECT_EQ(status, GetParam().status);
    // Only a request without an answer gives the transport's message.
    if (GetParam().status == 0)
        EXPECT_TRUE(transporte.starts_with("Connection lost due to ")) << transporte;
    else
        EXPECT_EQ(transporte, "");
    // Every refusal, the dropped connection included, costs exactly one request.
    EXPECT_EQ(store.requestCount(), 1u);
}

// Among these, ServerError carries an access_token yet is refused for its status, EmptyBody holds
// only blanks, and ConnectionDropped is the one case with status 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, ShopifyTokenRefused,
    ::testing::Values(
        RefusedCase{"Unauthorized", Reply::json(401, R"({"error":"invalid_client"})"), 401},
        RefusedCase{"ServerError", Reply::json(500, R"({"access_token":"no"})"), 500},
        RefusedCase{"NoTokenMember", Reply::json(200, R"({"scope":"x"})"), 200},
        RefusedCase{"NullToken", Reply::json(200, R"({"access_token":null})"), 200},
        RefusedCase{"NotJson", Reply{200, "<html>ok</html>"}, 200},
        RefusedCase{"JsonArray", Reply::json(200, R"(["access_token"])"), 200},
        RefusedCase{"EmptyBody", Reply{200, "  \r\n"}, 200},
        RefusedCase{"ConnectionDropped", Reply::dropped(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One set of arguments with a blank member; spaces or tabs alone count as blank after trimming.
struct BlankCase {
    const char* name;
    const char* shop;
    const char* id;
    const char* secret;
};

class ShopifyTokenBlank : public ShopifyTokenTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(ShopifyTokenBlank, SendsNothingAndGivesAnEmptyToken) {
    store.on("POST", kPath, Reply::json(200, R"({"access_token":"tok"})"));
    long status = -1;
    EXPECT_EQ(GenerarTokenShopify(client, GetParam().shop, GetParam().id, GetParam().secret, &status), "");
    // Status is reset to 0 before the blank check, and the store sees no request.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(store.requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ShopifyTokenBlank,
                         ::testing::Values(BlankCase{"Shop", "  ", "id", "secret"},
                                           BlankCase{"ClientId", "tienda", "", "secret"},
                                           BlankCase{"Secret", "tienda", "id", " \t"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The client trusts an unrelated CA, so the handshake with the store fails and no token comes
// back.
TEST(ShopifyTokenTransport, AnUntrustedCertificateGivesAnEmptyToken) {
    FakeStore store({.tls = true});
    store.on("POST", kPath, Reply::json(200, R"({"access_token":"tok"})"));
    net::HttpClient client({.caFile = testkit::unrelatedCaFile(),
                            .timeoutMs = 5000,
                            .connectTo = {store.connectTo("tienda.myshopify.com")}});
    EXPECT_EQ(GenerarTokenShopify(client, "tienda", "id", "secret"), "");
}

}  // namespace
}  // namespace sorvex
