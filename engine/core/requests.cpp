/*
 * Three HTTP request wrappers that differ only in method, fixed header lines, body, and whether
 * two response headers are kept. All of them go through run, which clears the last body, sends,
 * stores the body and status, and for any status other than 200 appends a quoted failure line to
 * the store log and returns the empty text.
 */
#include "engine/core/requests.h"

#include "engine/core/event_log.h"
#include "platform/text/reply_quote.h"

namespace sorvex::engine {

std::string RequestOperations::GetGenerico(const std::string& url) {
    return run({"GET", url, {"Content-Type:application/json"}, {}}, true);
}

std::string RequestOperations::GetGenericoPost(const std::string& url, const std::string& body) {
    return run({"POST", url, {"Content-Type: application/x-www-form-urlencoded"}, body}, false);
}

std::string RequestOperations::GetGenericoShopify(const std::string& url, const std::string& tokenTienda) {
    return run({"GET",
                url,
                {"Content-Type:application/json; charset=UTF-8", "X-Shopify-Access-Token:" + tokenTienda,
                 "Accept-Encoding: identity"},
                {}},
               false);
}

std::string RequestOperations::run(net::HttpRequest request, bool readVersion) {
    // Cleared first so that a send that throws leaves no stale body.
    gRespuesta.clear();
    struct MarkStep {
        std::string& paso;
        // A destructor sets the marker on every exit, including an exception thrown by send.
        ~MarkStep() { paso = "I10"; }
    } mark{gUltimoPaso};

    const net::HttpResponse response = client_.send(request);
    gRespuesta = response.body;
    gRespuestaPost = response.status;
    if (readVersion) {
        gXVersion = response.header("x-version").value_or("");
        gTotalPaginas = response.header("X-WP-TotalPages").value_or("");
    }
    // Status 200 is the only success, so a 201 or 204 also counts as a failure.
    if (response.status == 200) return gRespuesta;
    addStoreLog(storeLog_, "Error al solicitar el acceso: Código: " + std::to_string(response.status) + ".\r" +
                               " Problema: " + text::citaRespuesta(gRespuesta));
    return {};
}

}  // namespace sorvex::engine
