/*
 * Adapts one WooCommerce account to the StoreWorker interface: the constructor accepts only
 * accounts 1 to 4, and each run forwards the shared context and account number to the account's
 * free function. Documentos, DocumentosOAuth and Variantes always return false, and Articulos
 * returns the push's ok flag.
 */
#include "engine/connectors/woocommerce/woocommerce_worker.h"

#include <stdexcept>

#include "engine/connectors/woocommerce/woocommerce_articles.h"
#include "engine/connectors/woocommerce/woocommerce_orders.h"
#include "engine/connectors/woocommerce/woocommerce_variants.h"

namespace sorvex::engine::woocommerce {

WooCommerceWorker::WooCommerceWorker(EngineContext& ctx, int cuenta) : ctx_(ctx), cuenta_(cuenta) {
    if (cuenta < 1 || cuenta > 4) throw std::out_of_range("Cuenta de WooCommerce fuera de rango");
}

bool WooCommerceWorker::Documentos(int lTipo) {
    DocumentosWooCommerce(ctx_, cuenta_, lTipo);
    return false;
}

bool WooCommerceWorker::DocumentosOAuth(int lTipo) {
    DocumentosWooCommerceOAuth(ctx_, cuenta_, lTipo);
    return false;
}

bool WooCommerceWorker::Articulos(const std::optional<db::Timestamp>& fechaCorte) {
    // Without a cut date, 1900-01-01 is passed as the cut.
    return ArticulosWooCommerce(ctx_, cuenta_, fechaCorte.value_or(db::Timestamp::date(1900, 1, 1))).ok;
}

bool WooCommerceWorker::Variantes(const db::Timestamp& fechaCorte) {
    VariantesWooCommerce(ctx_, cuenta_, fechaCorte);
    return false;
}

}  // namespace sorvex::engine::woocommerce
