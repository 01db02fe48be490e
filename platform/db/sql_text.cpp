/*
 * Implements the SQL scanning helpers. skipQuotedOrComment steps over one literal, quoted
 * identifier or comment. rewriteNamedParams walks the text with it, so only colon names in plain
 * code become '?' placeholders, and it collects their upper-cased names in order.
 */
#include "platform/db/sql_text.h"

namespace sorvex::db::detail {

size_t skipQuotedOrComment(std::string_view sql, size_t pos, bool* unterminated) {
    const size_t n = sql.size();
    if (unterminated) *unterminated = false;
    char c = sql[pos];
    // Quote characters, e.g. 'it''s': the doubled quote at the pair is stepped over as two chars,
    // and the next single quote closes the literal.
    if (c == '\'' || c == '"') {
        // A doubled quote inside is the quote itself.
        size_t i = pos + 1;
        while (i < n) {
            if (sql[i] == c) {
                if (i + 1 < n && sql[i + 1] == c) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        // Reaching the end inside quotes returns sql.size() and flags the text as unterminated.
        if (unterminated) *unterminated = true;
        return n;
    }
    if (c == '-' && pos + 1 < n && sql[pos + 1] == '-') {
        // The newline is consumed with the comment. A line comment running to the end of the text
        // is not flagged as unterminated.
        size_t e = sql.find('\n', pos);
        return e == std::string_view::npos ? n : e + 1;
    }
    if (c == '/' && pos + 1 < n && sql[pos + 1] == '*') {
        size_t e = sql.find("*/", pos + 2);
        if (e == std::string_view::npos) {
            if (unterminated) *unterminated = true;
            return n;
        }
        return e + 2;
    }
    return pos;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

std::string rewriteNamedParams(std::string_view sql, std::vector<std::string>& names) {
    // Cleared first, so names.size() always equals the number of '?' placed in the result.
    names.clear();
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        size_t skip = skipQuotedOrComment(sql, i);
        // Literals and comments are copied verbatim, so a colon inside them is never seen by the
        // checks below.
        if (skip != i) {
            out.append(sql.substr(i, skip - i));
            i = skip;
            continue;
        }
        char c = sql[i];
        // Both colons are copied together, otherwise the second one would start a parameter, as in
        // "X::INT".
        if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            out.append("::");
            i += 2;
            continue;
        }
        // The character after ':' must be a letter or '_', so ":1" stays as written.
        if (c == ':' && i + 1 < n && isIdentStart(sql[i + 1])) {
            size_t e = i + 1;
            while (e < n && isIdentChar(sql[e])) ++e;
            std::string name;
            for (size_t k = i + 1; k < e; ++k) name.push_back(upperAscii(sql[k]));
            names.push_back(std::move(name));
            out.push_back('?');
            i = e;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

}  // namespace sorvex::db::detail
