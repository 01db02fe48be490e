#pragma once
// The company databases and the INI files keep ISO-8859-1 text; the program keeps UTF-8.
#include <string>
#include <string_view>

namespace sorvex::text {

// UTF-8 to ISO-8859-1. A character outside Latin-1, or a byte that is not valid UTF-8, becomes '?'
// (a buyer's emoji must never fail an order).
std::string utf8ToLatin1(std::string_view utf8);

// ISO-8859-1 to UTF-8; every byte is a character, so this cannot fail.
std::string latin1ToUtf8(std::string_view latin1);

// Characters, not bytes, of a UTF-8 text (a continuation byte does not count), and its first `n`
// characters (never cutting one in two): the lengths the ERP's text columns are measured in.
size_t utf8Length(std::string_view utf8);
std::string utf8Left(std::string_view utf8, size_t n);

}  // namespace sorvex::text
