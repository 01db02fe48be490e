#pragma once
// The settings loader: before every run (and when automatic synchronisation starts) it reloads the
// settings of every store account into ctx.stores.
#include "engine/core/engine_context.h"

namespace sorvex::engine {

// Restarts the main transaction (ctx.trTrans, which must exist), reads the freight article and the two
// schedules, then every enabled row of ZELTAR_TIENDAS_LINEA in code order: each account's flag is
// set, its settings derived and its required settings checked (a gap switches it off with its line).
// Accounts without an enabled row keep their previous values with the flag off.
//
// True when at least one enabled row was loaded to its end. False when there is none (with the line
// that says so) or when the load failed: then the line "<step>-Error al consultar datos de tienda: "
// + message is logged and the failed-run notice goes out (or the no-SMTP line), and the caller runs
// no store.
bool ObtenerDatosTienda(EngineContext& ctx);

}  // namespace sorvex::engine
