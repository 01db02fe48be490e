/*
 * Converts UTF-8 to Windows-1252 and checks UTF-8 for well-formedness, both through decodifica. It
 * decodes one sequence and rejects truncated tails, bad continuation bytes, overlong forms,
 * surrogates and values past U+10FFFF. byteDe turns a code point into one byte: ASCII and
 * 0xA0-0xFF pass through, and anything else is searched in kAltos, whose zero slots match the C1
 * control of their own number. utf8ToCp1252 writes '?' for each byte that starts no valid
 * sequence, while esUtf8Valido stops at the first such byte.
 */
#include "platform/text/cp1252.h"

#include <cstdint>

namespace sorvex::text {

namespace {

// The code points of 0x80-0x9F; 0 = the undefined positions, which keep their C1 control.
constexpr uint32_t kAltos[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char byteDe(uint32_t cp) {
    // 0x80-0x9F is not passed through because those byte positions hold other characters in this
    // code page.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i) {
        // A zero slot matches only its own C1 code point, so U+0081 becomes byte 0x81.
        if (kAltos[i] == cp || (kAltos[i] == 0 && cp == 0x80u + static_cast<uint32_t>(i)))
            return static_cast<char>(0x80 + i);
    }
    // An emoji such as U+1F600 is not in the table and falls here.
    return '?';
}

// Decodes one UTF-8 sequence at `i`; its length, or 0 when it is not well formed.
size_t decodifica(std::string_view s, size_t i, uint32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t minimo = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // minimo is the smallest value that needs this length, so C0 AF, which decodes to 0x2F, is
    // rejected as overlong.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; minimo = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; minimo = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; minimo = 0x10000; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::string utf8ToCp1252(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        uint32_t cp = 0;
        const size_t len = decodifica(in, i, cp);
        if (len == 0) {
            out.push_back('?');
            // Skipping a single byte lets the next valid sequence decode, so "a\x80b" gives "a?b".
            ++i;
            continue;
        }
        out.push_back(byteDe(cp));
        i += len;
    }
    return out;
}

bool esUtf8Valido(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        uint32_t cp = 0;
        const size_t len = decodifica(bytes, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace sorvex::text
