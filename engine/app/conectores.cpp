/*
 * Registers one worker per store kind and account with the engine's worker registry, each built on
 * the engine's context and handed over as a unique_ptr. Kinds with several accounts get three
 * (MercadoLibre, Shopify) or four (WooCommerce) workers of one class, each given its account
 * number. eBay, Magento, PrestaShop, Linio and Amazon get a single worker built without a number
 * and registered under account 1.
 */
#include "engine/app/conectores.h"

#include <memory>

#include "engine/connectors/amazon/amazon_worker.h"
#include "engine/connectors/ebay/ebay_worker.h"
#include "engine/connectors/linio/linio_worker.h"
#include "engine/connectors/magento/magento_worker.h"
#include "engine/connectors/mercadolibre/mercadolibre_worker.h"
#include "engine/connectors/prestashop/prestashop_worker.h"
#include "engine/connectors/shopify/shopify_worker.h"
#include "engine/connectors/woocommerce/woocommerce_worker.h"

namespace sorvex::engine::app {

void registraConectores(Engine& engine) {
    // Account numbers start at 1, so the Shopify worker for account 2 is found by
    // workers().worker(StoreKind::Shopify, 2), as the Shopify test looks it up.
    for (int cuenta = 1; cuenta <= 3; ++cuenta)
        engine.workers().registrar(StoreKind::MercadoLibre, cuenta,
                                   std::make_unique<mercadolibre::MercadoLibreWorker>(engine.ctx(), cuenta));
    for (int cuenta = 1; cuenta <= 3; ++cuenta)
        engine.workers().registrar(StoreKind::Shopify, cuenta,
                                   std::make_unique<shopify::ShopifyWorker>(engine.ctx(), cuenta));
    // The worker takes no account number, yet the registry still needs one: 1 is the only account
    // of this kind.
    engine.workers().registrar(StoreKind::Ebay, 1, std::make_unique<ebay::EbayWorker>(engine.ctx()));
    engine.workers().registrar(StoreKind::Magento, 1, std::make_unique<magento::MagentoWorker>(engine.ctx()));
    for (int cuenta = 1; cuenta <= 4; ++cuenta)
        engine.workers().registrar(StoreKind::WooCommerce, cuenta,
                                   std::make_unique<woocommerce::WooCommerceWorker>(engine.ctx(), cuenta));
    engine.workers().registrar(StoreKind::PrestaShop, 1,
                               std::make_unique<prestashop::PrestaShopWorker>(engine.ctx()));
    engine.workers().registrar(StoreKind::Linio, 1, std::make_unique<linio::LinioWorker>(engine.ctx()));
    engine.workers().registrar(StoreKind::Amazon, 1, std::make_unique<amazon::AmazonWorker>(engine.ctx()));
}

}  // namespace sorvex::engine::app
