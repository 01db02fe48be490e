#pragma once
// Reading rows back in tests: the rows of a query as text, columns separated by " | ", in a
// transaction of their own, so only committed rows are seen.
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::testkit {

// Tests read back often, and attaching an embedded database costs far more than the query: the
// reads of one database share one connection, kept while the file stays the same (a new file at the
// same path gets a new connection). Each read starts and ends its own transaction on it.
std::vector<std::string> committedRows(const db::ConnectionSpec& database, const std::string& sql);

// Closes the shared reading connection of that database file, if there is one. Whoever removes a
// test database calls it first.
void closeReader(const std::string& databasePath);

}  // namespace sorvex::testkit
