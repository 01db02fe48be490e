#pragma once
// The worker of the Linio account (store code "L"): its document run is the Linio order pull
// (linio_orders.h).
#include <optional>

#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"

namespace sorvex::engine::linio {

class LinioWorker : public StoreWorker {
public:
    explicit LinioWorker(EngineContext& ctx) : ctx_(ctx) {}

    // DocumentosLinio: the orders of the period lTipo selects. False in every case.
    bool Documentos(int lTipo) override;
    // The article push is not part of this connector yet: nothing is sent, False.
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;

private:
    EngineContext& ctx_;
};

}  // namespace sorvex::engine::linio
