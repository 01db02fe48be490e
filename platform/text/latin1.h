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

}  // namespace sorvex::text
