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

// The first `limite` characters of `linea` take `corte` bytes; true when the rest is the marker
// citaRespuesta puts after them (" … (N bytes)").
bool yaCitada(std::string_view linea, std::size_t corte) {
    constexpr std::string_view inicio = " \u2026 (", fin = " bytes)";
    std::string_view resto = linea.substr(corte);
    if (!resto.starts_with(inicio) || !resto.ends_with(fin)) return false;
    resto = resto.substr(inicio.size(), resto.size() - inicio.size() - fin.size());
    // A size has at most 20 digits: a longer run of digits is the text's own and gets cut.
    return !resto.empty() && resto.size() <= 20 && resto.find_first_not_of("0123456789") == std::string_view::npos;
}

// Bytes of the first `limite` characters of `t` (all of it when it is shorter).
std::size_t bytesDe(std::string_view t, std::size_t limite) {
    std::size_t corte = 0;
    for (std::size_t caracteres = 0; corte < t.size() && caracteres < limite; ++caracteres)
        corte += largoCaracter(t, corte);
    return corte;
}

}  // namespace

std::string citaRespuesta(std::string_view texto, std::size_t limite) {
    const std::size_t corte = bytesDe(texto, limite);
    if (corte == texto.size()) return std::string(texto);
    return std::string(texto.substr(0, corte)) + " \u2026 (" + std::to_string(texto.size()) + " bytes)";
}

std::string acotaLineas(std::string texto, std::size_t limite) {
    // A character takes at least one byte: a text of at most `limite` bytes has no line to cut.
    if (texto.size() <= limite) return texto;
    const std::string_view todo(texto);
    std::string out;
    for (std::size_t inicio = 0;;) {
        const std::size_t fin = todo.find_first_of("\r\n", inicio);
        const std::string_view linea = todo.substr(inicio, fin == std::string_view::npos ? fin : fin - inicio);
        const std::size_t corte = bytesDe(linea, limite);
        if (corte == linea.size() || yaCitada(linea, corte))
            out += linea;
        else
            out += citaRespuesta(linea, limite);
        if (fin == std::string_view::npos) break;
        out += todo[fin];
        inicio = fin + 1;
    }
    return out;
}

}  // namespace sorvex::text
