#pragma once
// The floor of an order pull: the document writer alone writing the orders the pull writes, into a
// company database of its own, each under the savepoint "GUARDAR" as a pull does, one commit, timed.
// The orders it wrote are the round's work: a floor that fails orders would look fast.
#include <cstdio>
#include <utility>

#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "engine/core/document_writer.h"
#include "engine/core/event_log.h"
#include "platform/db/db.h"

namespace sorvex::bench {

// Writes orden(1, tr) .. orden(n, tr) (each an engine::OrdenDocumento, `tr` the writer's transaction)
// through `conn`; the count written goes to `verdict` when given.
template <class Orden>
Timing writeEach(db::Connection& conn, int n, Orden orden, Verdict* verdict = nullptr,
                 engine::OpcionesEscritor opciones = {}) {
    db::Transaction tr(conn);
    engine::EventLog eventos;
    Stopwatch sw;
    tr.start();
    engine::EscritorDocumentos escritor(tr, eventos, std::move(opciones));
    int escritas = 0;
    for (int i = 1; i <= n; ++i) {
        tr.savepoint("GUARDAR");
        const engine::ResultadoOrden r = escritor.EscribeOrden(orden(i, tr));
        if (r.ok())
            ++escritas;
        else
            std::fprintf(stderr, "order %d: %s\n", i, r.error.c_str());
    }
    tr.commit();
    const Timing t = sw.stop();
    if (verdict) verdict->work("orders written by the writer alone:", escritas, n);
    return t;
}

}  // namespace sorvex::bench
