/*
 * Table-driven checks of utf8ToCp1252 output, including the C1 passthrough, '?' for characters
 * outside the code page and stray bytes, and of which byte strings esUtf8Valido accepts.
 */
#include "platform/text/cp1252.h"

#include <gtest/gtest.h>

namespace sorvex::text {
namespace {

TEST(Cp1252, EncodesTheCharactersLatin1Lacks) {
    const struct {
        const char* utf8;
        const char* cp1252;
    } cases[] = {
        {"José", "Jos\xE9"},
        {"10 € ™ ’", "10 \x80 \x99 \x92"},
        {"Ã\xC2\x81", "\xC3\x81"},           // a C1 control keeps its byte
        {"\xEF\xBF\xBD", "?"},               // U+FFFD
        {"emoji \xF0\x9F\x98\x80", "emoji ?"},
        {"a\x80" "b", "a?b"},
        {"", ""},
    };
    // Streaming the input names the failing case.
    for (const auto& c : cases) EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(Cp1252, TellsWellFormedUtf8) {
    EXPECT_TRUE(esUtf8Valido("José ™"));
    // The 'O' after the 0xC3 lead is not a continuation byte.
    EXPECT_FALSE(esUtf8Valido("JO\xC3O"));
    EXPECT_FALSE(esUtf8Valido("\xC0\xAF"));        // overlong
    EXPECT_FALSE(esUtf8Valido("\xED\xA0\x80"));    // surrogate
    // A lead byte with nothing after it is a truncated sequence.
    EXPECT_FALSE(esUtf8Valido("\xC3"));
}

}  // namespace
}  // namespace sorvex::text
