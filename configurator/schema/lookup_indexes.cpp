#include "configurator/schema/lookup_indexes.h"

#include <exception>
#include <vector>

#include "configurator/schema/ledger.h"
#include "shared/transacciones.h"

namespace sorvex::schema {

namespace {

bool indexExists(db::Transaction& tr, const char* name) {
    db::Query q(tr, "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NOMBRE");
    q.setParam("NOMBRE", name);
    q.execute();
    return q.next();
}

std::string failureMessage(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    const bool one = names.size() == 1;
    return std::string(one ? "No fue posible crear el índice de consulta " : "No fue posible crear los índices de consulta ") +
           list + (one ? ". La sincronización funciona sin él" : ". La sincronización funciona sin ellos") +
           ", pero más lenta" + detail::kAdvice;
}

}  // namespace

std::string createStatement(const LookupIndex& index) {
    return std::string("CREATE INDEX ") + index.name + " ON " + index.table + " " + index.definition;
}

void keepLookupIndexes(db::Transaction& trMetadatos, ui::UiServices& ui) {
    db::Transaction& tr = trMetadatos;
    std::vector<std::string> failed;
    for (const LookupIndex& index : kLookupIndexes) {
        try {
            Inicializar_Transacciones(tr, "S");
            if (indexExists(tr, index.name)) continue;
            tr.executeImmediate(createStatement(index));
            tr.commit();  // the index is built here, so a table in use fails here
        } catch (const std::exception&) {
            detail::restartDiscarding(tr);
            failed.push_back(index.name);
        }
    }
    if (!failed.empty()) ui.error(failureMessage(failed));
}

}  // namespace sorvex::schema
