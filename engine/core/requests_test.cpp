/*
 * Tests RequestOperations against a local FakeStore. The tests cover which statuses return the
 * body or log a line, the header lines sent by each wrapper, which calls keep the version and
 * page-count headers, byte-for-byte UTF-8 bodies, and a refused connection.
 */
#include "engine/core/requests.h"

#include <gtest/gtest.h>

#include "tests/support/fake_store.h"

namespace sorvex::engine {
namespace {

using testkit::FakeStore;
using testkit::Reply;

class RequestsTest : public ::testing::Test {
protected:
    FakeStore store;
    net::HttpClient client{net::HttpClientSettings{.caFile = {}, .timeoutMs = 5000, .connectTo = {}}};
    std::string storeLog;
    RequestOperations ops{client, storeLog};
    std::string url(const std::string& path) { return store.baseUrl() + path; }
};

struct StatusCase {
    const char* name;
    const char* method;
    int status;
    const char* body;
    bool bodyReturned;
};

// Each case resets the store log and registers its reply before the call, so the log holds only
// that call's line.
TEST_F(RequestsTest, OnlyStatus200GivesTheBodyOtherwiseOneStoreLogLine) {
    const StatusCase cases[] = {
        {"404 from GET", "GET", 404, "{}", false},
        {"201 from POST", "POST", 201, "{\"id\":1}", false},
        {"200 with empty body", "GET", 200, "", true},
        {"200 with body", "POST", 200, "{\"ok\":true}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLog.clear();
        store.on(c.method, "/r", Reply::json(c.status, c.body));
        const std::string result = std::string(c.method) == "GET" ? ops.GetGenerico(url("/r"))
                                                                   : ops.GetGenericoPost(url("/r"), "a=1");
        EXPECT_EQ(ops.gRespuestaPost, c.status);
        EXPECT_EQ(ops.gUltimoPaso, "I10");
        if (c.bodyReturned) {
            EXPECT_EQ(result, c.body);
            EXPECT_EQ(storeLog, "");
        } else {
            EXPECT_EQ(result, "");
            EXPECT_EQ(storeLog, "Error al solicitar el acceso: Código: " + std::to_string(c.status) + ".\r Problema: " +
                                    c.body + "\r");
        }
    }
}

TEST_F(RequestsTest, SendsTheFixedHeaderLinesOfEachOperation) {
    store.on("*", "/h", Reply::json(200, "{}"));
    ops.GetGenerico(url("/h"));
    ops.GetGenericoPost(url("/h"), "a=1&b=%C3%B1");
    // The fake store records every request in order, so index 2 is the Shopify call.
    ops.GetGenericoShopify(url("/h"), "shpat_123");
    const auto reqs = store.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[1].method, "POST");
    EXPECT_EQ(reqs[1].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[1].body, "a=1&b=%C3%B1");
    EXPECT_EQ(reqs[2].header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(reqs[2].header("X-Shopify-Access-Token"), "shpat_123");
    EXPECT_EQ(reqs[2].header("Accept-Encoding"), "identity");
}

TEST_F(RequestsTest, XVersionAndThePageCountAreKeptByGetGenericoOnly) {
    // The reply spells the names differently from the code's lookups, which checks that the header
    // lookup ignores case.
    store.on("*", "/v", Reply{200, "{}", {{"X-Version", "7"}, {"x-wp-totalpages", "3"}}});
    store.on("*", "/nv", Reply::json(200, "{}"));
    ops.GetGenerico(url("/v"));
    EXPECT_EQ(ops.gXVersion, "7");
    EXPECT_EQ(ops.gTotalPaginas, "3");
    ops.GetGenericoShopify(url("/nv"), "t");
    // The Shopify and POST calls leave both fields untouched, so the values from the first call
    // remain.
    ops.GetGenericoPost(url("/nv"), "");
    EXPECT_EQ(ops.gXVersion, "7");
    EXPECT_EQ(ops.gTotalPaginas, "3");
    // A GetGenerico reply without the headers resets both fields to empty.
    ops.GetGenerico(url("/nv"));
    EXPECT_EQ(ops.gXVersion, "");
    EXPECT_EQ(ops.gTotalPaginas, "");
}

TEST_F(RequestsTest, Utf8BodyArrivesByteForByte) {
    store.on("GET", "/u", Reply::json(200, "{\"title\":\"Canción ñandú\"}"));
    EXPECT_EQ(ops.GetGenerico(url("/u")), "{\"title\":\"Canción ñandú\"}");
}

TEST_F(RequestsTest, TransportFailureRaisesAfterMarkingTheStep) {
    // The port is read before the stop, so the address now refuses connections.
    const std::string refused = "http://127.0.0.1:" + std::to_string(store.port());
    store.stop();
    // Seeding a stale body checks that run clears it before the send throws.
    ops.gRespuesta = "viejo";
    EXPECT_THROW(ops.GetGenerico(refused + "/x"), net::TransportError);
    EXPECT_EQ(ops.gUltimoPaso, "I10");
    EXPECT_EQ(ops.gRespuesta, "");
    // A transport failure writes no store-log line, because the log is only written after a
    // response arrives.
    EXPECT_EQ(storeLog, "");
}

}  // namespace
}  // namespace sorvex::engine
