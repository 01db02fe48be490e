/*
 * Links one Shopify account's runs to the connector functions. Each method passes the stored
 * context and account to the order pull, the product push or one of the two variant pushes, and
 * the pushes also get the pausa wait callback. The constructor checks the account before any run.
 */
#include "engine/connectors/shopify/shopify_worker.h"

#include <stdexcept>

#include "engine/connectors/shopify/shopify_orders.h"
#include "engine/connectors/shopify/shopify_variants.h"

namespace sorvex::engine::shopify {

ShopifyWorker::ShopifyWorker(EngineContext& ctx, int cuenta) : ctx_(ctx), cuenta_(cuenta) {
    cuentaPedidos(cuenta);  // throws for an account other than 1..3
}

bool ShopifyWorker::Documentos(int lTipo) {
    DocumentosShopify(ctx_, cuenta_, lTipo);
    return false;
}

bool ShopifyWorker::Articulos(const std::optional<db::Timestamp>& fechaCorte) {
    return ArticulosShopifyV2(ctx_, cuenta_, fechaCorte.value_or(db::Timestamp::date(1900, 1, 1)), pausa);
}

bool ShopifyWorker::Variantes(const db::Timestamp& fechaCorte) {
    return VariantesShopify(ctx_, cuenta_, fechaCorte, pausa);
}

bool ShopifyWorker::VariantesParciales(const db::Timestamp& fechaCorte) {
    return VariantesShopifyParciales(ctx_, cuenta_, fechaCorte, pausa);
}

}  // namespace sorvex::engine::shopify
