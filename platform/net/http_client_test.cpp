/*
 * Exercises HttpClient end to end against FakeStore, an in-process fake server that records each
 * request it receives, and against two raw socket listeners defined here. Two parametrised suites
 * check the wire form of requests and certificate verification under three CA choices. Single
 * tests cover error statuses, unfollowed redirects, case-free header lookup, byte-exact bodies,
 * URL encoding, empty and refused header lines, proxy variables, host mapping through connectTo,
 * and the texts of transport failures. Each test builds its own stores and client; the only state
 * tests share is the process environment, which the proxy test changes and then restores.
 */
#include "platform/net/http_client.h"

#include "tests/support/fake_store.h"
#include "tests/support/test_ca.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace sorvex::net {
namespace {

using testkit::FakeStore;
using testkit::RecordedRequest;
using testkit::Reply;
using ::testing::HasSubstr;

// The text before the first colon; a line without a colon is returned whole, because find gives
// npos and substr(0, npos) keeps everything.
std::string nameOf(const std::string& line) { return line.substr(0, line.find(':')); }

// What the client may add to the caller's lines: nothing but these.
bool isOwnHeader(const std::string& line) {
    // Names are compared with exact case, so a line the client sent as "user-agent" would not
    // count as its own.
    for (const char* name : {"Host", "User-Agent", "Accept", "Content-Length"})
        if (nameOf(line) == name) return true;
    return false;
}

struct SendCase {
    const char* label;
    const char* method;
    const char* target;
    std::vector<std::string> headers;
    std::string body;
};

class SendsRequestAsGiven : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendsRequestAsGiven, HeaderLinesBodyVersionAndAgent) {
    const SendCase& c = GetParam();
    FakeStore store;
    // The handler is registered for the path alone, the part of the target before '?', while the
    // request still carries the whole target with its query.
    store.on(c.method, std::string(c.target).substr(0, std::string(c.target).find('?')), Reply{200, "ok", {}});

    const HttpResponse response =
        HttpClient().send(HttpRequest{c.method, store.baseUrl() + c.target, c.headers, c.body});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ok");
    const RecordedRequest got = store.lastRequest();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.version, "HTTP/1.0");
    // A GET carries no body even when the case supplies one, so the server should have received
    // nothing.
    EXPECT_EQ(got.body, std::string(c.method) == "GET" ? "" : c.body);
    EXPECT_EQ(got.header("User-Agent"), "SecureBlackbox");
    if (std::string(c.method) != "GET") {
        // Only checked for bodies that are sent; for EmptyPut the expected value is "0".
        EXPECT_EQ(got.header("Content-Length"), std::to_string(c.body.size()));
    }

    // The caller's lines arrive byte for byte and in their order; anything else is the client's bare minimum
    // (no Expect, no Accept-Encoding, no Connection, no Content-Type of libcurl's own).
    std::vector<std::string> callers;
    // Every received line must be either one of the caller's lines, matched byte for byte, or one
    // of the four the client may add; anything else fails here.
    for (const auto& line : got.headerLines) {
        if (std::find(c.headers.begin(), c.headers.end(), line) != c.headers.end())
            callers.push_back(line);
        else
            EXPECT_TRUE(isOwnHeader(line)) << "unexpected header line: " << line;
    }
    // The caller's lines were gathered in the order received, so this checks both that all arrived
    // and that their order was kept.
    EXPECT_EQ(callers, c.headers);
}

