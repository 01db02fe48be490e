#include "engine/app/conectores.h"

#include <memory>

#include "engine/connectors/ebay/ebay_worker.h"

namespace sorvex::engine::app {

void registraConectores(Engine& engine) {
    engine.workers().registrar(StoreKind::Ebay, 1, std::make_unique<ebay::EbayWorker>(engine.ctx()));
}

}  // namespace sorvex::engine::app
