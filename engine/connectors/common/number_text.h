#pragma once
// Numbers as the stores read them in texts (queries, XML bodies): "." as the decimal separator on any
// locale, no thousands separator.
#include <string>

#include "platform/db/db.h"

namespace sorvex::engine::connectors {

// The shortest decimal text of an exact value: 99.600000 gives "99.6", 7.00 gives "7", -0.50 "-0.5".
std::string textoDecimal(const db::Decimal& valor);

}  // namespace sorvex::engine::connectors
