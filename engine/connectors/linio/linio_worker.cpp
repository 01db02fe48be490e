/*
 * Runs the Linio order pull and article push for the store worker. Documentos discards the pull's
 * result and returns false.
 */
#include "engine/connectors/linio/linio_worker.h"

#include "engine/connectors/linio/linio_articles.h"
#include "engine/connectors/linio/linio_orders.h"

namespace sorvex::engine::linio {

bool LinioWorker::Documentos(int lTipo) {
    DocumentosLinio(ctx_, lTipo);
    return false;
}

bool LinioWorker::Articulos(const std::optional<db::Timestamp>&) { return ArticulosLinio(ctx_).ok; }

}  // namespace sorvex::engine::linio
