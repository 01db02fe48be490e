/*
 * Checks the replacement cases of utf8ToLatin1 and the round trip of every byte through
 * latin1ToUtf8, then the counting and cutting functions of characters.h.
 */
#include "platform/text/characters.h"
#include "platform/text/latin1.h"

#include <gtest/gtest.h>

namespace sorvex::text {
namespace {

struct Case {
    const char* utf8;
    const char* latin1;
};

TEST(Latin1, ConvertsAndReplacesWhatLatin1CannotHold) {
    const Case cases[] = {
        {"Remisión Año Peña", "Remisi\xF3n A\xF1o Pe\xF1" "a"},
        {"precio 10 €", "precio 10 ?"},
        {"caf\xC3", "caf?"},              // truncated sequence at the end
        {"a\x80" "b", "a?b"},             // stray continuation byte
        {"emoji \xF0\x9F\x98\x80!", "emoji ?!"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToLatin1(c.utf8), c.latin1) << c.utf8;
}

TEST(Latin1, RoundTripsEveryLatin1Character) {
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(utf8ToLatin1(latin1ToUtf8(all)), all);
}

TEST(Utf8, CountsAndCutsByCharacters) {
    // Ñ and ú take two bytes each: 7 bytes, 5 characters.
    EXPECT_EQ(CuentaCaracteres("Ñandú"), 5u);
    EXPECT_EQ(CortaTexto("Ñandú 20", 5), "Ñandú");
    // A cut at one character keeps both bytes of ñ.
    EXPECT_EQ(CortaTexto("ññ", 1), "ñ");
    EXPECT_EQ(CortaTexto("abc", 20), "abc");
    // A limit of zero gives an empty string.
    EXPECT_EQ(CortaTexto("abc", 0), "");
}

}  // namespace
}  // namespace sorvex::text
