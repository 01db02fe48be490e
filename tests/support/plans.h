#pragma once
// The optimiser's plans of the statements a routine ran on a connection, for tests that check that a
// look-up made once per article or per order reads an index instead of a whole table.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::testkit {

// Statement -> plan for every statement prepared on `connection` (the data layer keeps them prepared
// for reuse, so those a routine ran are still there), with their '?' turned back into named
// parameters (:P1, :P2, ...). The plans are read in a transaction of their own on `connection`.
std::map<std::string, std::string> preparedPlans(db::Connection& connection);

// The tables (or procedures) a plan reads from end to end: every name before " NATURAL".
std::vector<std::string> naturalReads(const std::string& plan);

// The table or procedure that `sql` reads under `alias` ("FROM ARTICULOS A", "JOIN PROC(:X) G"); the
// alias itself when it names none.
std::string aliasedName(const std::string& sql, const std::string& alias);

// The statements of `plans` whose text contains `piece`, with their plans.
std::map<std::string, std::string> plansWith(const std::map<std::string, std::string>& plans,
                                             const std::string& piece);

// "<read> is read whole:\n<sql>\n<plan>" for every natural read of every plan whose name is not in
// `small` (an alias stands for the table it names); empty when none.
std::vector<std::string> wholeReadsOutside(const std::map<std::string, std::string>& plans,
                                           const std::set<std::string>& small);

}  // namespace sorvex::testkit
