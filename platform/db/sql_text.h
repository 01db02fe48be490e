#pragma once
// Scanning SQL text the way the server does: string literals, quoted identifiers and both kinds of
// comments are skipped, so nothing inside them is taken for a parameter or a terminator.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorvex::db::detail {

// If sql[pos] opens a literal, quoted identifier or comment, returns the position just after it
// (sql.size() when it is not closed, with *unterminated set); otherwise returns pos.
size_t skipQuotedOrComment(std::string_view sql, size_t pos, bool* unterminated = nullptr);

inline bool isIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool isIdentChar(char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}
inline char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool equalsNoCase(std::string_view a, std::string_view b);

// ":NAME" -> "?" outside literals, quoted identifiers and comments ("::" is left as it is).
// `names` receives the upper-cased name of each '?' in order.
std::string rewriteNamedParams(std::string_view sql, std::vector<std::string>& names);

}  // namespace sorvex::db::detail
