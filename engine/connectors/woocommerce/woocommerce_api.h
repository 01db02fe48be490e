#pragma once
// WooCommerce store access: the two request forms every WooCommerce worker uses, and the one request
// that also reads the reply's paging headers.
//
// Direct: the account's URL followed at once by the path (nothing inserted between them: a working
// account stores its URL with a final "/"), the path's own query text, then "consumer_key=" + key +
// "&consumer_secret=" + secret, the two credentials percent-encoded.
// Relay: kRelayWooCommerce + path + "?Tienda=" + Base64 of the URL + "&KEY=" + key + "&SECRET=" +
// secret + the path's own keys in order; every value percent-encoded, so a Base64 "+" or a key
// holding "&" arrives intact.
//
// Keys and secrets travel only in these addresses, which no log line shows.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_context.h"
#include "engine/core/store_settings.h"
#include "platform/net/http_client.h"

namespace sorvex::engine::woocommerce {

// The direct address: cfg.URL + pathAndQuery + "consumer_key=..." + "&consumer_secret=...". The caller's
// text keeps its characters exactly; it ends in "?" or "&".
std::string urlDirecta(const WooCommerceSettings& cfg, const std::string& pathAndQuery);

// The relay address of `path` ("v1/ordenes.php") with the account's store, key and secret, then
// `claves` in order.
std::string urlRelevo(const WooCommerceSettings& cfg, const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& claves = {});

// GET with the single header "Content-Type:application/json" that also returns the paging headers
// (X-WP-TotalPages, X-WP-Total; any spelling). Status 200: the body. Otherwise an empty result,
// Error2 = "Código: " + status + ".", the event-log line "Error al solicitar el acceso: " + Error2 and
// the same text + CR appended to the store log; the headers are returned all the same. Leaves the
// body in ctx.requests.gRespuesta and the status in gRespuestaPost. A transport failure propagates
// (net::TransportError).
std::string ConsumoAPIMercadoLibreHeder(EngineContext& ctx, const std::string& URL, std::string& Paginas,
                                        std::string& Articulos, std::string& Error2);

// A push request (PUT or POST with its JSON body, or a relay GET) with the single header
// "Content-Type: application/json; charset=UTF-8;"; leaves the body in ctx.requests.gRespuesta and
// the status in gRespuestaPost. A transport failure propagates.
net::HttpResponse enviaPush(EngineContext& ctx, const std::string& metodo, const std::string& url,
                            const std::string& cuerpo);

// The main transaction, started when idle.
db::Transaction& transaccionPrincipal(EngineContext& ctx);

}  // namespace sorvex::engine::woocommerce
