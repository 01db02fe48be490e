#include "engine/app/conectores.h"

#include <memory>

#include "engine/connectors/magento/magento_worker.h"

namespace sorvex::engine::app {

void registraConectores(Engine& engine) {
    engine.workers().registrar(StoreKind::Magento, 1, std::make_unique<magento::MagentoWorker>(engine.ctx()));
}

}  // namespace sorvex::engine::app
