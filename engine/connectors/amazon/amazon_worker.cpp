/*
 * Connects the store worker's document, article and variant runs to the Amazon routines. Each run
 * passes on the shared engine context and its argument, and the two pushes report their ok flag.
 */
#include "engine/connectors/amazon/amazon_worker.h"

#include "engine/connectors/amazon/amazon_articles.h"
#include "engine/connectors/amazon/amazon_orders.h"

namespace sorvex::engine::amazon {

bool AmazonWorker::Documentos(int lTipo) {
    DocumentosAmazon(ctx_, lTipo);
    return false;
}

bool AmazonWorker::Articulos(const std::optional<db::Timestamp>& fechaCorte) {
    // An absent cut-off becomes a fixed early date, so the push is not limited to recent changes.
    return ArticulosAmazon(ctx_, fechaCorte.value_or(db::Timestamp::date(1900, 1, 1))).ok;
}

bool AmazonWorker::Variantes(const db::Timestamp& fechaCorte) { return VariantesAmazon(ctx_, fechaCorte).ok; }

}  // namespace sorvex::engine::amazon