// The cases cover a GET with a query, a form POST, a PUT whose header keeps a doubled blank and
// whose JSON holds non-ASCII text, an 8000-byte POST that must go without an Expect line, a POST
// with no caller lines, and a PUT with an empty body.
INSTANTIATE_TEST_SUITE_P(
    HttpClient, SendsRequestAsGiven,
    ::testing::Values(
        SendCase{"ShopifyGet", "GET", "/admin/api/2023-01/products.json?limit=250&fields=id,title",
                 {"Content-Type:application/json; charset=UTF-8", "X-Shopify-Access-Token:shpat_123",
                  "Accept-Encoding: identity"},
                 ""},
        SendCase{"FormPost", "POST", "/oauth/token",
                 {"Content-Type: application/x-www-form-urlencoded", "Accept:application/json"},
                 "grant_type=client_credentials&client_id=123&client_secret=s3cr3t"},
        SendCase{"Utf8JsonPut", "PUT", "/items/MLM123?access_token=APP-1",
                 {"Content-Type:application/json;  charset=UTF-8", "Authorization: Bearer t0k"},
                 R"({"title":"Piñata año 2024 – edición","price":10.5})"},
        SendCase{"LargePostWithoutExpect", "POST", "/products.json", {"Content-Type:application/json"},
                 std::string(8000, 'x')},
        SendCase{"PostWithoutHeaderLines", "POST", "/update_precio_stock.php", {}, "TK=abc&SKU=A-1"},
        SendCase{"EmptyPut", "PUT", "/variants/1.json", {"Content-Type:application/json"}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// One store serves every pass: each pass registers the same path again with the next status.
TEST(HttpClient, ErrorStatusesAreAnswersNotFailures) {
    FakeStore store;
    for (int status : {401, 404, 429, 500}) {
        store.on("GET", "/status", Reply{status, R"({"message":"no"})", {}});
        HttpResponse response;
        // ASSERT stops this test at the first throw, since the status and body checks below would
        // be meaningless without a response.
        ASSERT_NO_THROW(response = HttpClient().get(store.baseUrl() + "/status")) << status;
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, R"({"message":"no"})");
    }
}

TEST(HttpClient, RedirectIsReturnedNotFollowed) {
    FakeStore store;
    store.on("GET", "/old", Reply{302, "", {{"Location", "/new"}}});
    store.on("GET", "/new", Reply{200, "moved", {}});

    const HttpResponse response = HttpClient().get(store.baseUrl() + "/old");

    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("location"), "/new");
    // One request in all shows that the client never went on to /new.
    EXPECT_EQ(store.requestCount(), 1u);
}

TEST(HttpClient, ResponseHeaderIsReadByNameInAnyCase) {
    FakeStore store;
    store.on("GET", "/items", Reply{200, "{}", {{"X-Version", "42"}, {"Content-Type", "application/json"}}});

    const HttpResponse response = HttpClient().get(store.baseUrl() + "/items");

    // Lower, mixed and upper case must all find the same header.
    for (const char* name : {"x-version", "X-Version", "X-VERSION"}) EXPECT_EQ(response.header(name), "42") << name;
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_EQ(response.header("x-missing"), std::nullopt);
}

TEST(HttpClient, Utf8BodyArrivesByteForByte) {
    // The literal is split after "\xB1" because a hex escape runs on over any following hex
    // digits, so "\xB1and" would swallow the "a" into the escape.
    const std::string body = "{\"title\":\"Ni\xC3\xB1o \xC3\xB1" "and\xC3\xBA\",\"price\":\"1\xE2\x82\xAC\"}";
    FakeStore store;
    store.on("GET", "/product", Reply::json(200, body));

    const HttpResponse response = HttpClient().get(store.baseUrl() + "/product");

    EXPECT_EQ(response.body, body);
    // The size check catches any re-encoding that would add or drop bytes while still comparing
    // equal to nothing else.
    EXPECT_EQ(response.body.size(), body.size());
}

// URLs are built by joining texts; what cannot stand in a request line goes out percent-encoded, the rest
// exactly as written.
TEST(HttpClient, BlanksAndNonAsciiInTheUrlAreEncodedOnTheWire) {
    // No route is registered, so the fake answers 404; only the target it received matters here.
    FakeStore store;
    const HttpResponse response = HttpClient().get(
        store.baseUrl() +
        "/rest/V1/orders?searchCriteria[filter_groups][0][filters][0][value]=2024-01-31 23:59:59&title=Ni%C3%B1o ñ");

    // Blanks become %20 and a raw ñ becomes %C3%B1, while brackets, colons and the %C3%B1 already
    // in the URL arrive unchanged.
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(store.lastRequest().target,
              "/rest/V1/orders?searchCriteria[filter_groups][0][filters][0][value]=2024-01-31%2023:59:59"
              "&title=Ni%C3%B1o%20%C3%B1");
}

TEST(HttpClient, EmptyHeaderValueIsStillSent) {
    FakeStore store;
    // The first line ends at its colon; it must still reach the server as a header with an empty
    // value.
    HttpClient().get(store.baseUrl() + "/shop.json", {"X-Shopify-Access-Token:", "Accept:application/json"});

    EXPECT_EQ(store.lastRequest().header("X-Shopify-Access-Token"), "");
}

TEST(HttpClient, HeaderLineWithLineBreakIsRefusedBeforeSending) {
    FakeStore store;
    // Both a CRLF pair and a bare LF inside a line make the request invalid.
    for (const char* line : {"X-Shopify-Access-Token:abc\r\nX-Injected: 1", "Authorization: Bearer a\nb"}) {
        EXPECT_THROW(HttpClient().get(store.baseUrl() + "/", {line}), std::invalid_argument) << line;
    }
    // Zero requests shows the check happens before any connection is made.
    EXPECT_EQ(store.requestCount(), 0u);
}

// Both spellings of the proxy variable point at a loopback port where no proxy runs, so honouring
// either would make the request fail.
TEST(HttpClient, ProxySettingsOfTheEnvironmentAreIgnored) {
    FakeStore store;
    store.on("GET", "/ping", Reply{200, "pong", {}});
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);

    HttpResponse response;
    // EXPECT rather than ASSERT, so the variables below are unset even when this check fails.
    EXPECT_NO_THROW(response = HttpClient().get(store.baseUrl() + "/ping"));

    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    EXPECT_EQ(response.body, "pong");
}

