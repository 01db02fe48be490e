#pragma once
// The worker of one Shopify account (1, 2 or 3; store codes "S", "S2", "S3"), registered once per
// account. Its document run is the Shopify order pull (shopify_orders.h), its article run the product
// push (shopify_products.h), followed by the driver with one of the variant pushes
// (shopify_variants.h).
#include "engine/connectors/shopify/shopify_products.h"
#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"

namespace sorvex::engine::shopify {

class ShopifyWorker : public StoreWorker {
public:
    ShopifyWorker(EngineContext& ctx, int cuenta);

    // DocumentosShopifyCta1..Cta3: the orders of the period lTipo selects. False in every case; the
    // outcome is in the event log, the processed marks and the mail.
    bool Documentos(int lTipo) override;
    // ArticulosShopifyV2 (..Cta2, ..Cta3) with the cut-off (1900-01-01 without one).
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;

    // VariantesShopify (..Cta2, ..Cta3) and VariantesShopifyParcialesCta1..Cta3. False in every case.
    bool Variantes(const db::Timestamp& fechaCorte) override;
    bool VariantesParciales(const db::Timestamp& fechaCorte) override;

    // The pacing waits of the pushes; tests put a recorder here.
    Pausa pausa = pausaReal;

    int cuenta() const { return cuenta_; }

private:
    EngineContext& ctx_;
    int cuenta_;
};

}  // namespace sorvex::engine::shopify
