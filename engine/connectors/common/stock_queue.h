#pragma once
// The pending stock changes of an account (ZELTAR_ARTMOD_SALDOS_IN) as an article push consumes them.
//
// Ordaxis's trigger on SALDOS_IN queues a pair (article, account) only while none is pending, and a
// push deletes the pair after sending the article, inside the run's transaction. A stock change
// committed in Ordaxis after the push read the stock and before the run commits finds the pair still
// pending, adds nothing, and would be deleted with it: the shop would keep the old stock for good.
// So a push, for each article:
//   1. anota(): before the stock is read, notes a mark of the article's SALDOS_IN rows (their count and
//      the sum of their record versions, which every insert or update changes);
//   2. borra(): after the push, deletes the pair in the run's transaction, as before;
// and once the run has committed, compruebaTrasCommit() reads the marks again in a transaction of its
// own and, for every deleted pair whose mark changed, queues the pair again in the trigger's form
// (-1, ARTICULO_ID, TIENDA_LINEA_ID) unless one is pending. A change after that read finds the pair
// gone and is queued by the trigger itself. The check never fails the run: a failure is one line in
// the run's event log.
#include <map>
#include <string>
#include <utility>

#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::connectors {

class ColaSaldos {
public:
    explicit ColaSaldos(EngineContext& ctx) : ctx_(ctx) {}

    // Before the article's stock is read for the push to account `tienda` (its ZELTAR_TIENDAS_LINEA
    // id). A later call for the same pair keeps the first mark.
    void anota(db::Transaction& tr, int articulo, int tienda);
    // The push of the article to the account is done: deletes the pair in `tr` (the run's transaction).
    // Only a pair noted by anota() is checked after the commit.
    void borra(db::Transaction& tr, int articulo, int tienda);
    // After the run's commit: queues again every deleted pair whose article's stock changed since its
    // mark. Forgets the run's pairs. Nothing escapes.
    void compruebaTrasCommit();

private:
    using Par = std::pair<int, int>;  // (article, account)
    EngineContext& ctx_;
    std::map<Par, std::string> marcas_;  // noted before the stock read
    std::map<Par, std::string> borrados_;
};

}  // namespace sorvex::engine::connectors
