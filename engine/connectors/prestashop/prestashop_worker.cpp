#include "engine/connectors/prestashop/prestashop_worker.h"

#include "engine/connectors/prestashop/prestashop_orders.h"

namespace sorvex::engine::prestashop {

bool PrestaShopWorker::Documentos(int lTipo) {
    DocumentosPrestaShop(ctx_, lTipo);
    return false;
}

bool PrestaShopWorker::Articulos(const std::optional<db::Timestamp>&) { return false; }

}  // namespace sorvex::engine::prestashop
