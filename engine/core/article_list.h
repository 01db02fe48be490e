#pragma once
// The engine's use of the article-list builder (shared/article_list.h).
#include "shared/article_list.h"

namespace sorvex::engine {

struct EngineContext;

using sorvex::ListaArticulos;

// The engine's rebuild inside a store run: main transaction, failures of one group, line or article
// as event-log lines ("Error al insertar datos. " + message), the workstation's clock.
void BuscarArticulosLocales(EngineContext& ctx, int FTiendaId);

}  // namespace sorvex::engine
