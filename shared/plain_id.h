#pragma once
#include <string_view>

namespace sorvex {

// True for a non-empty id made only of ASCII letters, digits, '-' and '_': the only ids taken from a
// store's reply (or a setting) that may be placed in a request path or query.
bool esIdSimple(std::string_view id);

}  // namespace sorvex
