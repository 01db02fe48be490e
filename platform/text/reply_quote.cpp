#include "platform/text/reply_quote.h"

namespace sorvex::text {

namespace {

bool continuacion(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the character starting at `i`: a well-formed UTF-8 sequence whole, anything else one byte.
std::size_t largoCaracter(std::string_view t, std::size_t i) {
    const auto c = static_cast<unsigned char>(t[i]);
    const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? (c <= 0xEF ? 3 : 1) : c >= 0xC2 ? 2 : 1;
    if (n == 1 || i + n > t.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if (!continuacion(static_cast<unsigned char>(t[i + k]))) return 1;
    return n;
}

}  // namespace

std::string citaRespuesta(std::string_view texto, std::size_t limite) {
    std::size_t corte = 0;
    for (std::size_t caracteres = 0; corte < texto.size(); ++caracteres) {
        if (caracteres == limite) {
            return std::string(texto.substr(0, corte)) + " \u2026 (" + std::to_string(texto.size()) + " bytes)";
        }
        corte += largoCaracter(texto, corte);
    }
    return std::string(texto);
}

}  // namespace sorvex::text
