#pragma once
// The WooCommerce catalogue snapshot of one account: what the shop holds, copied into
// ZELTAR_PRODUCTOS_TEMP so that the article push and the data gatherer can tell an update from a
// creation by SKU and find the ids to address.
//
// Product rows: ID_PRINCIPAL the product id, ID_SECUNDARIO its parent id, SKU (empty when longer than
// 20 characters), ES_VARIANTE "S" for type "variable", NOMBRE_VARIANTE and ENC_VARIANTE the title.
// Variation rows: ID_PRINCIPAL the variation id, ID_SECUNDARIO its product's id, SKU, OPCION1..3 the
// options of its first three attributes. Every row carries TIENDA = the store row id and PROCESO =
// ctx.gProceso (never drawn anew here). Texts are the UTF-8 the shop sent. Rows are written in
// ctx.trTrans; the push that called commits them.
//
// Requests: the direct or relay form of the account (woocommerce_api.h), GETs through GetGenerico.
#include <string>

#include "engine/core/engine_context.h"

namespace sorvex::engine::woocommerce {

// The catalogue download (TemArtWooCm, ...Cta2..Cta4). It first removes the account's earlier rows,
// so that a second download leaves one row per product. The count (direct: X-WP-Total; relay:
// v1/paginas.php, then v1/paginas_1.php, and for account 1 v1/paginas_2.php) gives pages of 10;
// when it cannot be read, pages are asked until one is empty or repeats the one before. A count
// refused with a status ends the download. Direct variations are asked 100 a page until a short page.
// True when at least one product was stored and none failed.
bool TemArtWooCm(EngineContext& ctx, int cuenta, int TiendaID);

// The look-up of one SKU through the relay (TemArtWooCmIndv, ...): ProdTiendaID gets the product id as
// soon as the reply is read (untouched when nothing was found). An empty SKU sends nothing.
bool TemArtWooCmIndv(EngineContext& ctx, int cuenta, int TiendaID, const std::string& SKUBuscar,
                     std::string& ProdTiendaID);

// The older one-request loader of account 1 (no run calls it): a new ctx.gProceso, then one row per
// product of "wc-api/v3/products?filter[limit]=1550".
bool TempArtWooCommerce(EngineContext& ctx, int TiendaID);

// An address as it may be logged: the values of consumer_key, consumer_secret, KEY and SECRET as "***".
std::string urlSinSecretos(const std::string& url);

}  // namespace sorvex::engine::woocommerce
