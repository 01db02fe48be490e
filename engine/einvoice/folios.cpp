/*
 * Turns folio texts into fixed-width folios, splits them into series and number, and normalizes
 * taxpayer ids. Each folio function first cuts its text into UTF-8 characters with caracteres, so
 * a multibyte letter counts as one character and is never a digit. The series is then the first
 * noDigitos(...) characters of the text, however the non-digits are spread through it. Only ASCII
 * a-z is upper-cased by mayusculasAz.
 */
#include "engine/einvoice/folios.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/core/customer.h"

namespace sorvex::einvoice {
namespace {

// The UTF-8 characters of a text, one string each (a broken byte counts as one character).
std::vector<std::string_view> caracteres(std::string_view texto) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < texto.size();) {
        const unsigned char c = static_cast<unsigned char>(texto[i]);
        // The length comes from the UTF-8 lead byte: below 0x80 one byte, 110xxxxx two, 1110xxxx
        // three, 11110xxx four, and a continuation or invalid byte stands alone. The following
        // bytes are not checked, so "ñ" (C3 B1) gives one two-byte character.
        size_t largo = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut short by the end of the text falls back to one byte, so each of its
        // remaining bytes becomes its own character.
        if (i + largo > texto.size()) largo = 1;
        out.push_back(texto.substr(i, largo));
        i += largo;
    }
    return out;
}

bool esDigito(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

std::string mayusculasAz(const std::vector<std::string_view>& cs, size_t desde, size_t hasta) {
    std::string out;
    for (size_t i = desde; i < hasta; ++i) {
        if (cs[i].size() == 1 && cs[i][0] >= 'a' && cs[i][0] <= 'z')
            out += static_cast<char>(cs[i][0] - 'a' + 'A');
        else
            out.append(cs[i]);
    }
    return out;
}

size_t noDigitos(const std::vector<std::string_view>& cs) {
    size_t n = 0;
    for (std::string_view c : cs)
        if (!esDigito(c)) ++n;
    return n;
}

std::string quita(std::string_view texto, char c) {
    std::string out;
    for (char x : texto)
        if (x != c) out += x;
    return out;
}

}  // namespace

std::string Rellena(std::string_view cadena) {
    const auto cs = caracteres(cadena);
    const size_t n = noDigitos(cs);
    // Four or more non-digits anywhere, as in "abcd1", give empty text; with n at most 3 the
    // template size 9 - n cannot underflow.
    if (n > 3) return {};
    const std::string serie = mayusculasAz(cs, 0, n);
    std::vector<std::string_view> plantilla(9 - n, "0");
    // Right-aligned: the last character of the number replaces the last zero, and so on; what does
    // not fit (the front of an over-long number) is left out.
    size_t destino = plantilla.size();
    // Walks the characters after the series from the end. For "a1234567890" (n = 1, eight slots)
    // destino reaches 0 after "34567890", which drops "12". Because the series is the first n
    // characters, "F1A2" yields "F1" followed by "00000A2".
    for (size_t i = cs.size(); i > n && destino > 0; --i) plantilla[--destino] = cs[i - 1];
    std::string out = serie;
    for (std::string_view c : plantilla) out.append(c);
    return out;
}

void GetFolSer(std::string_view folio, std::string& sFolio, std::string& sSerie) {
    sFolio.clear();
    sSerie.clear();
    for (std::string_view c : caracteres(folio)) (esDigito(c) ? sFolio : sSerie).append(c);
    int32_t numero = 0;
    // std::from_chars rejects values outside int32_t with result_out_of_range, so an all-digit run
    // that is too long throws even though every character is a digit.
    const auto [fin, error] = std::from_chars(sFolio.data(), sFolio.data() + sFolio.size(), numero);
    if (sFolio.empty() || error != std::errc() || fin != sFolio.data() + sFolio.size())
        throw std::invalid_argument("'" + sFolio + "' no es un valor entero válido.");
    // Printing the parsed value again drops leading zeros: "0012" becomes "12" and "000" becomes
    // "0".
    sFolio = std::to_string(numero);
}

bool SeparaSerieFolioNum(std::string_view folio, std::string& serie, double& folioNum) {
    serie.clear();
    folioNum = 0;
    const auto cs = caracteres(folio);
    const size_t n = noDigitos(cs);
    // Uses the same series rule as Rellena: for "F1A2" the series is "F1" and the rest is "A2",
    // which fails to parse.
    serie = mayusculasAz(cs, 0, n);
    std::string resto;
    for (size_t i = n; i < cs.size(); ++i) resto.append(cs[i]);
    double numero = 0;
    // The double overload of std::from_chars ignores the locale. A '.' counts as a non-digit, so
    // "12.5" splits as series "1" and number 2.5.
    const auto [fin, error] = std::from_chars(resto.data(), resto.data() + resto.size(), numero);
    // On failure serie keeps its upper-cased value but gets no "@", and folioNum stays at the 0
    // set above.
    if (resto.empty() || error != std::errc() || fin != resto.data() + resto.size() || !std::isfinite(numero))
        return false;
    folioNum = numero;
    if (serie.empty()) serie.push_back('@');
    // A parsed zero, as in "FA0", still fills serie and folioNum but returns false.
    return folioNum != 0;
}

std::string FormatoRfc(std::string_view Rfc) {
    // Upper-casing runs before the removals, and both quita passes delete every occurrence, not
    // just leading or trailing ones.
    return quita(quita(engine::MayusculasCorta(Rfc, std::string::npos), '-'), ' ');
}

std::string ValidaCadena(std::string_view Cadena) { return FormatoRfc(Cadena); }

}  // namespace sorvex::einvoice
