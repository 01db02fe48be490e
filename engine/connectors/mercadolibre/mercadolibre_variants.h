#pragma once
// The Mercado Libre variant push of one seller account (1, 2 or 3; store codes M, M2, M3), one
// implementation for the three accounts with their one differing text as data.
//
// A variant group (ZELTAR_VARIANTES_ML_ENC) stands for one listing with variations; its detail rows
// (ZELTAR_VARIANTES_ML_DET) tie each variation to an Ordaxis article. For every group changed since the
// cut-off (ZELTAR_VARIANTES_MODIFICADOS_ML) the push reads the listing (and its user product's stock),
// then sends one update of the listing's variations (one price for the whole group, the units of each
// variation, the reactivation of a paused listing) and, when the stock lives in a seller warehouse,
// one stock update for that warehouse. It never creates listings and records no listing links.
//
// The group's queued stock changes (ZELTAR_ARTMOD_SALDOS_IN) are removed only when Mercado Libre
// accepted every update sent; a refused, throttled (429) or failed group keeps them, so the next run
// sends it again. All lines go to the event log. An unexpected failure (the database, the transport
// during an update) ends the run with "Error al sincronizar artículos variantes: COD: " + the step
// reached, and the failed-run mail; the transaction is then neither committed nor rolled back, and it
// holds no removal of queued stock changes: those go only with the push's own commit (stock_queue.h),
// so the groups it had sent go again with the next run. Nothing but CorridaCancelada leaves it.
#include <string>

#include "engine/connectors/mercadolibre/mercadolibre_articles.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::mercadolibre {

// Counters of one run (tests and the benchmark read them); `paso` is the last step marker set.
struct ResultadoVariantesML {
    int procesados = 0;
    int modificados = 0;
    int sentencias = 0;  // database statements run (the gatherer's included)
    std::string paso;
};

ResultadoVariantesML VariantesMercadoLibre(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte);

}  // namespace sorvex::engine::mercadolibre
