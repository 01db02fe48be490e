#pragma once
// The worker of the Amazon account (store code "AM"): its document run is the Amazon order pull
// (amazon_orders.h), its article run the article push and its variant run the variant push
// (amazon_articles.h).
#include <optional>

#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"

namespace sorvex::engine::amazon {

class AmazonWorker : public StoreWorker {
public:
    explicit AmazonWorker(EngineContext& ctx) : ctx_(ctx) {}

    // DocumentosAmazon. False in every case: the outcome is in the logs, the processed marks and the
    // mail.
    bool Documentos(int lTipo) override;
    // ArticulosAmazon: True when the push reached its end.
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;
    // VariantesAmazon: True when the push reached its end.
    bool Variantes(const db::Timestamp& fechaCorte) override;

private:
    EngineContext& ctx_;
};

}  // namespace sorvex::engine::amazon
