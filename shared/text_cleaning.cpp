/*
 * Text helpers: a plain replace-all, a cleaner that strips line breaks, tabs, a control character
 * and soft hyphens, and a base64 encoder. The cleaner removes each of these both as UTF-8 bytes
 * and in its "#" escaped form. LimpiarCadena builds on ReemplazaTodo and removeEscapedTab, each
 * pass working on the previous pass's result, and cifraBase64 feeds the encoder Latin-1 bytes.
 */
#include "shared/text_cleaning.h"

#include <cctype>

#include "platform/text/latin1.h"

namespace sorvex {

std::string ReemplazaTodo(std::string_view text, std::string_view pattern, std::string_view replacement) {
    // An empty pattern would match at every position without advancing, so the text is returned as
    // it is.
    if (pattern.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Matches are found left to right without overlapping, and inserted text is not searched
        // again: "aaa" with pattern "aa" gives the replacement followed by "a".
        if (text.compare(i, pattern.size(), pattern) == 0) {
            out.append(replacement);
            i += pattern.size();
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

namespace {

// "#9" is the escaped tab. Removing every literal "#9" would also eat the start of "#95" in an
// article's model name, so it is removed only where no digit follows it.
std::string removeEscapedTab(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // A "#9" at the very end is removed too, since no character, hence no digit, follows it.
        if (text.compare(i, 2, "#9") == 0 &&
            !(i + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 2])))) {
            i += 2;
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string LimpiarCadena(std::string& cadena) {
    static constexpr std::string_view kCrLf = "\r\n";
    static constexpr std::string_view kLf = "\n";
    static constexpr std::string_view kLfCrLf = "\n\r\n";
    static constexpr std::string_view kEscLfCrLf = "#$A#$D#$A";
    static constexpr std::string_view kCtl81 = "\xC2\x81";  // U+0081 in UTF-8
    static constexpr std::string_view kSoftHyphen = "\xC2\xAD";  // U+00AD in UTF-8
    // Works on a copy, then writes the result back into cadena and also returns it.
    std::string s = cadena;
    auto drop = [&s](std::string_view p) { s = ReemplazaTodo(s, p, ""); };
    auto lineBreaksAndTabs = [&] {
        drop(kCrLf);
        drop(kLf);
        drop(kLfCrLf);
        drop(kEscLfCrLf);
        s = removeEscapedTab(s);
        drop("#9#9");
    };
    // CRLF goes before LF so that a CRLF pair leaves no stray CR behind.
    drop(kCrLf);
    drop(kCtl81);
    drop("#$81");
    drop(kLf);
    drop(kLfCrLf);
    drop(kEscLfCrLf);
    s = removeEscapedTab(s);
    drop("#9#9");
    lineBreaksAndTabs();
    drop("\t");
    drop("\t\t");
    for (int k = 0; k < 2; ++k) {
        drop(kSoftHyphen);
        drop("#$AD");
    }
    cadena = s;
    return s;
}

std::string base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    while (i + 3 <= bytes.size()) {
        const uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
        i += 3;
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        // One leftover byte gives two characters and "==": "M" (77) gives alphabet indices 19 and
        // 16, hence "TQ==".
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string cifraBase64(std::string_view str) {
    // Converting to Latin-1 first encodes each character Latin-1 can hold, such as "é", as one
    // byte rather than its UTF-8 bytes.
    return base64Encode(text::utf8ToLatin1(str));
}

}  // namespace sorvex
