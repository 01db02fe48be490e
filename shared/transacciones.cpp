/*
 * Readies a transaction: exactly "N" rolls back pending work and restarts it; any other value
 * keeps or starts one.
 */
#include "shared/transacciones.h"

namespace sorvex {

void Inicializar_Transacciones(db::Transaction& tr, std::string_view snRollback) {
    if (snRollback == "N") {
        if (tr.isActive()) tr.rollback();
        tr.start();
        return;
    }
    if (!tr.isActive()) tr.start();
}

}  // namespace sorvex
