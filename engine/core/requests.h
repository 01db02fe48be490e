#pragma once
// The three general store requests and the response fields every connector reads after a request.
#include <string>

#include "platform/net/http_client.h"

namespace sorvex::engine {

class RequestOperations {
public:
    // `storeLog` is the running store account's log: request failures are appended to it.
    RequestOperations(const net::HttpClient& client, std::string& storeLog)
        : client_(client), storeLog_(storeLog) {}

    // GET with a JSON content type; also keeps the response header "x-version" in gXVersion.
    std::string GetGenerico(const std::string& url);
    // POST of a form-encoded body.
    std::string GetGenericoPost(const std::string& url, const std::string& body);
    // GET with the Shopify access-token header.
    std::string GetGenericoShopify(const std::string& url, const std::string& tokenTienda);

    // Each of the three returns the body only for status 200; any other status gives the empty text
    // and a failure line in the store log. A transport failure propagates (net::TransportError) after
    // gUltimoPaso is set.
    std::string gRespuesta;    // body of the last response
    long gRespuestaPost = 0;   // status of the last request
    std::string gXVersion;     // "x-version" of the last GetGenerico
    std::string gTotalPaginas; // "X-WP-TotalPages" of the last GetGenerico (a WooCommerce page count), or empty
    std::string gUltimoPaso;   // progress marker: "I10" after each of the three operations

    const net::HttpClient& client() const { return client_; }

private:
    std::string run(net::HttpRequest request, bool readVersion);

    const net::HttpClient& client_;
    std::string& storeLog_;
};

}  // namespace sorvex::engine
