#include "configurator/schema/lookup_indexes.h"

#include <exception>
#include <vector>

#include "configurator/schema/ledger.h"
#include "shared/transacciones.h"

namespace sorvex::schema {

namespace {

// Whether RDB$INDICES has an index of that name; false when it cannot be read (what follows then
// fails on its own and says so).
bool indexExists(db::Transaction& tr, const char* name) {
    try {
        Inicializar_Transacciones(tr, "S");
        db::Query q(tr, "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NOMBRE");
        q.setParam("NOMBRE", name);
        q.execute();
        return q.next();
    } catch (const std::exception&) {
        detail::restartDiscarding(tr);
        return false;
    }
}

// Runs one metadata statement and commits it on its own, so that one that fails (a table in use, no
// right to alter it) leaves the others; false, with the transaction restarted, when it fails.
bool executeAlone(db::Transaction& tr, const std::string& statement) {
    try {
        Inicializar_Transacciones(tr, "S");
        tr.executeImmediate(statement);
        tr.commit();  // an index is built here, so a table in use fails here
        return true;
    } catch (const std::exception&) {
        detail::restartDiscarding(tr);
        return false;
    }
}

// Drops a retired index in a transaction of its own that waits for no lock (NO WAIT): an index on a
// table another user is writing, or one a statement of another connection is using, fails at once
// with a lock conflict or "object in use" instead of holding the start until that user commits. Any
// failure leaves it for the next call.
void dropWithoutWaiting(db::Connection& connection, const char* name) {
    db::Transaction tr(connection, db::TxOptions{.lockTimeoutSeconds = 0});
    try {
        tr.start();
        tr.executeImmediate(std::string("DROP INDEX ") + name);
        tr.commit();  // the index goes here, so a table in use fails here
    } catch (const std::exception&) {
        // Left for the next call; what the transaction holds is rolled back as it goes.
    }
}

std::string failureMessage(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    const bool one = names.size() == 1;
    return std::string(one ? "No fue posible crear el índice de consulta " : "No fue posible crear los índices de consulta ") +
           list + (one ? ". La sincronización funciona sin él" : ". La sincronización funciona sin ellos") +
           ", pero más lenta" + detail::kAdvice;
}

// The indexes of the system's own tables (ZELTAR_), keys included.
std::vector<std::string> ownIndexes(db::Transaction& tr) {
    db::Query q(tr,
                "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$RELATION_NAME STARTING WITH 'ZELTAR_' "
                "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0");
    q.execute();
    std::vector<std::string> names;
    while (q.next()) names.push_back(q.field(0).asString());
    return names;
}

// An index's selectivity is measured when it is created and never again: one created on a nearly empty
// table tells the optimiser that any look-up reads one row, and it may then pick an index that reads
// the whole list. Measuring again changes no result; one that fails is left as it was.
void refreshStatistics(db::Transaction& tr) {
    std::vector<std::string> names;
    try {
        Inicializar_Transacciones(tr, "S");
        names = ownIndexes(tr);
    } catch (const std::exception&) {
        detail::restartDiscarding(tr);
        return;
    }
    for (const std::string& name : names) executeAlone(tr, "SET STATISTICS INDEX \"" + name + "\"");
}

}  // namespace

std::string createStatement(const LookupIndex& index) {
    return std::string("CREATE INDEX ") + index.name + " ON " + index.table + " " + index.definition;
}

void keepLookupIndexes(db::Transaction& trMetadatos, ui::UiServices& ui) {
    db::Transaction& tr = trMetadatos;
    for (const char* retired : kRetiredLookupIndexes)
        if (indexExists(tr, retired)) dropWithoutWaiting(tr.connection(), retired);
    std::vector<std::string> failed;
    for (const LookupIndex& index : kLookupIndexes)
        if (!indexExists(tr, index.name) && !executeAlone(tr, createStatement(index))) failed.push_back(index.name);
    if (!failed.empty()) ui.error(failureMessage(failed));
    refreshStatistics(tr);
}

}  // namespace sorvex::schema
