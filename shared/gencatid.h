#pragma once
#include <cstdint>

#include "platform/db/db.h"

namespace sorvex {

// A new catalogue id from the ERP procedure GEN_CATALOGO_ID, in the caller's transaction.
int64_t GenCatId(db::Transaction& tr);

}  // namespace sorvex
