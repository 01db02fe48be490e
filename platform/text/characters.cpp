/*
 * Walks UTF-8 text one character at a time, taking each character's length from its lead byte
 * alone and clamping it at the end of the text, so a cut never splits a sequence and a truncated
 * tail counts as one character. recorreCaracteres drives the walk over the first n characters and
 * hands each piece to a callback that appends it, either as it is or upper-cased. CuentaCaracteres
 * takes the same steps over the whole text but writes nothing. Continuation bytes are never
 * checked.
 */
#include "platform/text/characters.h"

#include <algorithm>

namespace sorvex::text {

namespace {

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t largoSecuencia(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

template <typename PorCaracter>
std::string recorreCaracteres(std::string_view texto, size_t n, PorCaracter&& porCaracter) {
    std::string salida;
    salida.reserve(std::min(texto.size(), n * 2));
    size_t i = 0;
    for (size_t cuenta = 0; i < texto.size() && cuenta < n; ++cuenta) {
        // The clamp keeps a truncated tail inside the text: for "caf\xC3" the last lead byte asks
        // for 2 bytes but only 1 is left.
        size_t largo = std::min(largoSecuencia(static_cast<unsigned char>(texto[i])), texto.size() - i);
        porCaracter(texto.substr(i, largo), salida);
        i += largo;
    }
    return salida;
}

}  // namespace

std::string MayusculasCorta(std::string_view texto, size_t n) {
    return recorreCaracteres(texto, n, [](std::string_view c, std::string& salida) {
        if (c.size() == 1) {
            char ch = c[0];
            salida += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
            return;
        }
        // U+00E0..U+00FE except U+00F7 (division sign) have their capital 0x20 lower.
        if (c.size() == 2 && static_cast<unsigned char>(c[0]) == 0xC3) {
            unsigned char segundo = static_cast<unsigned char>(c[1]);
            // Rebuilds the code point from the 0xC3 lead. For é (C3 A9), cp is 0xC0|0x29 = 0xE9,
            // so the output is C3 89 (É).
            unsigned cp = 0xC0 | (segundo & 0x3F);
            if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) {
                salida += static_cast<char>(0xC3);
                salida += static_cast<char>(segundo - 0x20);
                return;
            }
        }
        salida.append(c);
    });
}

std::string CortaTexto(std::string_view texto, size_t n) {
    return recorreCaracteres(texto, n, [](std::string_view c, std::string& salida) { salida.append(c); });
}

size_t CuentaCaracteres(std::string_view texto) {
    size_t cuenta = 0;
    // Each pass is one character, so "Ñandú" (7 bytes) counts 5.
    for (size_t i = 0; i < texto.size(); ++cuenta)
        i += std::min(largoSecuencia(static_cast<unsigned char>(texto[i])), texto.size() - i);
    return cuenta;
}

}  // namespace sorvex::text