// ---- HTTPS -----------------------------------------------------------------------------------------------

struct TlsCase {
    const char* label;
    // A function returning the path, so the case can hold testkit's CA file getters as well as
    // systemStore.
    const std::string& (*caFile)();  // empty text: the system store
    bool trusted;
};

// An empty CA path makes the client use the system store, which does not contain the test CA, so
// this case must be rejected.
const std::string& systemStore() {
    static const std::string none;
    return none;
}

class VerifiesServerCertificate : public ::testing::TestWithParam<TlsCase> {};

TEST_P(VerifiesServerCertificate, AgainstTheConfiguredCa) {
    const TlsCase& c = GetParam();
    FakeStore store({.tls = true});
    store.on("GET", "/admin/api/2023-01/shop.json", Reply::json(200, R"({"shop":{}})"));
    const HttpClient client({.caFile = c.caFile()});
    const std::string url = store.baseUrl() + "/admin/api/2023-01/shop.json";

    if (c.trusted) {
        const HttpResponse response = client.get(url);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, R"({"shop":{}})");
        // The recorded request confirms the exchange really went over TLS.
        EXPECT_TRUE(store.lastRequest().tls);
    } else {
        try {
            client.get(url);
            ADD_FAILURE() << "an untrusted certificate was accepted";
        } catch (const TransportError& e) {
            // The failure text must say that the certificate was the cause.
            EXPECT_THAT(e.what(), HasSubstr("certificate"));
        }
        // No request reached the store, since the handshake failed before any HTTP was sent.
        EXPECT_EQ(store.requestCount(), 0u);
    }
}

// Only the test CA signed the fake's certificate, so it alone is trusted; the system store and an
// unrelated CA must both fail.
INSTANTIATE_TEST_SUITE_P(HttpClient, VerifiesServerCertificate,
                         ::testing::Values(TlsCase{"TestCa", &testkit::testCaFile, true},
                                           TlsCase{"SystemStore", &systemStore, false},
                                           TlsCase{"UnrelatedCa", &testkit::unrelatedCaFile, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(HttpClient, StoreHostNameMappedToLoopbackReachesTheFake) {
    FakeStore store({.tls = true});
    store.on("POST", "/admin/oauth/access_token", Reply::json(200, R"({"access_token":"shpat_1"})"));
    // connectTo sends the store's host name to the fake while the URL keeps that name, so TLS is
    // checked against it.
    const HttpClient client({.caFile = testkit::testCaFile(), .connectTo = {store.connectTo("tienda.myshopify.com")}});

    const HttpResponse response = client.post("https://tienda.myshopify.com/admin/oauth/access_token",
                                              "grant_type=client_credentials&client_id=id&client_secret=s",
                                              {"Content-Type:application/x-www-form-urlencoded"});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"access_token":"shpat_1"})");
    // The Host header carries the name from the URL, not the loopback address actually dialled.
    EXPECT_EQ(store.lastRequest().header("Host"), "tienda.myshopify.com");
    EXPECT_EQ(store.lastRequest().formParam("client_id"), "id");
}

TEST(HttpClient, PlainHttpHostMappedToLoopbackReachesTheFake) {
    FakeStore store;
    store.on("POST", "/amazon/orders.php", Reply{200, "[]", {}});
    const HttpClient client({.connectTo = {store.connectTo("relay.example.com")}});

    EXPECT_EQ(client.post("http://relay.example.com/amazon/orders.php", "TK=t&FINI=2024-01-01").body, "[]");
    EXPECT_EQ(store.lastRequest().header("Host"), "relay.example.com");
    // A plain http URL mapped the same way reaches the fake without TLS.
    EXPECT_FALSE(store.lastRequest().tls);
}

// The test CA is trusted here, so the only thing that can fail is the host-name check: the fake's
// certificate does not cover this name.
TEST(HttpClient, CertificateForAnotherHostIsRejected) {
    FakeStore store({.tls = true});
    const HttpClient client({.caFile = testkit::testCaFile(), .connectTo = {store.connectTo("api.otra-tienda.test")}});

    EXPECT_THROW(client.get("https://api.otra-tienda.test/items"), TransportError);
    EXPECT_EQ(store.requestCount(), 0u);
}

// ---- Transport failures ----------------------------------------------------------------------------------

// A listening socket nobody serves: connections are accepted by the kernel and then nothing happens.
class SilentListener {
public:
    // Binding to port 0 lets the kernel pick a free loopback port, which getsockname then reads
    // back.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        // With listen called and accept never called, the kernel completes up to 8 TCP handshakes
        // into the backlog, so clients connect and then hear nothing.
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }
    int fd() const { return fd_; }

private:
    int fd_;
    int port_;
};

