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

constexpr std::string_view kInicioMarca = " ... (", kFinMarca = " bytes)";

// How a cut line's marker begins: as written, as written before, and that one after the ISO8859-1
// database turned its ellipsis into "?". A line read back from a stored log is still one already cut.
constexpr std::string_view kIniciosMarca[] = {kInicioMarca, " \u2026 (", " ? ("};

// The first `limite` characters of `linea` take `corte` bytes; true when the rest is the marker
// citaRespuesta puts after them, in any of its stored forms.
bool yaCitada(std::string_view linea, std::size_t corte) {
    std::string_view resto = linea.substr(corte);
    if (!resto.ends_with(kFinMarca)) return false;
    std::size_t inicio = 0;
    for (const std::string_view i : kIniciosMarca)
        if (resto.starts_with(i)) inicio = i.size();
    if (inicio == 0) return false;
    resto = resto.substr(inicio, resto.size() - inicio - kFinMarca.size());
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

// `texto` cut after its first `limite` characters, with the marker; the characters kept as they are.
std::string corta(std::string_view texto, std::size_t limite) {
    const std::size_t corte = bytesDe(texto, limite);
    if (corte == texto.size()) return std::string(texto);
    return std::string(texto.substr(0, corte)) + std::string(kInicioMarca) + std::to_string(texto.size()) +
           std::string(kFinMarca);
}

// Bytes of the control character starting at `i` (C0, DEL, C1 as UTF-8, U+2028, U+2029); 0 for any
// other character.
std::size_t largoControl(std::string_view t, std::size_t i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x20 || c == 0x7F) return 1;
    const std::size_t n = largoCaracter(t, i);
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[i + k]); };
    if (n == 2 && c == 0xC2 && b(1) <= 0x9F) return 2;
    if (n == 3 && c == 0xE2 && b(1) == 0x80 && (b(2) == 0xA8 || b(2) == 0xA9)) return 3;
    return 0;
}

}  // namespace

std::string citaRespuesta(std::string_view texto, std::size_t limite) {
    const std::string cita = corta(texto, limite);
    std::string out;
    out.reserve(cita.size());
    for (std::size_t i = 0; i < cita.size();) {
        if (const std::size_t control = largoControl(cita, i)) {
            out += ' ';
            i += control;
        } else {
            const std::size_t n = largoCaracter(cita, i);
            out.append(cita, i, n);
            i += n;
        }
    }
    return out;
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
            out += corta(linea, limite);
        if (fin == std::string_view::npos) break;
        out += todo[fin];
        inicio = fin + 1;
    }
    return out;
}

}  // namespace sorvex::text
