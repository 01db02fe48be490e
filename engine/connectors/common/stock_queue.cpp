#include "engine/connectors/common/stock_queue.h"

#include <exception>

namespace sorvex::engine::connectors {

namespace {

// Count and sum of the record versions of the article's stock rows: an insert adds a row, an update
// gives its row the version of the transaction that made it.
std::string marca(db::Transaction& tr, int articulo) {
    db::Query q(tr, "SELECT COUNT(*), COALESCE(SUM(RDB$RECORD_VERSION), 0) FROM SALDOS_IN WHERE ARTICULO_ID = :ARTICULO_ID");
    q.setParam("ARTICULO_ID", articulo);
    q.execute();
    if (!q.next()) return {};
    return std::to_string(q.field(0).asInt()) + "/" + std::to_string(q.field(1).asInt());
}

}  // namespace

void ColaSaldos::anota(db::Transaction& tr, int articulo, int tienda) {
    const Par par{articulo, tienda};
    if (!marcas_.contains(par)) marcas_[par] = marca(tr, articulo);
}

void ColaSaldos::borra(db::Transaction& tr, int articulo, int tienda) {
    db::Query q(tr,
                "DELETE FROM ZELTAR_ARTMOD_SALDOS_IN "
                "WHERE ARTICULO_ID = :ARTICULO_ID "
                "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
    q.setParam("ARTICULO_ID", articulo);
    q.setParam("TIENDA_LINEA_ID", tienda);
    q.execute();
    // A pair whose stock was not read (no mark) is only deleted, as before.
    const auto m = marcas_.find({articulo, tienda});
    if (m != marcas_.end()) borrados_[{articulo, tienda}] = m->second;
}

void ColaSaldos::compruebaTrasCommit() {
    auto borrados = std::move(borrados_);
    borrados_.clear();
    marcas_.clear();
    if (borrados.empty()) return;
    try {
        if (!ctx_.connection) return;
        db::Transaction tr(*ctx_.connection);
        tr.start();
        for (const auto& [par, antes] : borrados) {
            if (marca(tr, par.first) == antes) continue;
            db::Query q(tr,
                        "INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                        "SELECT -1, :ARTICULO_ID, :TIENDA_LINEA_ID FROM RDB$DATABASE WHERE NOT EXISTS ("
                        "SELECT 1 FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = :ARTICULO_ID "
                        "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID)");
            q.setParam("ARTICULO_ID", par.first);
            q.setParam("TIENDA_LINEA_ID", par.second);
            q.execute();
        }
        tr.commit();
    } catch (const std::exception& e) {
        ctx_.mEventos.add(std::string("No se pudieron revisar los cambios de existencia ocurridos durante el envío: ") +
                          e.what());
    }
}

}  // namespace sorvex::engine::connectors
