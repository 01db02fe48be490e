#pragma once
// Reading rows back in tests: the rows of a query as text, columns separated by " | ", on a
// connection and transaction of their own, so only committed rows are seen.
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::testkit {

inline std::vector<std::string> committedRows(const db::ConnectionSpec& database, const std::string& sql) {
    auto c = db::Connection::attach(database);
    db::Transaction tr(*c);
    tr.start();
    db::Query q(tr, sql);
    q.execute();
    std::vector<std::string> out;
    while (q.next()) {
        std::string row;
        for (int i = 0; i < q.fieldCount(); ++i) row += (i ? " | " : "") + q.field(i).asString();
        out.push_back(row);
    }
    return out;
}

}  // namespace sorvex::testkit
