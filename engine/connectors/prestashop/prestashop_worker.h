#pragma once
// The worker of the PrestaShop account (store code "PS"): its document run is the PrestaShop order
// pull (prestashop_orders.h), its article run the article push (prestashop_articles.h) followed by the
// variant push (prestashop_variants.h).
#include <optional>

#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"

namespace sorvex::engine::prestashop {

class PrestaShopWorker : public StoreWorker {
public:
    explicit PrestaShopWorker(EngineContext& ctx) : ctx_(ctx) {}

    // DocumentosPrestaShop: the orders of the period lTipo selects. False in every case; the outcome
    // is in the event log, the processed marks and the mail.
    bool Documentos(int lTipo) override;
    // ArticulosPrestaShop: True when the article loop completed.
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;
    // VariantesPrestaShop: True when the group loop completed (the driver does not look).
    bool Variantes(const db::Timestamp& fechaCorte) override;

private:
    EngineContext& ctx_;
};

}  // namespace sorvex::engine::prestashop
