#pragma once
// Counting, cutting and upper-casing UTF-8 text by characters, not bytes: the database columns the
// texts go to count characters (ISO-8859-1 on the company connection).
#include <cstddef>
#include <string>
#include <string_view>

namespace sorvex::text {

// The text upper-cased (ASCII and the accented Latin-1 letters) and cut to its first `n` characters.
std::string MayusculasCorta(std::string_view texto, size_t n);
// The text cut to its first `n` characters, case unchanged.
std::string CortaTexto(std::string_view texto, size_t n);
// The number of characters of a UTF-8 text (not its bytes).
size_t CuentaCaracteres(std::string_view texto);

}  // namespace sorvex::text
