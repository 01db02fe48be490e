#include "engine/connectors/common/stock_queue.h"

#include <exception>
#include <vector>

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

// The mark as committed, or nothing while a transaction still open holds one of the rows.
std::optional<std::string> marcaFirme(db::Transaction& tr, int articulo) {
    try {
        return marca(tr, articulo);
    } catch (const db::Error& e) {
        if (e.lockConflict()) return std::nullopt;
        throw;
    }
}

}  // namespace

void ColaSaldos::anota(db::Transaction& tr, int articulo, int tienda) {
    const Par par{articulo, tienda};
    if (!marcas_.contains(par)) marcas_[par] = marca(tr, articulo);
}

void ColaSaldos::enviado(int articulo, int tienda) {
    const Par par{articulo, tienda};
    const auto m = marcas_.find(par);
    enviados_[par] = m == marcas_.end() ? std::nullopt : std::optional<std::string>(m->second);
}

void ColaSaldos::confirma(db::Transaction& tr) {
    const Marcas enviados = std::move(enviados_);
    enviados_.clear();
    marcas_.clear();
    if (!enviados.empty() && !tr.isActive()) tr.start();
    for (const auto& [par, antes] : enviados) {
        db::Query q(tr,
                    "DELETE FROM ZELTAR_ARTMOD_SALDOS_IN "
                    "WHERE ARTICULO_ID = :ARTICULO_ID "
                    "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
        q.setParam("ARTICULO_ID", par.first);
        q.setParam("TIENDA_LINEA_ID", par.second);
        q.execute();
    }
    if (tr.isActive()) tr.commit();
    compruebaTrasCommit(enviados);
}

void ColaSaldos::compruebaTrasCommit(const Marcas& borrados) {
    try {
        if (!ctx_.connection) return;
        std::vector<Par> cambiados;
        {
            // NO WAIT: a row an open transaction changed is a change, not a wait.
            db::Transaction lectura(*ctx_.connection, db::TxOptions{db::Isolation::ReadCommittedLatest, true, 0});
            for (const auto& [par, antes] : borrados) {
                if (!antes) continue;
                if (!lectura.isActive()) lectura.start();
                if (marcaFirme(lectura, par.first) != antes) cambiados.push_back(par);
            }
        }
        if (cambiados.empty()) return;
        db::Transaction tr(*ctx_.connection);
        tr.start();
        for (const Par& par : cambiados) {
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
