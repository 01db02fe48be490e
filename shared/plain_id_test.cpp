#include "shared/plain_id.h"

#include <gtest/gtest.h>

namespace sorvex::test {
namespace {

TEST(PlainId, OnlyLettersDigitsDashAndUnderscorePass) {
    for (const char* ok : {"MLM123", "abc_DEF-9", "7", "2000001234567"}) EXPECT_TRUE(esIdSimple(ok)) << ok;
    for (const char* bad : {"", "a/b", "a b", "a?b", "..", "a&b", "é", "1#2", "1%2F"}) EXPECT_FALSE(esIdSimple(bad)) << bad;
}

}  // namespace
}  // namespace sorvex::test
