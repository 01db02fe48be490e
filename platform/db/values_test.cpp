/*
 * Checks Decimal parsing, printing, rounding and arithmetic, and Timestamp parsing, printing and
 * date arithmetic, on hand-picked values where rounding direction, leap days and year ends matter.
 */
#include <gtest/gtest.h>

#include "platform/db/db.h"

namespace sorvex::db {
namespace {

TEST(Decimal, ParsesAndPrintsExactly) {
    struct Case {
        const char* in;
        const char* out;
    };
    // ".5" gains a leading zero and "12." loses its point, since the scale stays 0.
    const Case cases[] = {{"123.45", "123.45"}, {"-0.5", "-0.5"},       {"+7", "7"},
                          {"12.", "12"},         {"0.000001", "0.000001"}, {"-123456789012.123456", "-123456789012.123456"},
                          {".5", "0.5"}};
    for (const auto& c : cases) EXPECT_EQ(Decimal::parse(c.in).toString(), c.out) << c.in;
    // " 1" fails on the leading space and the 20-digit value exceeds the int64 range of units.
    for (const char* bad : {"", "-", "1.2.3", "1,5", "abc", " 1", "99999999999999999999"})
        EXPECT_FALSE(Decimal::tryParse(bad)) << bad;
    EXPECT_THROW(Decimal::parse("x"), std::invalid_argument);
}

TEST(Decimal, RoundsHalfEvenAndHalfUp) {
    struct Case {
        const char* in;
        int decimals;
        const char* even;
        const char* up;
    };
    // "-0.005" to 2 decimals shows the sign is lost when HalfEven rounds to units 0, while HalfUp
    // gives -0.01.
    const Case cases[] = {
        {"2.5", 0, "2", "3"},           {"3.5", 0, "4", "4"},           {"-2.5", 0, "-2", "-3"},
        {"1.23455", 4, "1.2346", "1.2346"}, {"1.23445", 4, "1.2344", "1.2345"}, {"1.234451", 4, "1.2345", "1.2345"},
        {"0.125", 2, "0.12", "0.13"},   {"7", 2, "7.00", "7.00"},       {"-0.005", 2, "0.00", "-0.01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decimal::parse(c.in).roundHalfEven(c.decimals).toString(), c.even) << c.in;
        EXPECT_EQ(Decimal::parse(c.in).roundHalfUp(c.decimals).toString(), c.up) << c.in;
    }
}

TEST(Decimal, ArithmeticIsExactAndOverflowIsCaught) {
    EXPECT_EQ((Decimal::parse("0.1") + Decimal::parse("0.2")).toString(), "0.3");
    EXPECT_EQ((Decimal::parse("10") - Decimal::parse("0.01")).toString(), "9.99");
    EXPECT_EQ((Decimal::parse("19.99") * Decimal::parse("1.16")).toString(), "23.1884");
    EXPECT_EQ(Decimal::parse("100").divide(Decimal::parse("1.16"), 6).toString(), "86.206897");
    // 1/8 = 0.125 is an exact half at 2 decimals: the default mode gives 0.12 and HalfUp gives
    // 0.13.
    EXPECT_EQ(Decimal::parse("1").divide(Decimal::parse("8"), 2).toString(), "0.12");
    EXPECT_EQ(Decimal::parse("1").divide(Decimal::parse("8"), 2, Rounding::HalfUp).toString(), "0.13");
    EXPECT_EQ(Decimal::parse("1.50"), Decimal::parse("1.5"));
    EXPECT_LT(Decimal::parse("-1"), Decimal::parse("0.000001"));
    EXPECT_EQ(Decimal::parse("2.50").rescale(1).toString(), "2.5");
    EXPECT_THROW(Decimal::parse("2.55").rescale(1), std::invalid_argument);
    EXPECT_THROW(Decimal(INT64_MAX, 0) + Decimal(1, 0), std::overflow_error);
    EXPECT_THROW(Decimal(1, 0).divide(Decimal(), 2), std::domain_error);
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2, 6).toString(), "0.300000");
    EXPECT_EQ(Decimal::fromDouble(-1234.5678, 2).toString(), "-1234.57");
    // toInt with no argument rounds 2.5 to 2, while HalfUp gives 3.
    EXPECT_EQ(Decimal::parse("2.5").toInt(), 2);
    EXPECT_EQ(Decimal::parse("2.5").toInt(Rounding::HalfUp), 3);
}

TEST(Timestamp, ParsesPrintsAndMovesAcrossMonthsAndYears) {
    auto t = Timestamp::parse("2024-02-28 23:30:15.5");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fraction10k, 5000);
    EXPECT_EQ(t->toString(), "2024-02-28 23:30:15");
    // 23:30 plus 45 minutes crosses into the leap day 2024-02-29.
    EXPECT_EQ(t->addMinutes(45).toString(), "2024-02-29 00:15:15");
    EXPECT_EQ(t->addDays(2).toString(), "2024-03-01 23:30:15");
    EXPECT_EQ(Timestamp::parse("2023-12-31T23:59:59")->addSeconds(1).toString(), "2024-01-01 00:00:00");
    EXPECT_EQ(Timestamp::parse("2024-03-01")->addDays(-1).dateString(), "2024-02-29");
    EXPECT_EQ(Timestamp::parse("1970-01-01")->toSeconds(), 0);
    EXPECT_EQ(Timestamp::fromSeconds(Timestamp::parse("2001-09-09 01:46:40")->toSeconds()).toString(),
              "2001-09-09 01:46:40");
    // Ranges, a two-digit year, trailing text and the empty string are all rejected.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-01-01 24:00", "24-01-01", "2024-01-01x", ""})
        EXPECT_FALSE(Timestamp::parse(bad)) << bad;
    EXPECT_LT(*Timestamp::parse("2024-01-01 10:00"), *Timestamp::parse("2024-01-01 10:00:01"));
}

}  // namespace
}  // namespace sorvex::db
