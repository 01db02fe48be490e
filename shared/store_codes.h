#pragma once
// Which platform a store code belongs to (the accounts of one platform share its code's letters).
// Used by the engine and by the configurator alike.
#include <string_view>

namespace sorvex {

inline bool esShopify(std::string_view code) { return code == "S" || code == "S2" || code == "S3"; }
inline bool esWooCommerce(std::string_view code) {
    return code == "O" || code == "O2" || code == "O3" || code == "O4";
}
inline bool esMercadoLibre(std::string_view code) { return code == "M" || code == "M2" || code == "M3"; }

}  // namespace sorvex
