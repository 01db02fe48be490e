#pragma once
// Windows code page 1252: Latin-1 with printable characters in 0x80-0x9F ("€", "™", "’", ...).
#include <string>
#include <string_view>

namespace sorvex::text {

// UTF-8 to Windows-1252 bytes. A character the code page cannot hold (U+FFFD among them), or a byte
// that is not valid UTF-8, becomes '?'. The five positions the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) carry the C1 control of the same number, as Windows maps them.
std::string utf8ToCp1252(std::string_view utf8);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool esUtf8Valido(std::string_view bytes);

}  // namespace sorvex::text
