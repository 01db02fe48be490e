/*
 * Table-driven tests for rewriteNamedParams: each case gives the input SQL, the expected rewritten
 * text and the upper-cased names in '?' order.
 */
#include "platform/db/sql_text.h"

#include <gtest/gtest.h>

namespace sorvex::db::detail {
namespace {

struct RewriteCase {
    const char* name;
    const char* sql;
    const char* expected;
    std::vector<std::string> names;
};

class RewriteNamedParams : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteNamedParams, ReplacesOnlyRealParameters) {
    const auto& c = GetParam();
    std::vector<std::string> names;
    EXPECT_EQ(rewriteNamedParams(c.sql, names), c.expected);
    EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteNamedParams,
    ::testing::Values(
        RewriteCase{"plain", "SELECT * FROM T WHERE A = :A AND B=:b_2", "SELECT * FROM T WHERE A = ? AND B=?", {"A", "B_2"}},
        RewriteCase{"repeated", "WHERE X = :v OR Y = :V", "WHERE X = ? OR Y = ?", {"V", "V"}},
        RewriteCase{"literal", "SELECT ':A', 'it''s :B' FROM T WHERE C = :C", "SELECT ':A', 'it''s :B' FROM T WHERE C = ?", {"C"}},
        RewriteCase{"quoted name", "SELECT \":A\" FROM \"T\"\"x:B\" WHERE D=:D", "SELECT \":A\" FROM \"T\"\"x:B\" WHERE D=?", {"D"}},
        RewriteCase{"line comment", "SELECT 1 -- :A\nFROM T WHERE E=:E", "SELECT 1 -- :A\nFROM T WHERE E=?", {"E"}},
        RewriteCase{"block comment", "SELECT /* :A\n:B */ F FROM T WHERE F=:F", "SELECT /* :A\n:B */ F FROM T WHERE F=?", {"F"}},
        RewriteCase{"double colon and digits", "SELECT X::INT, :1, :G FROM T", "SELECT X::INT, :1, ? FROM T", {"G"}},
        RewriteCase{"unterminated literal", "SELECT 'abc :H", "SELECT 'abc :H", {}},
        RewriteCase{"adjacent", "VALUES(:A,:B)", "VALUES(?,?)", {"A", "B"}}),
    [](const auto& info) {
        // Case names contain spaces, which gtest does not accept in parameter names, so every
        // non-identifier character becomes '_'.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!isIdentChar(ch)) ch = '_';
        return n;
    });

}  // namespace
}  // namespace sorvex::db::detail
