#pragma once
// The worker of the Magento account (store code "G"): its document run is the Magento order pull
// (magento_orders.h), its article run the article push without a cut-off (magento_articles.h). The
// administrator token of a store run is this worker's own value; each run's account check empties it
// and asks for a new one.
#include <optional>
#include <string>

#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"

namespace sorvex::engine::magento {

class MagentoWorker : public StoreWorker {
public:
    explicit MagentoWorker(EngineContext& ctx) : ctx_(ctx) {}

    // DocumentosMagento: the orders of the period lTipo selects. False in every case; the outcome is
    // in the event log, the processed marks and the mail.
    bool Documentos(int lTipo) override;
    // ArticulosMagento: every configured article (the cut-off is not used). True when the push
    // reached its end.
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;

private:
    EngineContext& ctx_;
    std::string token_;
};

}  // namespace sorvex::engine::magento
