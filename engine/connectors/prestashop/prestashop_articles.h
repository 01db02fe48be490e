#pragma once
// The PrestaShop article push (ArticulosPrestaShop): the account's articles changed since the cut-off
// (ZELTAR_ARTICULOS_MODIFICADOS) are updated in the shop or created there, with their stock and first
// picture.
//
// The push rebuilds the account's article list, downloads the catalogue snapshot (TempArtPrestaShop,
// prestashop_catalogue.h), and lets the gatherer (DatosProcesarArtV2, "PS") decide per article from
// that snapshot: "Update" rewrites the shop's product through its webservice (prestashop_webservice.h:
// read, then PUT of the whole product with the new price and description), "Create" asks the relay's
// createProd.php. After either, when the shop named the product's stock-available id, the stock goes
// through the relay's updateStock.php and the first picture through updateImages.php /
// updateImagesn.php (unless pictures are off). Prices are sent as they are, unrounded, and units as
// whole units, never below 0. The article's pending stock changes (ZELTAR_ARTMOD_SALDOS_IN) are
// removed only once the shop took its stock, so a stock change never counts as sent when it was not.
// Every relay query value is percent-encoded; `Tienda` and `LF` (the shop address and key in Base64)
// are shown as "***" in the step marker that a failure line quotes.
//
// Settings read: ctx.stores.prestaShop (URL, Token, NoSincImg, AgregaNotas, TipoStock, RolClaveID).
// Lines go to the event log. Main transaction, committed once after the article loop; a failure that
// ends the push ("Error: " + message + " Paso:" + step marker) rolls it back. The snapshot rows stay
// for the variant push, which removes them.
#include "engine/core/engine_context.h"

namespace sorvex::engine::prestashop {

// The counters of one push (tests read them).
struct ResultadoPushPS {
    bool ok = false;  // the article loop completed
    int procesados = 0;
    int creados = 0;
    int actualizados = 0;
};

ResultadoPushPS ArticulosPrestaShop(EngineContext& ctx, const db::Timestamp& FechaCorte);

}  // namespace sorvex::engine::prestashop
