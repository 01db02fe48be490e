#pragma once
// The one web client of both programs: HTTP(S) requests to the stores, the marketplaces and the relay web
// service. Requests go out in the form the relay and the stores' endpoints accept from this system:
// HTTP/1.0, user agent "SecureBlackbox", the caller's header lines exactly as written (signatures and
// tokens are computed over them), no proxy, no compression, no "Expect: 100-continue", a new
// connection for every request, redirects not followed unless the settings ask for those to https
// addresses (otherwise a redirect is an answer the caller reads).
//
// Server certificates are always verified (chain and host name), against the system's CA store or the CA
// file in the settings. A transport failure throws TransportError; an HTTP error status does not, the
// caller reads it from the response. Nothing here logs a URL or a header: tokens and keys travel in them.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvex::net {

// The request could not be carried out: name resolution, refused connection, TLS failure (an untrusted or
// mismatched certificate included), time-out, broken connection. The text says which and never quotes
// the URL: a time-out's text starts with "Connection timeout", a connection the peer closed or reset
// before the whole reply had arrived (no reply at all, a reset, a body shorter than its Content-Length)
// starts with "Connection lost due to " and the reason.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpRequest {
    std::string method = "GET";        // "GET", "POST", "PUT", "DELETE"
    std::string url{};                 // http:// or https://
    std::vector<std::string> headers{};  // whole lines sent exactly as given, e.g. "Content-Type:application/json"
    std::string body{};                // UTF-8 bytes, sent as they are (not sent with GET)
};

struct HttpResponse {
    long status = 0;
    std::string body{};  // the bytes received, untouched (the stores answer in UTF-8)
    std::vector<std::pair<std::string, std::string>> headers{};  // name and value, in the order received

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpClientSettings {
    // PEM file of the CAs to trust instead of the system store (tests point this at their private CA).
    std::string caFile{};
    // Longest wait for the connection, or for any data once connected; the request fails after that.
    long timeoutMs = 60000;
    // libcurl connect-to entries "host:port:connect-host:connect-port" (tests send store host names to
    // 127.0.0.1 this way while the URLs keep the real names).
    std::vector<std::string> connectTo{};
    // Follow redirections, but only to https addresses, each verified like the first request (chain and
    // host name); a redirection to any other scheme fails with TransportError. Off: no redirection is
    // followed and the caller gets the redirect's own status.
    bool followHttpsRedirects = false;
};

class HttpClient {
public:
    HttpClient();
    explicit HttpClient(HttpClientSettings settings);

    const HttpClientSettings& settings() const { return settings_; }

    // Sends one request on a new connection and returns whatever status the server answered.
    // Throws TransportError when no answer could be had, std::invalid_argument for a malformed request
    // (a header line holding a line break, an unknown method).
    HttpResponse send(const HttpRequest& request) const;

    HttpResponse get(std::string url, std::vector<std::string> headers = {}) const;
    HttpResponse post(std::string url, std::string body, std::vector<std::string> headers = {}) const;
    HttpResponse put(std::string url, std::string body, std::vector<std::string> headers = {}) const;

private:
    HttpClientSettings settings_;
};

// Percent-encoding of everything outside RFC 3986's unreserved set (letters, digits, "-", ".", "_", "~"),
// byte by byte, upper-case hex: "a b+ñ" gives "a%20b%2B%C3%B1". For values placed in a query or a path.
std::string percentEncode(std::string_view text);

// An application/x-www-form-urlencoded body or query: name=value pairs joined by "&", each part
// percent-encoded as above.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace sorvex::net