// Two ways of waiting: an HTTP reply delayed for 20 seconds, and a TLS handshake to a listener
// that never answers the client's first message.
TEST(HttpClient, ServerThatDoesNotAnswerInTimeIsAConnectionTimeout) {
    Reply late{200, "too late", {}};
    late.delay = std::chrono::seconds(20);
    FakeStore plain;
    plain.on("GET", "/slow", late);
    SilentListener silent;
    const std::pair<const char*, std::string> cases[] = {
        {"reply never comes", plain.baseUrl() + "/slow"},
        {"TLS handshake never completes", "https://127.0.0.1:" + std::to_string(silent.port()) + "/slow"},
    };
    // A one-second limit, far below the 20-second delay, so only the client's own time-out can end
    // the wait.
    const HttpClient client({.caFile = testkit::testCaFile(), .timeoutMs = 1000});

    for (const auto& [label, url] : cases) {
        const auto start = std::chrono::steady_clock::now();
        try {
            client.get(url);
            ADD_FAILURE() << label << ": no time-out";
        } catch (const TransportError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Connection timeout")) << label;
        }
        // Under five seconds proves the limit from the settings ended the wait rather than the
        // fake's delay.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << label;
    }
    // The plain store did receive its request once; only its reply came too late.
    EXPECT_EQ(plain.requestCount(), 1u);
}

// Binds port 0, reads the chosen port and closes the socket, leaving a port that was free a moment
// ago and now has no listener.
int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);  // nothing listens there now
    return ntohs(address.sin_port);
}

// Each URL fails in a different way, and each failure text must contain libcurl's wording for it.
TEST(HttpClient, TransportFailuresRaiseWithWhatHappened) {
    FakeStore store;
    store.on("GET", "/drop", Reply::dropped());
    struct Failure {
        std::string url;
        const char* expected;
    };
    const Failure failures[] = {
        {"http://127.0.0.1:" + std::to_string(unusedPort()) + "/orders", "Failed to connect"},
        {"https://tienda.invalid/admin/api/2023-01/orders.json", "resolve"},
        {store.baseUrl() + "/drop", "Empty reply"},
    };
    for (const auto& f : failures) {
        try {
            HttpClient().get(f.url);
            ADD_FAILURE() << "no failure for " << f.url;
        } catch (const TransportError& e) {
            EXPECT_THAT(e.what(), HasSubstr(f.expected));
            EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("/orders"))) << "the text must not quote the URL";
        }
    }
}

