#pragma once
// The worker of the PrestaShop account (store code "PS"): its document run is the PrestaShop order
// pull (prestashop_orders.h).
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
    // The article push is not part of this connector yet: nothing is sent, False.
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;

private:
    EngineContext& ctx_;
};

}  // namespace sorvex::engine::prestashop
