#include "tests/support/fake_store.h"

#include "tests/support/test_ca.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace sorvex::testkit {

// A registered handler. Method "*" matches any request method, and when pattern is set it must
// match the whole path, query excluded.
struct FakeStore::Route {
    std::string method;
    std::string path;                  // exact path, or empty when `pattern` is used
    std::optional<std::regex> pattern;
    Handler handler;
};

namespace {

// Compares header names without regard to case. Passing unsigned char to tolower avoids negative
// arguments for non-ASCII bytes.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs at both ends only; an all-blank input gives "".
std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form and query encoding: '+' becomes a space and %XX a byte, so "a+b%2Cc" becomes "a
// b,c". A '%' not followed by two hex digits is kept literally.
std::string formDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Scans name=value pairs split on '&', decodes both parts and returns the first pair whose name
// matches. In "limit=5&since_id=7", since_id gives "7". A name without '=' gives "", and an absent
// name gives nullopt.
std::optional<std::string> findParam(std::string_view encoded, std::string_view name) {
    while (!encoded.empty()) {
        const auto amp = encoded.find('&');
        const std::string_view pair = encoded.substr(0, amp);
        const auto eq = pair.find('=');
        if (formDecode(pair.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        encoded.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// Supplies only the phrase of the status line. An unlisted status gets the generic "Status", and
// the number sent is still reply.status.
const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// One accepted connection, plain or TLS.
class Channel {
public:
    // Without a context the channel is plain TCP. The channel never closes fd; the worker in
    // acceptLoop does that after serve returns.
    Channel(int fd, SSL_CTX* context) : fd_(fd) {
        if (context) {
            ssl_ = SSL_new(context);
            SSL_set_fd(ssl_, fd_);
        }
    }
    ~Channel() {
        if (ssl_) SSL_free(ssl_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The TLS handshake; a client that rejects our certificate ends here.
    bool open() { return !ssl_ || SSL_accept(ssl_) == 1; }

    // Returns the number of bytes read, or 0 or a negative value when the peer closed, the read
    // failed or the receive time-out expired.
    long read(char* buffer, int size) {
        if (ssl_) return SSL_read(ssl_, buffer, size);
        return ::recv(fd_, buffer, size, 0);
    }

    // Loops because either call may write only part of the data. On the plain path, MSG_NOSIGNAL
    // keeps a closed peer from raising SIGPIPE.
    bool write(std::string_view data) {
        while (!data.empty()) {
            const long n = ssl_ ? SSL_write(ssl_, data.data(), static_cast<int>(data.size()))
                                : ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Sends the TLS close_notify so the client sees a clean end of stream; does nothing for plain
    // TCP.
    void closeNotify() {
        if (ssl_) SSL_shutdown(ssl_);
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
};

// Reads one request; false when the client went away before sending a whole one.
bool readRequest(Channel& channel, RecordedRequest& request) {
    // Reads header bytes until the blank line and refuses the request after 1 MiB without one.
    // Bytes read past the blank line are the start of the body.
    std::string data;
    char buffer[16384];
    std::size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > (1u << 20)) return false;
        const long n = channel.read(buffer, sizeof buffer);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    std::string_view head(data.data(), headEnd);
    auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    // The method ends at the first space and the version begins after the last, so everything
    // between is the target. A line with fewer than two spaces is refused.
    const auto sp1 = requestLine.find(' ');
    const auto sp2 = requestLine.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return false;
    request.method = requestLine.substr(0, sp1);
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    request.version = requestLine.substr(sp2 + 1);
    // Each step drops the previous line and its CRLF. The last header runs to the end of head,
    // because its CRLF belongs to the terminator.
    while (lineEnd != std::string_view::npos) {
        head.remove_prefix(lineEnd + 2);
        lineEnd = head.find("\r\n");
        request.headerLines.emplace_back(head.substr(0, lineEnd));
    }

    request.body = data.substr(headEnd + 4);
    // Without Content-Length the body is taken as empty. A value that is not only digits refuses
    // the request.
    std::size_t length = 0;
    if (auto value = request.header("Content-Length")) {
        const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
        if (error != std::errc() || end != value->data() + value->size()) return false;
    }
    while (request.body.size() < length) {
        const long n = channel.read(buffer, sizeof buffer);
        if (n <= 0) return false;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    // Bytes beyond Content-Length, such as a pipelined second request, are discarded.
    request.body.resize(std::min(request.body.size(), length));
    return true;
}

// Adds Content-Length from the body unless the reply set one in any letter case. Connection: close
// is always sent because each connection serves one request. For example, Reply{404, ""} becomes
// "HTTP/1.1 404 Not Found" with Content-Length: 0 and Connection: close.
std::string responseText(const Reply& reply) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        text += name + ": " + value + "\r\n";
        hasLength = hasLength || equalsNoCase(name, "Content-Length");
    }
    if (!hasLength) text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text + reply.body;
}

}  // namespace

// The only header set is the JSON content type; the body is sent as given.
Reply Reply::json(int status, std::string body) {
    return Reply{status, std::move(body), {{"Content-Type", "application/json; charset=utf-8"}}};
}

// A reply with drop set is never written. serve returns and the worker closes the socket, so the
// client sees the connection cut after sending its request.
Reply Reply::dropped() {
    Reply reply;
    reply.drop = true;
    return reply;
}

// Returns the target up to '?', so route matching never sees the query string.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

std::string RecordedRequest::query() const {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

// Returns the first header line whose name matches without regard to case, with the value trimmed.
// Lines without a colon are skipped.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& line : headerLines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && equalsNoCase(trim(std::string_view(line).substr(0, colon)), name))
            return trim(std::string_view(line).substr(colon + 1));
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::queryParam(std::string_view name) const {
    return findParam(query(), name);
}

std::optional<std::string> RecordedRequest::formParam(std::string_view name) const {
    return findParam(body, name);
}

FakeStore::FakeStore(FakeStoreOptions options) : options_(std::move(options)) {
    // A client that hangs up while we write must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);

    // An empty dnsNames uses the default test certificate; otherwise the one serverCertificate
    // returns for those names is used.
    if (options_.tls) {
        const ServerCertificate& cert = options_.dnsNames.empty() ? defaultServerCertificate()
                                                                  : serverCertificate(options_.dnsNames);
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (!context || SSL_CTX_use_certificate_chain_file(context, cert.certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, cert.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            if (context) SSL_CTX_free(context);
            throw std::runtime_error("fake store: cannot load the test certificate");
        }
        sslContext_ = context;
    }

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::system_error(errno, std::generic_category(), "fake store: socket");
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(options_.port));  // 0: any free port
    socklen_t size = sizeof address;
    // getsockname reads back the port the kernel chose when options_.port is 0. The wake pipe is
    // created last.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 || ::pipe(wakeFds_) != 0) {
        // errno is saved first because the close calls in stop() may overwrite it.
        const int error = errno;
        stop();
        throw std::system_error(error, std::generic_category(), "fake store: listen");
    }
    port_ = ntohs(address.sin_port);
    // The socket listens already, so a client may connect as soon as the constructor returns.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeStore::~FakeStore() { stop(); }

// Setting the flag and shutting down open sockets under the lock makes blocked worker reads
// return. notify_all ends any delay in waitOrStop, and the pipe byte wakes poll in acceptLoop. The
// accept thread is joined before the workers, so no new worker starts during the joins.
// Descriptors are reset to -1, so a second call closes nothing.
void FakeStore::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    stopped_.notify_all();
    if (wakeFds_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] auto ignored = ::write(wakeFds_[1], &byte, 1);
    }
    if (acceptThread_.joinable()) acceptThread_.join();
    for (auto& worker : workers_)
        if (worker.thread.joinable()) worker.thread.join();
    workers_.clear();
    for (int* fd : {&listenFd_, &wakeFds_[0], &wakeFds_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    // The TLS context is freed only after every worker has finished with its channel.
    if (sslContext_) SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
    sslContext_ = nullptr;
}

// poll waits with no time-out on the listening socket and the wake pipe. Any event on the pipe
// ends the loop, even when connections are pending.
void FakeStore::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and polling resumes.
        if (fd < 0) continue;

        std::lock_guard lock(mutex_);
        // Checked under the lock that stop() uses, so a socket accepted while stopping is closed
        // instead of escaping stop()'s shutdown.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Join the workers that are done, so a long test does not pile up finished threads.
        workers_.remove_if([](Worker& w) {
            if (!w.done) return false;
            w.thread.join();
            return true;
        });
        // The fd is recorded before the thread starts, so stop() can shut it down. workers_ is a
        // std::list, so the reference captured below stays valid while other workers are added and
        // removed.
        openFds_.push_back(fd);
        Worker& worker = workers_.emplace_back();
        worker.thread = std::thread([this, fd, &worker] {
            serve(fd);
            {
                std::lock_guard lock(mutex_);
                // The fd leaves openFds_ before close, so stop() never shuts down a descriptor
                // number the process may already have reused.
                openFds_.erase(std::find(openFds_.begin(), openFds_.end(), fd));
            }
            ::close(fd);
            // Set last, so a worker joined by the reaping above is already past everything that
            // uses fd.
            worker.done = true;
        });
    }
}

void FakeStore::serve(int fd) {
    // A client that connects and then says nothing is cut off eventually rather than holding a worker.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    Channel channel(fd, static_cast<SSL_CTX*>(sslContext_));
    if (!channel.open()) {
        // Empties OpenSSL's per-thread error queue left by the failed handshake.
        ERR_clear_error();
        return;
    }
    RecordedRequest request;
    request.tls = options_.tls;
    // A client that disconnects or sends a malformed request is neither recorded nor answered.
    if (!readRequest(channel, request)) return;
    std::function<void(const RecordedRequest&)> hold;
    {
        // The request is recorded before it is answered, so a delayed or dropped reply still
        // appears in requests(). The hook is copied so it runs outside the lock without blocking
        // other connections or setHold.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        hold = hold_;
    }
    if (hold) hold(request);
    const Reply reply = answer(request);
    // Nothing is written when stop() arrives before or during the delay. A dropped reply also ends
    // here, after its delay.
    if (!waitOrStop(reply.delay) || reply.drop) return;
    // close_notify is sent only after the whole reply went out.
    if (channel.write(responseText(reply))) channel.closeNotify();
    ERR_clear_error();
}

void FakeStore::setHold(std::function<void(const RecordedRequest&)> hold) {
    std::lock_guard lock(mutex_);
    hold_ = std::move(hold);
}

// Tries the newest route first, so a later registration overrides an earlier one for the same
// request. The shared_ptr lets the handler run after the lock is released, even if routes are
// added meanwhile.
Reply FakeStore::answer(const RecordedRequest& request) {
    std::shared_ptr<Route> route;
    {
        const std::string path = request.path();
        std::lock_guard lock(mutex_);
        for (auto it = routes_.rbegin(); it != routes_.rend() && !route; ++it) {
            const Route& r = **it;
            if (r.method != "*" && r.method != request.method) continue;
            if (r.pattern ? std::regex_match(path, *r.pattern) : r.path == path) route = *it;
        }
    }
    // Unmatched requests get 404 with an empty body; responseText still adds Content-Length: 0.
    if (!route) return Reply{404, "", {}};
    try {
        return route->handler(request);
    } catch (const std::exception& e) {
        // Shows up in the test's failure output instead of silently killing the worker.
        return Reply{500, std::string("fake store handler failed: ") + e.what(), {}};
    }
}

// Returns false when stopping, whether before or during the delay. A zero or negative delay does
// not wait.
bool FakeStore::waitOrStop(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    if (delay.count() > 0) stopped_.wait_for(lock, delay, [this] { return stopping_; });
    return !stopping_;
}

void FakeStore::addRoute(Route route) {
    std::lock_guard lock(mutex_);
    routes_.push_back(std::make_shared<Route>(std::move(route)));
}

FakeStore& FakeStore::on(std::string method, std::string path, Reply reply) {
    return on(std::move(method), std::move(path), [reply](const RecordedRequest&) { return reply; });
}

FakeStore& FakeStore::on(std::string method, std::string path, Handler handler) {
    addRoute(Route{std::move(method), std::move(path), std::nullopt, std::move(handler)});
    return *this;
}

// Replies go out in order and the last one repeats: with {A, B} the requests get A, B, B, B. The
// counter and its mutex are shared by every copy of the handler.
FakeStore& FakeStore::onSequence(std::string method, std::string path, std::vector<Reply> replies) {
    if (replies.empty()) throw std::invalid_argument("fake store: a sequence needs at least one reply");
    auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
    return on(std::move(method), std::move(path),
              [state, replies = std::move(replies)](const RecordedRequest&) {
                  std::lock_guard lock(state->first);
                  const std::size_t i = std::min(state->second++, replies.size() - 1);
                  return replies[i];
              });
}

FakeStore& FakeStore::onPattern(std::string method, std::string pathPattern, Reply reply) {
    return onPattern(std::move(method), std::move(pathPattern), [reply](const RecordedRequest&) { return reply; });
}

FakeStore& FakeStore::onPattern(std::string method, std::string pathPattern, Handler handler) {
    // An invalid pattern throws std::regex_error here, at registration, rather than per request.
    addRoute(Route{std::move(method), "", std::regex(pathPattern, std::regex::ECMAScript), std::move(handler)});
    return *this;
}

std::string FakeStore::baseUrl() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeStore::connectTo(std::string_view host, int hostPort) const {
    if (hostPort == 0) hostPort = options_.tls ? 443 : 80;
    return std::string(host) + ":" + std::to_string(hostPort) + ":127.0.0.1:" + std::to_string(port_);
}

// Returns a copy, so the caller can inspect it while workers keep recording.
std::vector<RecordedRequest> FakeStore::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeStore::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

RecordedRequest FakeStore::lastRequest() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) throw std::logic_error("fake store: no request was received");
    return requests_.back();
}

// Matches the method exactly, with case, and the path without its query string.
std::vector<RecordedRequest> FakeStore::requestsTo(std::string_view method, std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> found;
    for (const auto& r : requests_)
        if (r.method == method && r.path() == path) found.push_back(r);
    return found;
}

// Empties only the record; routes and the hold hook stay.
void FakeStore::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace sorvex::testkit
