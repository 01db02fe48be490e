#pragma once
// The Mercado Libre article pushes of one seller account (1, 2 or 3; store codes M, M2, M3), one
// implementation for the three accounts with their differences as data:
//
//   ArticulosMercadoLibre   the account's own listings of every article changed since the cut-off
//                           (ZELTAR_ARTICULOS_MODIFICADOS_ML): price, stock (in the item, or in the
//                           seller's own warehouse through the user product's stock), pictures,
//                           currency, category and buying mode while the listing has no sales, the
//                           reactivation of a paused listing with stock again, and the creation of a
//                           listing for an article that has none when the account allows it.
//   CatalogosMercadoLibre   price and stock of the account's catalogue listings (ZELTAR_CATALOGOS_ML,
//                           seller-warehouse stock included) or of its duplicate listings
//                           (ZELTAR_DUPLICADOS_ML, stock in the item only).
//
// Every push starts with the account check (a fresh token) and does nothing without a token. What
// Mercado Libre accepted is recorded in the main transaction: the listing link (ProcesarArticulos)
// and, for the article push, the removal of the article's queued stock changes for this account
// (ZELTAR_ARTMOD_SALDOS_IN); a refused, throttled (429) or failed listing keeps both as they were, so a
// later run sends it again. A creation POST without an answer (time-out, dropped connection) fails
// only that article, with its line in both logs: it may have been made, so it is not sent again in this
// run (the next run's SKU search finds it). A run that fails with "Connection timeout" otherwise starts
// again, three starts in all, each with its own token. Any other failure ends the run: the article push
// stores its store log and commits what was accepted so far (or rolls back when it cannot); the
// catalogue and duplicate pushes roll back. Nothing but CorridaCancelada leaves them.
#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::mercadolibre {

// Run starts in all when a push fails with "Connection timeout".
inline constexpr int kIntentosArticulos = 3;

// The counters of one push (tests read them).
struct ResultadoPushML {
    int intentos = 0;  // starts made
    int procesados = 0;
    int modificados = 0;
    int creados = 0;
    int sentencias = 0;  // database statements run (the gatherer's included)
};

ResultadoPushML ArticulosMercadoLibre(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte);

enum class ListadosML { Catalogos, Duplicados };
ResultadoPushML CatalogosMercadoLibre(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte,
                                      ListadosML listados);

}  // namespace sorvex::engine::mercadolibre
