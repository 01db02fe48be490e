/*
 * Adapts the PrestaShop document, article and variant runs to the StoreWorker interface, passing
 * the worker's engine context to each.
 */
#include "engine/connectors/prestashop/prestashop_worker.h"

#include "engine/connectors/prestashop/prestashop_articles.h"
#include "engine/connectors/prestashop/prestashop_orders.h"
#include "engine/connectors/prestashop/prestashop_variants.h"

namespace sorvex::engine::prestashop {

bool PrestaShopWorker::Documentos(int lTipo) {
    DocumentosPrestaShop(ctx_, lTipo);
    // The outcome of DocumentosPrestaShop is not inspected; this override returns false on every
    // call.
    return false;
}

bool PrestaShopWorker::Articulos(const std::optional<db::Timestamp>& fechaCorte) {
    // With no cutoff, the call passes its own fixed early timestamp instead.
    return ArticulosPrestaShop(ctx_, fechaCorte.value_or(db::Timestamp::date(1900, 1, 1))).ok;
}

bool PrestaShopWorker::Variantes(const db::Timestamp& fechaCorte) { return VariantesPrestaShop(ctx_, fechaCorte).ok; }

}  // namespace sorvex::engine::prestashop
