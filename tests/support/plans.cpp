/*
 * Reads back the statements still prepared on a connection, prepares each again to read its plan,
 * and finds plans that read a table end to end. wholeReadsOutside runs each plan through
 * naturalReads and turns each alias it finds into a table name with aliasedName.
 */
#include "tests/support/plans.h"

#include <regex>

namespace sorvex::testkit {

std::map<std::string, std::string> preparedPlans(db::Connection& connection) {
    std::set<std::string> statements;
    {
        db::Transaction tr(connection);
        tr.start();
        db::Query q(tr, "SELECT MON$SQL_TEXT FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        q.execute();
        while (q.next()) {
            const std::string text = q.field(0).asString();
            // Skips this monitoring query itself and any other text that mentions MON$.
            if (text.find("MON$") != std::string::npos) continue;
            std::string named;
            int n = 0;
            for (char c : text) {
                if (c == '?')
                    named += ":P" + std::to_string(++n);
                else
                    named += c;
            }
            // A set, so a statement prepared more than once gets one plan.
            statements.insert(named);
        }
    }
    db::Transaction tr(connection);
    tr.start();
    std::map<std::string, std::string> plans;
    for (const std::string& sql : statements) {
        db::Query q(tr, sql);
        // The query is never executed here; only its plan is read.
        plans[sql] = q.plan();
    }
    return plans;
}

std::vector<std::string> naturalReads(const std::string& plan) {
    std::vector<std::string> reads;
    for (size_t at = plan.find(" NATURAL"); at != std::string::npos; at = plan.find(" NATURAL", at + 1)) {
        // Walks back to the '(', ',' or space before the name: in "PLAN JOIN (A NATURAL, G INDEX
        // (X))" this gives "A".
        const size_t begin = plan.find_last_of("(, ", at - 1) + 1;
        reads.push_back(plan.substr(begin, at - begin));
    }
    return reads;
}

std::string aliasedName(const std::string& sql, const std::string& alias) {
    // Group 2 is the name, the optional group skips a procedure's argument list, and \b keeps
    // alias A from matching AB; with no match, as for a table read without an alias, the alias
    // comes back as is.
    const std::regex aliased("(FROM|JOIN)\\s+(\\w+)(\\s*\\([^)]*\\))?\\s+" + alias + "\\b");
    std::smatch m;
    return std::regex_search(sql, m, aliased) ? m[2].str() : alias;
}

std::map<std::string, std::string> plansWith(const std::map<std::string, std::string>& plans,
                                             const std::string& piece) {
    std::map<std::string, std::string> out;
    for (const auto& [sql, plan] : plans)
        if (sql.find(piece) != std::string::npos) out.emplace(sql, plan);
    return out;
}

std::vector<std::string> wholeReadsOutside(const std::map<std::string, std::string>& plans,
                                           const std::set<std::string>& small) {
    std::vector<std::string> out;
    for (const auto& [sql, plan] : plans)
        for (const std::string& alias : naturalReads(plan)) {
            const std::string read = aliasedName(sql, alias);
            if (!small.count(read)) out.push_back(read + " is read whole:\n" + sql + "\n" + plan);
        }
    return out;
}

}  // namespace sorvex::testkit
