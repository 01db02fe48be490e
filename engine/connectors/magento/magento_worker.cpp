/*
 * Runs the Magento order pull and article push on the worker's context and token; documents always
 * report false, articles the push's ok flag.
 */
#include "engine/connectors/magento/magento_worker.h"

#include "engine/connectors/magento/magento_articles.h"
#include "engine/connectors/magento/magento_orders.h"

namespace sorvex::engine::magento {

bool MagentoWorker::Documentos(int lTipo) {
    DocumentosMagento(ctx_, token_, lTipo);
    return false;
}

bool MagentoWorker::Articulos(const std::optional<db::Timestamp>&) { return ArticulosMagento(ctx_, token_).ok; }

}  // namespace sorvex::engine::magento
