#include "shared/plain_id.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace sorvex::test {
namespace {

TEST(PlainId, OnlyLettersDigitsDashAndUnderscorePass) {
    for (const char* ok : {"MLM123", "abc_DEF-9", "7", "2000001234567"}) EXPECT_TRUE(esIdSimple(ok)) << ok;
    for (const char* bad : {"", "a/b", "a b", "a?b", "..", "a&b", "é", "1#2", "1%2F"}) EXPECT_FALSE(esIdSimple(bad)) << bad;
}

// A store's ids are at most 20 digits; an id of a megabyte of digits is no id.
TEST(PlainId, HasAtMostThirtyTwoCharacters) {
    const std::pair<std::string, bool> casos[] = {
        {std::string(20, '9'), true},
        {"MLMU" + std::string(20, '1'), true},
        {std::string(kLargoIdSimple, '7'), true},
        {std::string(kLargoIdSimple + 1, '7'), false},
        {std::string(1 << 20, '7'), false},
    };
    for (const auto& [id, simple] : casos) EXPECT_EQ(esIdSimple(id), simple) << id.size();
}

}  // namespace
}  // namespace sorvex::test
