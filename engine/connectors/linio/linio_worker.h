#pragma once
// The worker of the Linio account (store code "L"): its document run is the Linio order pull
// (linio_orders.h), its article run the article push (linio_articles.h).
#include <optional>

#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"

namespace sorvex::engine::linio {

class LinioWorker : public StoreWorker {
public:
    explicit LinioWorker(EngineContext& ctx) : ctx_(ctx) {}

    // DocumentosLinio: the orders of the period lTipo selects. False in every case.
    bool Documentos(int lTipo) override;
    // ArticulosLinio: every configured article (the cut-off is not used). True when the push reached
    // its end.
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;

private:
    EngineContext& ctx_;
};

}  // namespace sorvex::engine::linio
