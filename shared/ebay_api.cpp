/*
 * Builds the Trading API request and posts it, turning every outcome, transport exceptions
 * included, into a RespuestaEbay. EscapaXml prepares the values that callers place in request
 * bodies.
 */
#include "shared/ebay_api.h"

#include <exception>

#include "platform/text/reply_quote.h"
#include "shared/service_addresses.h"

namespace sorvex {

// Replaces only "&", "<" and ">"; quotes pass unchanged. For example, "a<b & c" becomes "a&lt;b
// &amp; c".
std::string EscapaXml(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    for (char c : texto) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

RespuestaEbay ConsumoAPIEbay(const net::HttpClient& client, std::string_view Body, std::string_view Metodo,
                             const std::vector<std::string>& cabecerasExtra) {
    RespuestaEbay r;
    try {
        net::HttpRequest request;
        request.method = "POST";
        request.url = std::string(kEbayTradingApiUrl);
        request.headers = {
            "X-EBAY-API-COMPATIBILITY-LEVEL:" + std::string(kEbayCompatibilityLevel),
            "X-EBAY-API-APP-NAME:" + std::string(kEbayAppId),
            "X-EBAY-API-DEV-NAME:" + std::string(kEbayDevId),
            "X-EBAY-API-SITEID:" + std::string(kEbaySiteId),
            "X-EBAY-API-CALL-NAME:" + std::string(Metodo),
        };
        request.headers.insert(request.headers.end(), cabecerasExtra.begin(), cabecerasExtra.end());
        request.headers.push_back("Content-Type:application/xml");
        request.body = std::string(Body);

        const net::HttpResponse response = client.send(request);
        r.cuerpo = response.body;
        r.estado = response.status;
        // Set before the status check, so on a 200 reply a Host-Header value stays as the error,
        // while any other status overwrites it with kEbayErrorConexion.
        r.error = text::citaRespuesta(response.header("Host-Header").value_or(""));
        if (response.status == 200)
            r.resultado = r.cuerpo;
        else
            r.error = std::string(kEbayErrorConexion);
    } catch (const std::exception& e) {
        // Reached when `send` throws before any reply. `estado` and `cuerpo` keep their empty
        // defaults, and the message is the transport's.
        r.error = e.what();
        r.resultado.clear();
    }
    return r;
}

}  // namespace sorvex