// A listener that accepts one connection at a time, reads the request and resets the connection
// (SO_LINGER 0) instead of answering.
class ResettingListener {
public:
    // The members are declared listener_, stop_, thread_, so the socket and the flag exist before
    // the thread starts running loop.
    ResettingListener() : thread_([this] { loop(); }) {}
    ~ResettingListener() {
        // The flag is set first and shutdown then wakes the blocked accept, which fails, so loop
        // returns and join completes.
        stop_ = true;
        ::shutdown(listener_.fd(), SHUT_RDWR);
        thread_.join();
    }
    int port() const { return listener_.port(); }

private:
    void loop() {
        while (!stop_) {
            const int client = ::accept(listener_.fd(), nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            // The request is read before the reset, so the client has already sent it and is
            // waiting for the reply when the reset arrives.
            [[maybe_unused]] auto got = ::recv(client, buffer, sizeof buffer, 0);
            // SO_LINGER on with a zero time makes close send a TCP reset instead of an orderly
            // close.
            const linger reset{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(client);
        }
    }
    SilentListener listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A reply that does not arrive whole is a lost connection, which the pulls restart on; a reply that
// does not arrive in time is a time-out; a port where nothing listens is neither.
TEST(HttpClient, LostConnectionTimeoutAndRefusalAreToldApart) {
    // The body is far shorter than the 400 bytes its Content-Length announces, and then the
    // connection ends.
    Reply cutShort{200, R"({"results":[)", {{"Content-Length", "400"}}};
    Reply late{200, "{}", {}};
    late.delay = std::chrono::seconds(20);
    FakeStore plain;
    FakeStore tls({.tls = true});
    // The same three routes go on both stores, so each failure can be tried with and without TLS.
    for (FakeStore* store : {&plain, &tls}) {
        store->on("GET", "/orders/drop", Reply::dropped());
        store->on("GET", "/orders/cut", cutShort);
        store->on("GET", "/orders/late", late);
    }
    ResettingListener resetting;
    struct Case {
        const char* label;
        std::string url;
        const char* prefix;  // nullptr: neither kind of text
    };
    // Dropped, cut-short and reset connections must read as lost, the late reply as a time-out,
    // and a refused connection as neither.
    const Case cases[] = {
        {"dropped", plain.baseUrl() + "/orders/drop", "Connection lost due to "},
        {"dropped over TLS", tls.baseUrl() + "/orders/drop", "Connection lost due to "},
        {"cut short", plain.baseUrl() + "/orders/cut", "Connection lost due to "},
        {"cut short over TLS", tls.baseUrl() + "/orders/cut", "Connection lost due to "},
        {"reset", "http://127.0.0.1:" + std::to_string(resetting.port()) + "/orders/reset", "Connection lost due to "},
        {"too late", tls.baseUrl() + "/orders/late", "Connection timeout"},
        {"refused", "http://127.0.0.1:" + std::to_string(unusedPort()) + "/orders/none", nullptr},
    };
    const HttpClient client({.caFile = testkit::testCaFile(), .timeoutMs = 1000});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            client.get(c.url);
            ADD_FAILURE() << "no failure";
        } catch (const TransportError& e) {
            const std::string text = e.what();
            if (c.prefix) {
                EXPECT_TRUE(text.starts_with(c.prefix)) << text;
            } else {
                // A refused connection is a transport failure of its own kind and must match
                // neither prefix.
                EXPECT_THAT(text, ::testing::Not(HasSubstr("Connection lost"))) << text;
                EXPECT_THAT(text, ::testing::Not(HasSubstr("Connection timeout"))) << text;
            }
            EXPECT_THAT(text, ::testing::Not(HasSubstr("/orders"))) << "the text must not quote the URL";
        }
    }
}

// ---- Encoders --------------------------------------------------------------------------------------------

TEST(PercentEncode, KeepsOnlyUnreservedCharacters) {
    // Unreserved characters pass through unchanged; a blank, "+", the separators and "%" itself
    // are all encoded, and empty input gives empty output.
    const std::pair<const char*, const char*> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"Playera roja+azul", "Playera%20roja%2Bazul"},
        {"niño", "ni%C3%B1o"},
        {"a&b=c/d?e#f%", "a%26b%3Dc%2Fd%3Fe%23f%25"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(percentEncode(text), encoded) << text;
}

TEST(FormEncode, JoinsEncodedPairs) {
    // Both names and values are encoded, so the "+" and "&" inside the secret cannot be read as
    // separators.
    EXPECT_EQ(formEncode({{"grant_type", "client_credentials"}, {"client_secret", "a+b&c"}, {"nota", "año 1"}}),
              "grant_type=client_credentials&client_secret=a%2Bb%26c&nota=a%C3%B1o%201");
    // No fields give an empty text, with no stray "&" or "=".
    EXPECT_EQ(formEncode({}), "");
}

}  // namespace
}  // namespace sorvex::net
