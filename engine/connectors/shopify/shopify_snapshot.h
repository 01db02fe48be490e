#pragma once
// The Shopify catalogue snapshot: what one shop holds, copied into ZELTAR_PRODUCTOS_TEMP for the
// account's article run, so that the pushes and the article data gatherer can tell creations from
// updates and find variant, inventory-item and location ids without asking the shop per article.
//
// Variant rows: ID_PRINCIPAL the product id, ID_SECUNDARIO the variant id, SKU (at most 20
// characters), ES_VARIANTE "N" for a product without options ("Default Title"), NOMBRE_VARIANTE the
// variant title, ID_AUXILIAR the inventory item id, ENC_VARIANTE the product title, OPCION1..4 the
// inventory policy, weight, price and compare-at price. Location rows: SKU "ALM", ID_PRINCIPAL the
// location id, NOMBRE_VARIANTE its name. Every row carries TIENDA = the store row id and PROCESO =
// ctx.gProceso. Texts are stored as the shop sent them (UTF-8); a JSON null, true or false is stored
// as empty text.
//
// All rows are written in ctx.trTrans (started when idle) and committed by the push that called.
#include <string>

#include "engine/core/engine_context.h"

namespace sorvex::engine::shopify {

// The whole catalogue under a new snapshot id (ctx.gProceso, from GEN_CATALOGO_ID), page by page
// (100 products a page, ordered by since_id). False when the product count cannot be read (a status
// other than 200 or a reply that is not an object with "count": reading it as 0 would leave most of
// the shop out of the snapshot), when a page is refused, cannot be fetched again, or stays unreadable
// after six retries; the rows written until then stay. A count request that fails on the transport
// raises to the caller.
bool TempArtShopify(EngineContext& ctx, int TiendaID, const std::string& URLTienda, const std::string& TokenTienda);

// The shop's locations under the current ctx.gProceso. True when the list was read. A 200 reply
// without a "locations" array raises to the caller.
bool TempAlmacenesShopify(EngineContext& ctx, int TiendaID, const std::string& URLTienda,
                          const std::string& TokenTienda);

// The products titled exactly `NombreProd`, added under the current ctx.gProceso. The look-up runs
// twice (both passes write their rows and lines). IDProdTienda = the product id found, Error2 the
// failure text. A 200 reply without a "products" array raises to the caller.
bool TempArtShopifyInd(EngineContext& ctx, int TiendaID, const std::string& NombreProd, const std::string& URLTienda,
                       const std::string& TokenTienda, std::string& IDProdTienda, std::string& Error2);

}  // namespace sorvex::engine::shopify
