#pragma once
// A scripted web server on 127.0.0.1 that stands in for a store's API (Shopify, WooCommerce, Mercado Libre,
// the relay, ...) in tests. It answers each request from the routes a test gave it and records every request
// exactly as it arrived: request line, header lines in order and spelled as sent, body bytes.
//
//   FakeStore store({.tls = true});
//   store.on("POST", "/admin/oauth/access_token", Reply::json(200, R"({"access_token":"tok"})"));
//   net::HttpClient client({.caFile = testCaFile(), .connectTo = {store.connectTo("tienda.myshopify.com")}});
//   client.post("https://tienda.myshopify.com/admin/oauth/access_token", body, headers);
//   EXPECT_EQ(store.lastRequest().formParam("client_id"), "abc");
//
// A request no route matches gets 404 with an empty body. Routes added later take precedence over earlier
// ones for the same request, so a test can re-script a route half way.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace sorvex::testkit {

// How the fake answers one request.
struct Reply {
    int status = 200;
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};  // sent in this order, as "Name: value"
    std::chrono::milliseconds delay{0};  // wait this long before answering (or dropping)
    bool drop = false;                   // close the connection without sending anything

    static Reply json(int status, std::string body);  // with "Content-Type: application/json; charset=utf-8"
    static Reply dropped();                           // the connection is closed with no answer
};

// A delay no client of the tests waits out, for a reply that must lose against the client's
// time-out however busy the machine is: libcurl notices a stalled transfer only a second or more past
// its limit, and seconds later once an upload has left its speed window. The fake's wait ends when it
// stops, so a test pays its client's time-out, never this.
inline constexpr std::chrono::milliseconds kLateReply = std::chrono::minutes(2);

// One request as the fake received it.
struct RecordedRequest {
    std::string method;
    std::string target;   // as in the request line: path and query, still percent-encoded
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    std::vector<std::string> headerLines;  // every header line in the order received, without the CRLF
    std::string body;     // the bytes received
    bool tls = false;

    std::string path() const;   // target up to '?'
    std::string query() const;  // target after '?' (empty when none)
    // First header of that name (case-insensitive), its value without surrounding blanks.
    std::optional<std::string> header(std::string_view name) const;
    // A query or form-body parameter, percent-decoded ('+' is a blank); the first of that name.
    std::optional<std::string> queryParam(std::string_view name) const;
    std::optional<std::string> formParam(std::string_view name) const;
};

using Handler = std::function<Reply(const RecordedRequest&)>;

struct FakeStoreOptions {
    bool tls = false;                   // HTTPS with a certificate from the test CA
    std::vector<std::string> dnsNames{};  // names the certificate covers; empty: defaultServerNames()
    int port = 0;                       // the port to listen on; 0: any free one
};

class FakeStore {
public:
    explicit FakeStore(FakeStoreOptions options = {});
    ~FakeStore();
    FakeStore(const FakeStore&) = delete;
    FakeStore& operator=(const FakeStore&) = delete;

    int port() const { return port_; }
    bool tls() const { return options_.tls; }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>" (the certificate covers 127.0.0.1).
    std::string baseUrl() const;
    // A libcurl connect-to entry "host:port:127.0.0.1:<our port>": with it in the client's settings,
    // requests to https://host (port 443; 80 without TLS) reach this fake while the URL keeps the real host.
    std::string connectTo(std::string_view host, int hostPort = 0) const;

    // Routes. `method` is "GET", "POST", ... or "*" for any; `path` is compared with the request's path
    // (query excluded); `pathPattern` is an ECMAScript regular expression the whole path must match.
    FakeStore& on(std::string method, std::string path, Reply reply);
    FakeStore& on(std::string method, std::string path, Handler handler);
    // Successive replies to successive requests; the last one repeats.
    FakeStore& onSequence(std::string method, std::string path, std::vector<Reply> replies);
    FakeStore& onPattern(std::string method, std::string pathPattern, Reply reply);
    FakeStore& onPattern(std::string method, std::string pathPattern, Handler handler);

    // Runs `hold` on the server's worker for every request, before its reply is made: the client waits
    // meanwhile (a test changes the database while a push's request is on its way). Empty: none.
    void setHold(std::function<void(const RecordedRequest&)> hold);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    RecordedRequest lastRequest() const;  // throws std::logic_error when there was none
    // The recorded requests with that method and path (query excluded).
    std::vector<RecordedRequest> requestsTo(std::string_view method, std::string_view path) const;
    void clearRequests();

    // Stops accepting, cuts open connections and waits for every worker. The destructor calls it.
    void stop();

private:
    struct Route;
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(int fd);
    Reply answer(const RecordedRequest& request);
    bool waitOrStop(std::chrono::milliseconds delay);
    void addRoute(Route route);

    FakeStoreOptions options_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    void* sslContext_ = nullptr;  // SSL_CTX*, kept out of this header

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<Route>> routes_;
    std::vector<RecordedRequest> requests_;
    std::function<void(const RecordedRequest&)> hold_;
    std::vector<int> openFds_;
    std::list<Worker> workers_;
    std::thread acceptThread_;
};

}  // namespace sorvex::testkit
