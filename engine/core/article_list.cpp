/*
 * Builds a ListaArticulos on the context's main transaction, sending each insert failure to the
 * event log with a fixed prefix and taking the time from horaEstacion, then rebuilds one account's
 * list.
 */
#include "engine/core/article_list.h"

#include "engine/core/engine_context.h"

namespace sorvex::engine {

void BuscarArticulosLocales(EngineContext& ctx, int FTiendaId) {
    ListaArticulos lista({*ctx.trTrans,
                          [&ctx](const std::string& mensaje) { ctx.mEventos.add("Error al insertar datos. " + mensaje); },
                          [&ctx] { return ctx.horaEstacion(); }});
    lista.BuscarArticulosLocales(FTiendaId);
}

}  // namespace sorvex::engine
