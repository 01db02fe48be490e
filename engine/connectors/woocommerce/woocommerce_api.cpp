/*
 * Builds the two WooCommerce request addresses and sends an account's requests through ctx.http.
 * Each reply's body and status are left in ctx.requests for callers that read them afterwards.
 * urlDirecta appends the credentials to the caller's path, and urlRelevo packs the account's URL,
 * key and secret into query values for the relay. ConsumoAPIMercadoLibreHeder and enviaPush send
 * what those build, and transaccionPrincipal hands out the shared main transaction, starting it on
 * first use.
 */
#include "engine/connectors/woocommerce/woocommerce_api.h"

#include "platform/net/http_client.h"
#include "shared/service_addresses.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::woocommerce {

std::string urlDirecta(const WooCommerceSettings& cfg, const std::string& pathAndQuery) {
    // No separator is added here, so pathAndQuery must already end in "?" or "&":
    // "wp-json/wc/v3/products?per_page=100&" gives "...per_page=100&consumer_key=...".
    return cfg.URL + pathAndQuery + "consumer_key=" + net::percentEncode(cfg.Key) +
           "&consumer_secret=" + net::percentEncode(cfg.Secret);
}

std::string urlRelevo(const WooCommerceSettings& cfg, const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& claves) {
    // The store URL is Base64-encoded before being percent-encoded, so its own "?" and "&" cannot
    // split the relay's query.
    std::string url = std::string(kRelayWooCommerce) + path + "?Tienda=" + net::percentEncode(cifraBase64(cfg.URL)) +
                      "&KEY=" + net::percentEncode(cfg.Key) + "&SECRET=" + net::percentEncode(cfg.Secret);
    // Only the values are encoded; each key name is appended as given, so it must already be
    // query-safe.
    for (const auto& [nombre, valor] : claves) url += "&" + nombre + "=" + net::percentEncode(valor);
    return url;
}

std::string ConsumoAPIMercadoLibreHeder(EngineContext& ctx, const std::string& URL, std::string& Paginas,
                                        std::string& Articulos, std::string& Error2) {
    Paginas.clear();
    Articulos.clear();
    Error2.clear();
    // Cleared first, so a transport error thrown by send leaves no stale body from an earlier
    // request.
    ctx.requests.gRespuesta.clear();
    const net::HttpResponse r = ctx.http.send({"GET", URL, {"Content-Type:application/json"}, {}});
    ctx.requests.gRespuesta = r.body;
    ctx.requests.gRespuestaPost = r.status;
    // The header look-up ignores case, which covers both spellings shops send.
    Paginas = r.header("X-WP-TotalPages").value_or("");
    Articulos = r.header("X-WP-Total").value_or("");
    if (r.status == 200) return r.body;
    Error2 = "Código: " + std::to_string(r.status) + ".";
    ctx.mEventos.add("Error al solicitar el acceso: " + Error2);
    ctx.gLogEvento += "Error al solicitar el acceso: " + Error2 + "\r";
    return {};
}

net::HttpResponse enviaPush(EngineContext& ctx, const std::string& metodo, const std::string& url,
                            const std::string& cuerpo) {
    ctx.requests.gRespuesta.clear();
    const net::HttpResponse r = ctx.http.send({metodo, url, {"Content-Type: application/json; charset=UTF-8;"}, cuerpo});
    ctx.requests.gRespuesta = r.body;
    ctx.requests.gRespuestaPost = r.status;
    return r;
}

db::Transaction& transaccionPrincipal(EngineContext& ctx) {
    // An active transaction is reused, so every query of a run goes through the same commit.
    if (!ctx.trTrans->isActive()) ctx.trTrans->start();
    return *ctx.trTrans;
}

}  // namespace sorvex::engine::woocommerce
