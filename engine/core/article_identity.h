#pragma once
// The store side of the article data gatherer: the article's SKU by the account's key role, whether
// and under which id the store already has the article (the run's catalogue snapshot for Shopify,
// WooCommerce, PrestaShop and eBay; the relay web service for Amazon; the Mercado Libre API), the
// facts of an existing Mercado Libre listing, and the decision "Create", "Update" or "X".
//
// Store look-ups go to the real addresses over TLS; values from the article or a reply that go into a
// request are encoded (query and form values) or checked to be plain ids (path segments).
#include <string>
#include <string_view>

#include "engine/core/article_data.h"
#include "platform/db/db.h"
#include "shared/plain_id.h"

namespace sorvex::engine {

struct EngineContext;

// The article's key in the role: CLAVE_ARTICULO of the first row, empty without one.
std::string claveArticuloEnRol(db::Transaction& tr, int articuloId, int rolClaveId, int& sentencias);

// Steps on the store side, run by DatosProcesarArtV2 after its steps on Ordaxis data: settles
// salida.ClaveArticulos, salida.IDProdEnTienda, the listing facts and salida.TipoEnvio. A condition
// that skips the article (no key or several keys in the role, a closed or under-review listing)
// adds its event-log line and sets `resultado` to false; the decision is still made.
// `tiendaGuardaPrecios`: the Shopify account keeps its own prices (the snapshot's prices are read).
// A failed statement, request or unreadable reply raises.
void IdentidadArticuloEnTienda(EngineContext& ctx, const DatosArticuloEntrada& entrada, DatosArticuloResultado& salida,
                               bool tiendaGuardaPrecios, bool& resultado);

// Looks up the product that carries the SKU in a Shopify shop (shop name and token given): returns the
// product id when it is a product without options (its only variant titled "Default Title"), with
// that variant's id in IdSecundario; an empty result otherwise. A failed look-up leaves Error2
// non-empty and writes its event-log lines; then the article is neither created nor updated.
// An empty SKU matches nothing: no request, empty result, empty Error2.
std::string TempExistSucShopify(EngineContext& ctx, const std::string& ClaveArticulos, const std::string& tienda,
                                const std::string& token, std::string& IdSecundario, std::string& Error2);
// The same for account "S", "S2" or "S3", with that account's loaded shop name and token.
std::string TempExistSucShopify(EngineContext& ctx, const std::string& ClaveArticulos, std::string_view ClaveTienda,
                                std::string& IdSecundario, std::string& Error2);

}  // namespace sorvex::engine
