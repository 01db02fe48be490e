/*
 * Runs FakeStore against the real net::HttpClient over loopback. The tests cover unmatched routes,
 * route precedence and whole-path patterns, reply sequences, handler parameter decoding with
 * handler exceptions turned into 500, and stop() cutting a delayed reply short. Each test builds
 * its own store on a free port, so no state passes between tests.
 */
#include "tests/support/fake_store.h"

#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace sorvex::testkit {
namespace {

TEST(FakeStore, AnswersUnknownRoutesWith404AndRecordsThem) {
    FakeStore store;
    // The target is recorded with its query still attached, even though no route matched.
    const auto response = net::HttpClient().get(store.baseUrl() + "/nada?x=1");

    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "");
    ASSERT_EQ(store.requestCount(), 1u);
    EXPECT_EQ(store.lastRequest().target, "/nada?x=1");
}

TEST(FakeStore, LaterRouteWinsAndPatternsMatchTheWholePath) {
    FakeStore store;
    // The "*" route is added first, so the GET pattern added after it wins for GET, and only other
    // methods such as PUT fall through to it.
    store.on("*", "/items/1.json", Reply{200, "any method", {}});
    store.onPattern("GET", R"(/items/\d+\.json)", [](const RecordedRequest& r) {
        // "/items/" is 7 characters and ".json" is 5, so for "/items/1.json" (13 characters) the
        // call is substr(7, 1), which gives "1".
        return Reply{200, "item " + r.path().substr(7, r.path().size() - 12), {}};
    });
    const net::HttpClient client;

    EXPECT_EQ(client.get(store.baseUrl() + "/items/1.json").body, "item 1");
    EXPECT_EQ(client.put(store.baseUrl() + "/items/1.json", "{}").body, "any method");
    // The pattern must match the whole path and the exact route needs equal paths, so the trailing
    // "x" leaves no route and gives 404.
    EXPECT_EQ(client.get(store.baseUrl() + "/items/1.jsonx").status, 404);
    // requestsTo compares the method as well as the query-free path, so the PUT to the same path
    // is not counted.
    EXPECT_EQ(store.requestsTo("GET", "/items/1.json").size(), 1u);
}

TEST(FakeStore, SequenceRepeatsItsLastReply) {
    FakeStore store;
    // A 429 followed by a 201 mimics a rate-limited create that succeeds on retry. The third
    // request gets the repeated last reply.
    store.onSequence("POST", "/items", {Reply{429, "later", {}}, Reply{201, "made", {}}});
    const net::HttpClient client;

    std::vector<long> statuses;
    for (int i = 0; i < 3; ++i) statuses.push_back(client.post(store.baseUrl() + "/items", "{}").status);

    EXPECT_EQ(statuses, (std::vector<long>{429, 201, 201}));
}

TEST(FakeStore, HandlerSeesDecodedParametersAndItsFailureBecomes500) {
    FakeStore store;
    store.on("POST", "/token", [](const RecordedRequest& r) {
        // The body "client_secret=a%2Bb+c" decodes to "a+b c": %2B becomes '+' and a bare '+'
        // becomes a blank.
        if (r.formParam("client_secret") != "a+b c") throw std::runtime_error("wrong secret");
        return Reply::json(200, "{\"q\":\"" + r.queryParam("site").value_or("?") + "\"}");
    });
    const net::HttpClient client;

    const auto good = client.post(store.baseUrl() + "/token?site=M%C3%A9xico", "client_secret=a%2Bb+c");
    const auto bad = client.post(store.baseUrl() + "/token", "client_secret=x");

    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.body, "{\"q\":\"México\"}");
    EXPECT_EQ(good.header("Content-Type"), "application/json; charset=utf-8");
    // The handler's exception becomes a 500 whose body carries the exception's message.
    EXPECT_EQ(bad.status, 500);
    EXPECT_NE(bad.body.find("wrong secret"), std::string::npos);
}

TEST(FakeStore, StopCutsADelayedReplyShort) {
    // The store is held by unique_ptr so the test can destroy it with reset() while the client is
    // still waiting.
    auto store = std::make_unique<FakeStore>();
    Reply late{200, "", {}};
    late.delay = std::chrono::seconds(30);
    store->on("GET", "/slow", late);
    const std::string url = store->baseUrl() + "/slow";
    // The client runs on its own thread because get() blocks until the server answers or closes
    // the connection.
    std::thread client([&] { EXPECT_THROW(net::HttpClient().get(url), net::TransportError); });
    while (store->requestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // The polling loop above makes sure the request has arrived and its 30-second wait is under
    // way before the store is destroyed.
    const auto start = std::chrono::steady_clock::now();
    store.reset();
    client.join();
    // The bound is far below the 30-second delay, so passing shows that stop() ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace sorvex::testkit
