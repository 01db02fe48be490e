#pragma once
// Shopify store access: the admin addresses the connector builds on the account's admin base
// (ShopifySettings::URLAcceso, "https://" + shopifyHost(URL) + "/admin/api/2023-01", set by the
// settings loader: the same host as the token request, whether the account stores the shop's name or
// its full address), the three request headers every Shopify request carries, and the JSON write
// request. GETs go through RequestOperations::GetGenericoShopify; the token request and the SKU
// look-up live in shared/shopify_token and engine/core/article_identity.
//
// All traffic goes through ctx.http, one request at a time; each request replaces the reply state
// (ctx.requests.gRespuesta, gRespuestaPost). Reply bodies are the shop's UTF-8 bytes as received.
// Tokens travel only in the header and are never logged.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine_context.h"

namespace sorvex::engine::shopify {

// "Content-Type:application/json; charset=UTF-8", "X-Shopify-Access-Token:" + token,
// "Accept-Encoding: identity", in that order.
std::vector<std::string> cabecerasShopify(const std::string& token);

// Sends one JSON body (UTF-8) to `URL`: a PUT when `Tipo` is exactly "PUT", any other value a POST.
// Clears ctx.requests.gRespuesta first and leaves the status in gRespuestaPost and the body in
// gRespuesta, whatever the status; reports nothing. A transport failure propagates
// (net::TransportError).
void ConsumoAPIShopify(EngineContext& ctx, const std::string& URL, const std::string& Cuerpo,
                       const std::string& Tipo, const std::string& TokenTienda);

// The store code of account 1..3: "S", "S2", "S3" (std::invalid_argument for any other account).
const char* codigoShopify(int cuenta);

// The image URLs of an article of the account (ZELTAR_IMAGENES_ARTICULOS), empty and null ones left
// out; for variant products the id is a group's VARIANTE_ENC_ID or a detail row's VARIANTE_DET_ID.
std::vector<std::string> imagenesTienda(EngineContext& ctx, int ArticuloID, int IdTienda);

// The main transaction, started when idle: the snapshot, stock and pushes work in it.
db::Transaction& transaccionActiva(EngineContext& ctx);

// The order addresses under the admin base. Dates are "yyyy-mm-dd"; the period's bounds carry the
// fixed offset -04:00.
std::string urlConteoPedidos(const std::string& base, const std::string& fechaIni, const std::string& fechaFin);
std::string urlPaginaPedidos(const std::string& base, const std::string& fechaIni, const std::string& fechaFin,
                             int64_t sinceId);
std::string urlSurtidoPedido(const std::string& base, int64_t pedidoId);

}  // namespace sorvex::engine::shopify
