#include "engine/connectors/common/stock_queue.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/connectors/common/changed_articles.h"
#include "engine/connectors/common/order_document.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"

namespace sorvex::engine::connectors {

namespace {

// Where the run's transaction stood before the pair deletes: a failed delete or commit goes back to it.
const char* const kBorrados = "COLA_SALDOS";

// The event-log line of a check that failed: the line's start says what became of the pairs it had
// not found unchanged, and the error follows.
constexpr std::string_view kSinRevision = "No se pudieron revisar los cambios de existencia ocurridos durante el envío";
constexpr std::string_view kPendientes =
    "; los artículos sin revisar quedan pendientes de envío para la siguiente sincronización";
constexpr std::string_view kSinPendientes = " ni dejar pendientes de envío los artículos sin revisar";
// The line of a check that found changes and could not queue them: the articles' keys follow it, then
// what becomes of them, then the error.
constexpr std::string_view kCambiosSinEncolar =
    "Los artículos con cambios de existencia ocurridos durante el envío no se pudieron dejar pendientes de "
    "envío: ";
constexpr std::string_view kSeEnviaranDespues =
    "; se enviarán en la siguiente sincronización de la cuenta si el sincronizador no se cierra antes";

// One statement on the queue's row of a pair (article, account), its text naming :ARTICULO_ID and
// :TIENDA_LINEA_ID.
void porPar(db::Transaction& tr, const char* sql, const std::pair<int, int>& par) {
    db::Query q(tr, sql);
    q.setParam("ARTICULO_ID", par.first);
    q.setParam("TIENDA_LINEA_ID", par.second);
    q.execute();
}

// Queues the pairs again in the trigger's form (-1, ARTICULO_ID, TIENDA_LINEA_ID), each unless one is
// pending, in a transaction of its own that commits them all or none.
void encola(db::Connection& conexion, const std::vector<std::pair<int, int>>& pares) {
    db::Transaction tr(conexion);
    tr.start();
    for (const auto& par : pares)
        porPar(tr,
               "INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
               "SELECT -1, :ARTICULO_ID, :TIENDA_LINEA_ID FROM RDB$DATABASE WHERE NOT EXISTS ("
               "SELECT 1 FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = :ARTICULO_ID "
               "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID)",
               par);
    tr.commit();
}

// The articles' keys for a line, in the pairs' order: the first CLAVE_ARTICULO of each, or "id " and
// the article's id when it has none or the database cannot tell.
std::string clavesDe(db::Connection& conexion, const std::vector<std::pair<int, int>>& pares) {
    std::vector<std::string> claves;
    for (const auto& par : pares) claves.push_back("id " + std::to_string(par.first));
    try {
        db::Transaction tr(conexion, db::TxOptions{db::Isolation::ReadCommitted, true, 0});
        tr.start();
        for (size_t i = 0; i < pares.size(); ++i)
            if (const std::string clave = text::trim(primeraClave(tr, pares[i].first)); !clave.empty())
                claves[i] = text::citaRespuesta(clave);
        tr.commit();
    } catch (const std::exception&) {
        // The ids stand for the keys that could not be read.
    }
    std::string texto;
    for (const std::string& clave : claves) texto += (texto.empty() ? "" : ", ") + clave;
    return texto;
}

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

void ColaSaldos::recupera(int tienda) {
    std::vector<Par> deLaCuenta;
    for (const Par& par : ctx_.saldosSinEncolar)
        if (par.second == tienda) deLaCuenta.push_back(par);
    if (deLaCuenta.empty() || !ctx_.connection) return;
    try {
        encola(*ctx_.connection, deLaCuenta);
    } catch (const std::exception&) {
        return;  // they stay for the account's next push
    }
    for (const Par& par : deLaCuenta) ctx_.saldosSinEncolar.erase(par);
}

std::vector<int> ColaSaldos::modificados(db::Transaction& tr, int tienda, const db::Timestamp& corte) {
    recupera(tienda);
    return ArticulosModificados(tr, tienda, corte);
}

void ColaSaldos::confirma(db::Transaction& tr) {
    const Marcas enviados = std::move(enviados_);
    enviados_.clear();
    marcas_.clear();
    if (enviados.empty()) {
        if (tr.isActive()) tr.commit();
        return;
    }
    if (!tr.isActive()) tr.start();
    tr.savepoint(kBorrados);
    try {
        for (const auto& [par, antes] : enviados)
            porPar(tr,
                   "DELETE FROM ZELTAR_ARTMOD_SALDOS_IN "
                   "WHERE ARTICULO_ID = :ARTICULO_ID "
                   "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID ",
                   par);
        tr.commit();
    } catch (const std::exception&) {
        deshazBorrados(tr);
        throw;
    }
    // The shop has the stock these articles had when sent: what the check finds now is all that counts.
    for (const auto& [par, antes] : enviados) ctx_.saldosSinEncolar.erase(par);
    compruebaTrasCommit(enviados);
}

void ColaSaldos::deshazBorrados(db::Transaction& tr) {
    try {
        // A failed commit leaves the transaction active with its savepoints.
        if (tr.isActive()) tr.rollbackToSavepoint(kBorrados);
    } catch (const std::exception&) {
        // Without the savepoint no delete may stay behind for the next commit: the whole
        // transaction goes (when the connection is gone, it is gone already).
        try {
            if (tr.isActive()) tr.rollback();
        } catch (const std::exception&) {
        }
    }
}

void ColaSaldos::compruebaTrasCommit(const Marcas& borrados) {
    if (!ctx_.connection) return;
    std::vector<Par> porEncolar;  // changed, or not found unchanged before the check failed
    std::string falloRevision;
    {
        auto par = borrados.begin();
        try {
            // NO WAIT: a row an open transaction changed is a change, not a wait.
            db::Transaction lectura(*ctx_.connection, db::TxOptions{db::Isolation::ReadCommittedLatest, true, 0});
            for (; par != borrados.end(); ++par) {
                const auto& [clave, antes] = *par;
                if (!antes) continue;
                if (!lectura.isActive()) lectura.start();
                if (marcaFirme(lectura, clave.first) != antes) porEncolar.push_back(clave);
            }
        } catch (const std::exception& e) {
            falloRevision = e.what();
            for (; par != borrados.end(); ++par)
                if (par->second) porEncolar.push_back(par->first);
        }
    }
    std::string falloEncolado;
    if (!porEncolar.empty()) {
        try {
            encola(*ctx_.connection, porEncolar);
        } catch (const std::exception& e) {
            falloEncolado = e.what();
            // Not lost: the account's next push queues them before it reads its changes.
            ctx_.saldosSinEncolar.insert(porEncolar.begin(), porEncolar.end());
        }
    }
    if (falloRevision.empty() && falloEncolado.empty()) return;
    std::string linea;
    if (falloRevision.empty()) {
        linea = std::string(kCambiosSinEncolar) + clavesDe(*ctx_.connection, porEncolar) +
                std::string(kSeEnviaranDespues) + ": " + falloEncolado;
    } else {
        linea = std::string(kSinRevision) + std::string(falloEncolado.empty() ? kPendientes : kSinPendientes) +
                ": " + falloRevision;
    }
    ctx_.mEventos.add(linea);
}

}  // namespace sorvex::engine::connectors
