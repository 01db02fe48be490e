#pragma once
// The WooCommerce article push of one account (ArticulosWooCommerce, ...Cta2..Cta4): the settings
// check, the article list rebuild and the catalogue download (woocommerce_catalogue.h), then, for every
// article of the list changed since the cut-off, an update of the product or variation that carries its
// SKU, or the creation of a simple product, directly (PUT / POST with a JSON body) or through the relay
// (GET with the seven values as Base64). An accepted article loses its pending stock-change pairs
// (ZELTAR_ARTMOD_SALDOS_IN); a refused one keeps them and comes up again. One commit after the loop,
// with the pair deletes (stock_queue.h); a push ended by an exception neither commits nor rolls back,
// and deletes no pair: the articles it had sent go again with the next run.
//
// Bodies come from a JSON writer in the shop's member order, every text cleaned with LimpiarCadena, so
// a quote or backslash in a title, SKU or image address cannot break them. An empty catalogue reply
// stops the push: creating every product again would give the shop second copies.
#include <string>

#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::woocommerce {

// The counters of one push (tests read them).
struct ResultadoArticulos {
    bool ok = false;  // what the driver gets: the list was walked
    int procesados = 0;
    int creados = 0;
    int actualizados = 0;
};

ResultadoArticulos ArticulosWooCommerce(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte);

// The block push of account 1 (ArticulosWooCommerceV2; no run calls it): the account's whole article
// list, direct form only, in blocks of 25 to the shop's batch endpoint; a product found as a variation
// is sent at once under its parent. Created products get a link row in ZELTAR_ARTICULOS_ENVIADOS,
// updated ones the stock sent in theirs; pending stock changes are left as they are. `ok` is always
// false.
ResultadoArticulos ArticulosWooCommerceV2(EngineContext& ctx);

}  // namespace sorvex::engine::woocommerce
