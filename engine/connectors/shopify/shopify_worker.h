#pragma once
// The worker of one Shopify account (1, 2 or 3; store codes "S", "S2", "S3"), registered once per
// account. Its document run is the Shopify order pull (shopify_orders.h); the article and variant
// pushes are not part of the program yet, so Articulos returns False and no variant push runs.
#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"

namespace sorvex::engine::shopify {

class ShopifyWorker : public StoreWorker {
public:
    ShopifyWorker(EngineContext& ctx, int cuenta);

    // DocumentosShopifyCta1..Cta3: the orders of the period lTipo selects. False in every case; the
    // outcome is in the event log, the processed marks and the mail.
    bool Documentos(int lTipo) override;
    // Not built yet: False.
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;

    int cuenta() const { return cuenta_; }

private:
    EngineContext& ctx_;
    int cuenta_;
};

}  // namespace sorvex::engine::shopify
