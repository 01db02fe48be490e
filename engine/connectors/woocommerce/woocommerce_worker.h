#pragma once
// The worker of one WooCommerce account (1 to 4; store codes "O", "O2", "O3", "O4"), registered once
// per account. Its document run is the direct order pull, or the relay pull for an account marked
// for the relay (the engine chooses by ES_OAUTH); its article run is the article push
// (woocommerce_articles.h) followed by the variations push (woocommerce_variants.h).
#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"

namespace sorvex::engine::woocommerce {

class WooCommerceWorker : public StoreWorker {
public:
    WooCommerceWorker(EngineContext& ctx, int cuenta);  // throws std::out_of_range outside 1..4

    // DocumentosWooCommerce (Cta2..Cta4): False in every case; the outcome is in the event log.
    bool Documentos(int lTipo) override;
    // DocumentosWooCommerceOAuth (Cta2..Cta4): the pull through the relay. False in every case.
    bool DocumentosOAuth(int lTipo) override;
    // ArticulosWooCommerce (Cta2..Cta4): True when the changed articles were walked.
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;
    // VariantesWooCommerce (Cta2..Cta4): the variant groups as variable products. False in every case.
    bool Variantes(const db::Timestamp& fechaCorte) override;

    int cuenta() const { return cuenta_; }

private:
    EngineContext& ctx_;
    int cuenta_;
};

}  // namespace sorvex::engine::woocommerce
