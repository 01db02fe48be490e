#pragma once
// The Amazon pushes: price, stock, title and description of the listings that already exist on Amazon
// (it never creates one), each as one patch through the relay (amazon_relay.h).
//
// ArticulosAmazon: the articles of the account's list changed since the cut-off
// (ZELTAR_ARTICULOS_MODIFICADOS). Each goes through DatosProcesarArtV2 ("AM"), which asks the relay
// whether the listing exists and of which product type; an article whose listing exists and that is
// not part of an option variant gets its patch (title, price, description and stock as the account
// switches them). A 200 reply with its "sku" removes the account's pending stock change of the
// article; any other reply keeps it for the next run. A failure of the push itself ends it; one whose
// text holds "Connection timeout" starts it again, 3 times in all. Lines go to the event log and the
// store log, which this push empties and does not save.
//
// VariantesAmazon: the changed variant groups the configurator linked (ZELTAR_VARIANTES_MODIFICADOS_AM),
// one price-and-stock patch per linked variant with the group's product type; then the account's
// catalogue rows of the article run (gProceso) are removed. A failure ends the push with its step
// marker; what it did stays in the open main transaction, but no removal of a pending stock change:
// those go only with the push's own commit (stock_queue.h), so the variants it had patched go again
// with the next run. Neither push mails.
#include <optional>

#include "engine/core/engine_context.h"

namespace sorvex::engine::amazon {

struct ResultadoPush {
    bool ok = false;       // the push reached its end
    int procesados = 0;    // articles listed, or variant groups
    int modificados = 0;   // patches the relay took (200 with "sku")
    int intentos = 0;      // starts of the article push
};

ResultadoPush ArticulosAmazon(EngineContext& ctx, const db::Timestamp& fechaCorte);
ResultadoPush VariantesAmazon(EngineContext& ctx, const db::Timestamp& fechaCorte);

}  // namespace sorvex::engine::amazon
