#pragma once
// The store log's row: what one store account's run reported, stored when that run ends.
#include <string>

#include "engine/core/engine_context.h"

namespace sorvex::engine {

// Writes one ZELTAR_LOG_EVENTOS row (new catalogue id, the workstation's time, the log text, the
// account's store row id, the run id, tipo 'A' article run / 'D' document run) in the main
// transaction, without committing: the connector commits right after, and a rollback of the store's
// work after this call removes the row too. A failure leaves no row and reports nothing.
void GuardaLog(EngineContext& ctx, const std::string& Log, int ProcesoID, int TiendaID, const std::string& Tipo);

}  // namespace sorvex::engine
