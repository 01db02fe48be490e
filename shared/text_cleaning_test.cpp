/*
 * Table-driven checks of the text helpers that request bodies go through: placeholder filling,
 * removal of line breaks, tabs and their escaped forms, and Base64 of Latin-1 text.
 */
#include "shared/text_cleaning.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

struct ReplaceCase {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
};

TEST(ReemplazaTodo, FillsPlaceholdersLeftToRightWithoutRescanning) {
    // Case three shows matches do not overlap: "aa" is consumed at position 0 and the trailing "a"
    // cannot match, giving "ba". Case five shows the inserted "[A][A]" is not scanned again.
    const ReplaceCase cases[] = {
        {"[P] y [P]", "[P]", "10", "10 y 10"},
        {"precio [PRECIO_M", "[PRECIO_M]", "10", "precio [PRECIO_M"},
        {"aaa", "aa", "b", "ba"},
        {"[precio_m]", "[PRECIO_M]", "10", "[precio_m]"},
        {"[A]", "[A]", "[A][A]", "[A][A]"},
        {"sin cambio", "", "x", "sin cambio"},
        {"ñandú [X]", "[X]", "café", "ñandú café"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReemplazaTodo(c.text, c.pattern, c.replacement), c.expected) << c.text;
    }
}

TEST(LimpiarCadena, RemovesBreaksTabsAndEscapedForms) {
    const std::pair<std::string, std::string> cases[] = {
        {"uno\r\ndos", "unodos"},
        {"uno\rdos", "uno\rdos"},  // a lone CR stays
        {"uno\ndos", "unodos"},
        {"palabra\t#9#9", "palabra"},
        {"Modelo #95", "Modelo #95"},  // a number sign before digits is not an escaped tab
        {"a#9b", "ab"},
        {"a#$A#$D#$Ab", "ab"},
        {"guion\xC2\xAD" "suave#$AD", "guionsuave"},
        {"ctl\xC2\x81#$81x", "ctlx"},
        {"Peña año", "Peña año"},
    };
    for (const auto& [in, expected] : cases) {
        // Copied so the in-place change to the argument can be checked along with the returned
        // text.
        std::string cadena = in;
        EXPECT_EQ(LimpiarCadena(cadena), expected) << in;
        EXPECT_EQ(cadena, expected);
    }
}

TEST(CifraBase64, EncodesLatin1BytesAndQuestionMarkBeyondIt) {
    EXPECT_EQ(cifraBase64(""), "");
    // The UTF-8 "ñ" of the source becomes the single Latin-1 byte 0xF1, which encodes as "8Q==".
    EXPECT_EQ(cifraBase64("ñ"), "8Q==");        // one byte 0xF1
    // The euro sign lies above U+00FF, so the bytes encoded are "a?" (0x61 0x3F), which gives
    // "YT8=".
    EXPECT_EQ(cifraBase64("a€"), "YT8=");        // "a?"
    EXPECT_EQ(cifraBase64("https://tienda.com/"), "aHR0cHM6Ly90aWVuZGEuY29tLw==");
}

}  // namespace
}  // namespace sorvex
