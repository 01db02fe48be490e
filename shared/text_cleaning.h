#pragma once
// Text operations every request body goes through (both programs use this same code).
#include <string>
#include <string_view>

namespace sorvex {

// Fills a template placeholder: every non-overlapping occurrence of `pattern` (case-sensitive),
// scanning left to right, is replaced; the replacement itself is never scanned again.
// An empty pattern leaves the text as it is.
std::string ReemplazaTodo(std::string_view text, std::string_view pattern, std::string_view replacement);

// Removes line breaks (CR LF pairs and LF; a lone CR stays), tabs, the soft hyphen, the control
// character U+0081 and the escaped forms of these ("#$81", "#$A#$D#$A", "#9", "#$AD") from a text
// before it goes into a request. Cleans `cadena` in place and returns the cleaned text.
std::string LimpiarCadena(std::string& cadena);

// Standard Base64 (RFC 2045 alphabet, "=" fill, no line breaks) of the text's ISO-8859-1 bytes;
// a character above U+00FF is encoded as "?".
std::string cifraBase64(std::string_view str);

// Plain Base64 of bytes as they are.
std::string base64Encode(std::string_view bytes);

}  // namespace sorvex
