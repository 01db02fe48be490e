#pragma once
// The store log's row: what one store account's run reported, stored when that run ends. The text is
// stored with every line bounded (text::acotaLineas), including a line added to it without
// addStoreLog.
#include <cstdint>
#include <string>

#include "engine/core/engine_context.h"

namespace sorvex::engine {

// Writes one ZELTAR_LOG_EVENTOS row (new catalogue id, the workstation's time, the log text, the
// account's store row id, the run id, tipo 'A' article run / 'D' document run) in the main
// transaction, without committing: the connector commits right after, and a rollback of the store's
// work after this call removes the row too. Returns the row's id (LOG_EVENTO_ID). A failure leaves no
// row, reports nothing and returns 0.
int64_t GuardaLog(EngineContext& ctx, const std::string& Log, int ProcesoID, int TiendaID, const std::string& Tipo);

// Replaces the text of the row `id` that GuardaLog wrote (and the run committed) with `Log`, the same
// store log with what the run added since, in the main transaction, without committing: a run that
// fails after its commit completes its one row instead of saving its lines again. A failure reports
// nothing.
void CompletaLog(EngineContext& ctx, int64_t id, const std::string& Log);

}  // namespace sorvex::engine
