/*
 * Converts between UTF-8 and ISO-8859-1. utf8ToLatin1 decodes each sequence by hand, writing code
 * points up to 0xFF as their own byte and anything else as '?'. latin1ToUtf8 copies bytes below
 * 0x80 and writes the rest as two-byte sequences, so every Latin-1 byte survives a round trip.
 */
#include "platform/text/latin1.h"

#include <cstdint>

namespace sorvex::text {

std::string utf8ToLatin1(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        int len = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else { out.push_back('?'); ++i; continue; }  // stray continuation or invalid lead byte
        // A sequence running past the end gives a single '?' and ends the loop, so "caf\xC3"
        // becomes "caf?".
        if (i + len > in.size()) { out.push_back('?'); break; }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(in[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
        // start of its own.
        if (!ok) { out.push_back('?'); ++i; continue; }
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        i += len;
    }
    return out;
}

std::string latin1ToUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 8);
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // For 0xE9 this writes 0xC0|3 = 0xC3 and then 0x80|0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace sorvex::text
