#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace sorvex::net {
namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The name part of a header line ("Content-Type:application/json" gives "Content-Type").
std::string_view headerName(std::string_view line) {
    const auto colon = line.find_first_of(":;");
    return trim(line.substr(0, colon));
}

bool hasHeader(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return equalsNoCase(headerName(line), name); });
}

constexpr char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Callers build URLs by joining texts (a Magento date filter holds a blank, a title may hold "ñ"). Bytes
// that cannot stand in a request target are percent-encoded here, after the host; everything else,
// existing "%XX" escapes and brackets included, goes out as written.
std::string wireUrl(std::string_view url) {
    const auto scheme = url.find("://");
    const auto start = scheme == std::string_view::npos ? 0 : url.find_first_of("/?#", scheme + 3);
    if (start == std::string_view::npos) return std::string(url);
    std::string out(url.substr(0, start));
    for (unsigned char c : url.substr(start)) {
        if (c <= 0x20 || c >= 0x7F)
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

struct CurlFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void globalInit() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) throw TransportError(std::string("libcurl: ") + curl_easy_strerror(result));
}

size_t collectBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

size_t collectHeader(char* data, size_t size, size_t count, void* target) {
    auto& headers = *static_cast<std::vector<std::pair<std::string, std::string>>*>(target);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        headers.clear();  // a new response begins; keep only the final one's headers
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * count;
}

// The peer closed or reset the connection before the whole reply had arrived: nothing came back, the
// body stopped short of its Content-Length, or the connection was reset while it was read or written.
bool connectionLost(CURLcode code) {
    return code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR ||
           code == CURLE_SEND_ERROR;
}

std::string failureText(CURLcode code, const char* detail) {
    std::string text = detail[0] ? detail : curl_easy_strerror(code);
    if (code == CURLE_OPERATION_TIMEDOUT) return "Connection timeout: " + text;
    // The callers restart a run on this text ("Connection lost due"), so it must stay as it is.
    if (connectionLost(code)) return "Connection lost due to " + text;
    return text;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsNoCase(key, name)) return value;
    return std::nullopt;
}

HttpClient::HttpClient() = default;

HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}

HttpResponse HttpClient::send(const HttpRequest& request) const {
    const std::string& method = request.method;
    if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE")
        throw std::invalid_argument("Método HTTP no admitido: " + method);

    std::unique_ptr<curl_slist, CurlFree> headerList;
    auto addHeader = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(headerList.get(), line.c_str());
        if (!grown) throw std::bad_alloc();
        headerList.release();
        headerList.reset(grown);
    };
    for (const auto& line : request.headers) {
        // A line break would let data smuggle in further header lines; the text is not quoted back because
        // header lines carry tokens.
        if (line.find_first_of("\r\n") != std::string::npos)
            throw std::invalid_argument("Encabezado HTTP no válido: contiene un salto de línea.");
        // libcurl drops "Name:" with nothing after the colon, but sends "Name;" as that empty header.
        const auto colon = line.find(':');
        if (colon != std::string::npos && trim(std::string_view(line).substr(colon + 1)).empty())
            addHeader(std::string(trim(std::string_view(line).substr(0, colon))) + ";");
        else
            addHeader(line);
    }
    // "Name:" alone removes a header libcurl would add by itself.
    if (!hasHeader(request.headers, "Expect")) addHeader("Expect:");
    const bool sendsBody = method != "GET" && (method != "DELETE" || !request.body.empty());
    if (sendsBody && !hasHeader(request.headers, "Content-Type")) addHeader("Content-Type:");

    globalInit();
    std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
    if (!handle) throw TransportError("libcurl: cannot create a request");
    CURL* curl = handle.get();

    HttpResponse response;
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string url = wireUrl(request.url);
    std::unique_ptr<curl_slist, CurlFree> connectTo;
    for (const auto& entry : settings_.connectTo) {
        curl_slist* grown = curl_slist_append(connectTo.get(), entry.c_str());
        if (!grown) throw std::bad_alloc();
        connectTo.release();
        connectTo.reset(grown);
    }
    const long idleSeconds = std::max(1L, (settings_.timeoutMs + 999) / 1000);

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, settings_.followHttpsRedirects ? 1L : 0L);
    if (settings_.followHttpsRedirects) {
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "SecureBlackbox");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
    if (connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo.get());
    // A socket time-out, not a limit on the whole request: a large catalogue download may take long as
    // long as bytes keep moving. The connection must be made within the time-out, and once connected
    // the request fails when no byte moves for that long (whole seconds).
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings_.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);

    if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (sendsBody) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) throw TransportError(failureText(code, errorText));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

HttpResponse HttpClient::get(std::string url, std::vector<std::string> headers) const {
    return send(HttpRequest{"GET", std::move(url), std::move(headers), {}});
}

HttpResponse HttpClient::post(std::string url, std::string body, std::vector<std::string> headers) const {
    return send(HttpRequest{"POST", std::move(url), std::move(headers), std::move(body)});
}

HttpResponse HttpClient::put(std::string url, std::string body, std::vector<std::string> headers) const {
    return send(HttpRequest{"PUT", std::move(url), std::move(headers), std::move(body)});
}

std::string percentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += percentEncode(name) + '=' + percentEncode(value);
    }
    return out;
}

}  // namespace sorvex::net
