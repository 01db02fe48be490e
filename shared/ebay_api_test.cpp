/*
 * Tests ConsumoAPIEbay against a fake eBay served over TLS. The client's connectTo routes the live
 * host name to the fake, so the request keeps the real target and Host header. The tests check the
 * six header lines and their order, where extra headers go, and that every failure comes back as
 * error text without raising and without the token from the body.
 */
#include "shared/ebay_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/text/reply_quote.h"
#include "tests/support/fake_ebay.h"
#include "tests/support/fake_store.h"
#include "tests/support/test_ca.h"

namespace sorvex {
namespace {

using ::testing::HasSubstr;
using testkit::FakeEbay;
using testkit::Reply;

const std::string kBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><GetTokenStatusRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
    "<RequesterCredentials><eBayAuthToken>ebay-token</eBayAuthToken></RequesterCredentials>"
    "<ErrorLanguage>es_ES</ErrorLanguage></GetTokenStatusRequest>";

class EbayApiTest : public ::testing::Test {
protected:
    // Declared in dependency order: the fake eBay is attached to the store, and the client
    // connects to the fake.
    testkit::FakeStore store{{.tls = true}};
    FakeEbay ebay{store};
    // The one-second time-out makes the case that delays its reply by twenty seconds end as
    // "Connection timeout".
    net::HttpClient client{{.caFile = testkit::testCaFile(), .timeoutMs = 1000, .connectTo = {ebay.connectTo()}}};
};

TEST_F(EbayApiTest, SendsTheSixHeaderLinesInOrderWithTheCallNameAsGiven) {
    const RespuestaEbay r = ConsumoAPIEbay(client, kBody, "GetTokenStatus");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.estado, 200);
    EXPECT_THAT(r.resultado, HasSubstr("<Status>Active</Status>"));
    EXPECT_EQ(r.cuerpo, r.resultado);
    EXPECT_TRUE(ebay.problems().empty()) << ::testing::PrintToString(ebay.problems());

    const auto request = store.lastRequest();
    EXPECT_EQ(request.target, "/ws/api.dll");
    EXPECT_EQ(request.header("Host"), "api.ebay.com");
    std::vector<std::string> ours;
    // Keeps only the lines the code sets; lines the transport adds, such as Host, are left out of
    // the comparison.
    for (const std::string& line : request.headerLines)
        if (line.rfind("X-EBAY-", 0) == 0 || line.rfind("Content-Type", 0) == 0) ours.push_back(line);
    EXPECT_EQ(ours, (std::vector<std::string>{"X-EBAY-API-COMPATIBILITY-LEVEL:1149",
                                              "X-EBAY-API-APP-NAME:Sorvex-Sync-PRD-3b7e0d52a-91f4c6e8",
                                              "X-EBAY-API-DEV-NAME:7e2d94b1-c3a8-4f60-9b2e-d15a8c7f3e09",
                                              "X-EBAY-API-SITEID:0", "X-EBAY-API-CALL-NAME:GetTokenStatus",
                                              "Content-Type:application/xml"}));
    EXPECT_EQ(request.body, kBody);
}

TEST_F(EbayApiTest, ExtraHeadersGoBetweenTheCallNameAndTheContentType) {
    ConsumoAPIEbay(client, kBody, "GetTokenStatus", {"X-EBAY-API-CERT-NAME:cert"});
    const auto lines = store.lastRequest().headerLines;
    const auto tipo = std::find(lines.begin(), lines.end(), "Content-Type:application/xml");
    const auto cert = std::find(lines.begin(), lines.end(), "X-EBAY-API-CERT-NAME:cert");
    const auto llamada = std::find(lines.begin(), lines.end(), "X-EBAY-API-CALL-NAME:GetTokenStatus");
    ASSERT_NE(cert, lines.end());
    EXPECT_LT(llamada, cert);
    EXPECT_LT(cert, tipo);
}

TEST_F(EbayApiTest, FailuresComeBackAsTheErrorTextAndNeverRaise) {
    // As long a header line as the transport takes in (it refuses one of a megabyte, "Out of memory").
    const std::string enorme(90000, 'h');
    struct Case {
        const char* name;
        Reply reply;
        long status;
        std::string error;        // exact, or a part of it when `partial`
        bool partial;
        bool bodyKept;
    };
    const Case cases[] = {
        {"500 con cuerpo XML", FakeEbay::xmlError(500), 500, std::string(kEbayErrorConexion), false, true},
        {"429 con cuerpo XML", FakeEbay::xmlError(429, "Demasiadas solicitudes."), 429, std::string(kEbayErrorConexion), false, true},
        {"Host-Header en 200", Reply{200, "<x/>", {{"Host-Header", "Servidor en mantenimiento"}}}, 200,
         "Servidor en mantenimiento", false, true},
        {"Host-Header enorme", Reply{200, "<x/>", {{"Host-Header", enorme}}}, 200,
         enorme.substr(0, text::kCitaRespuesta) + " ... (" + std::to_string(enorme.size()) +
             " bytes)",
         false, true},
        {"sin respuesta", Reply{200, "", {}, std::chrono::seconds(20)}, 0, "Connection timeout", true, false},
        {"conexión cortada", Reply::dropped(), 0, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fake's normal reply with this case's reply for every call.
        ebay.intercept([&](const testkit::EbayCall&) -> std::optional<Reply> { return c.reply; });
        RespuestaEbay r;
        EXPECT_NO_THROW(r = ConsumoAPIEbay(client, kBody, "GetTokenStatus"));
        EXPECT_EQ(r.estado, c.status);
        if (c.partial)
            EXPECT_THAT(r.error, HasSubstr(c.error));
        else
            EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(r.error.empty());
        if (c.status != 200) {
            EXPECT_EQ(r.resultado, "");
        }
        if (c.bodyKept) {
            EXPECT_EQ(r.cuerpo, c.reply.body);
        }
        // The body's token must never surface in the error text.
        EXPECT_EQ(r.error.find("ebay-token"), std::string::npos);
    }
}

}  // namespace
}  // namespace sorvex
