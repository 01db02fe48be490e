#pragma once
#include <cstddef>
#include <string_view>

namespace sorvex {

// The longest plain id: a store's ids are at most 20 digits, after a few letters at most (Mercado
// Libre's "MLM", "MLMU").
inline constexpr std::size_t kLargoIdSimple = 32;

// True for a non-empty id of at most kLargoIdSimple characters, made only of ASCII letters, digits, '-'
// and '_': the only ids taken from a store's reply (or a setting) that may be placed in a request path,
// query or body. An id that is not plain is refused before any request is built from it; its line
// quotes it (text::citaRespuesta), so one of a megabyte shows its size.
bool esIdSimple(std::string_view id);

}  // namespace sorvex
