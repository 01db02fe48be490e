#pragma once
// The WooCommerce variations push of one account (VariantesWooCommerce, ...Cta2..Cta4): every variant
// group changed since the cut-off becomes a "variable" product (created, or updated when the snapshot
// holds it by name and SKU) with its attributes, and each of its rows a variation with its SKU,
// price and stock (created, or updated when the snapshot holds it under that parent). Directly (POST /
// PUT with a JSON body) or through the relay (GET with the body as Base64 in `enc`).
//
// A refused parent creation sends none of the group's rows (they would go to an empty parent id); a
// refused or dropped variation costs that row only. Any other failure ends the push with the
// failure mail. The push writes only its store-log row (GuardaLog).
#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::woocommerce {

// The counters of one push (tests read them); the driver ignores the result.
struct ResultadoVariantes {
    bool ok = false;  // the push reached its summary
    int grupos = 0;
    int creados = 0;
    int modificados = 0;
};

ResultadoVariantes VariantesWooCommerce(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte);

}  // namespace sorvex::engine::woocommerce
