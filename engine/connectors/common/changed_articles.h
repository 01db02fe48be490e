#pragma once
// The articles of an account's list with a change since the cut-off date: what an article push goes
// through, one id per article (an article under several list rows comes once per row, as the push
// sends it once per row).
#include <vector>

#include "platform/db/db.h"

namespace sorvex::engine::connectors {

std::vector<int> ArticulosModificados(db::Transaction& tr, int IdTienda, const db::Timestamp& FechaCorte);

}  // namespace sorvex::engine::connectors
