#pragma once
// The number text that store request bodies carry: "." as the separator, no trailing zeros, a whole
// number without decimals, at most 15 significant digits ("199.5", "200", "-0.25").
#include <string>

#include "platform/db/db.h"

namespace sorvex::engine::connectors {

std::string NumeroJson(const db::Decimal& valor);

}  // namespace sorvex::engine::connectors
