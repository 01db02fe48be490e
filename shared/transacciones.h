#pragma once
#include <string_view>

#include "platform/db/db.h"

namespace sorvex {

// Readies a transaction for new work. snRollback "N": whatever it holds is rolled back and it starts
// afresh. Any other value: a running transaction is kept as it is; one is started if none runs.
void Inicializar_Transacciones(db::Transaction& tr, std::string_view snRollback);

}  // namespace sorvex
