#pragma once
// The pending stock changes of an account (ZELTAR_ARTMOD_SALDOS_IN) as an article push consumes them.
//
// Ordaxis's trigger on SALDOS_IN queues a pair (article, account) only while none is pending, and the
// test it makes runs when its statement runs, not when its transaction commits. A stock change made
// while the pair is still pending adds nothing, so deleting the pair after a push could drop a change
// the push never read: the shop would keep the old stock for good. So a push starts with recupera()
// for its account, before it reads the account's changes, and then, for each article:
//   1. anota(): before the stock is read, notes a mark of the article's SALDOS_IN rows (their count and
//      the sum of their record versions, which every insert, update or delete changes);
//   2. enviado(): the shop took the article: its pair is to be deleted;
// and the push ends with confirma(), the only place a pair is deleted: the pairs of the articles sent
// are deleted in the run's transaction, that transaction commits, and then the marks are read again in
// a transaction of the check's own. For every deleted pair whose mark changed the pair is queued again
// in the trigger's form (-1, ARTICULO_ID, TIENDA_LINEA_ID) unless one is pending. A push that ends any
// other way (refused, raised, cancelled, rolled back) deleted nothing: its pairs stay pending, and the
// articles it had already sent go once more with the next run. Whoever commits the run's transaction
// later (the next account's push) commits no pair delete of a failed push. The same holds when a
// delete inside confirma() or its commit fails: the deletes are rolled back to a savepoint set before
// them (the rest of the run's transaction is left as it was, for the caller's failure handling), so
// every pair stays pending and the next run sends those articles again.
//
// What the check sees as a change, and queues again:
//   - a change committed after the mark (an insert, an update of an existing row, a delete);
//   - a change still uncommitted when the check runs: the marks are read with READ COMMITTED
//     NO RECORD_VERSION, NO WAIT, and a row an open transaction holds is a lock conflict, taken as a
//     change. Once that transaction commits, the next run sends the committed stock.
// Its costs and limits:
//   - a row locked by an open transaction that changes nothing of the stock (an update that writes the
//     same values, then a rollback) also queues the pair: one needless push, the accepted price;
//   - a change rolled back before the check leaves the mark as it was: no pair, rightly;
//   - a change after the check's read finds the pair gone and is queued by the trigger itself.
// The check never fails the run. Any other error while reading the marks stops the reading: every pair
// not yet found unchanged (those found changed, the one that failed and those not read) is queued
// again, and one line in the run's event log gives the error and says those articles stay pending for
// the next run. When the queueing fails (the connection is gone, a lock), the pairs it could not queue
// are kept in memory (EngineContext::saldosSinEncolar) and the line says they could not stay pending:
// after a read, that they could not be checked; after a read that found changes, which articles (by
// key) could not stay pending. The account's next push queues them again before it reads its changes
// (recupera()), so the shop gets their stock then. That memory is the process's own: a restart of the
// program before that push loses those pairs, and the articles wait for their next stock change.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::connectors {

class ColaSaldos {
public:
    explicit ColaSaldos(EngineContext& ctx) : ctx_(ctx) {}

    // Before the push to account `tienda` reads its pending changes: queues again, in a transaction of
    // its own, the pairs of that account an earlier check could not queue, and forgets them; when that
    // fails too they stay for the push after. Throws nothing.
    void recupera(int tienda);
    // The account's articles changed since `corte` (ArticulosModificados), read once recupera() has
    // queued again what an earlier check kept: the start of a push that reads its changes that way.
    std::vector<int> modificados(db::Transaction& tr, int tienda, const db::Timestamp& corte);
    // Before the article's stock is read for the push to account `tienda` (its ZELTAR_TIENDAS_LINEA
    // id). A later call for the same pair keeps the first mark.
    void anota(db::Transaction& tr, int articulo, int tienda);
    // The shop took the article's push to the account: its pair is deleted by confirma(), not before.
    void enviado(int articulo, int tienda);
    // The push is done: deletes in `tr` (the run's transaction, started when it is not) the pairs of the
    // articles sent, commits `tr`, then queues again every deleted pair whose article's stock changed
    // since its mark. With nothing sent it only commits `tr` when active. A failure of a delete or of
    // the commit rolls the deletes back (`tr` stays active with the rest of its work, or is rolled back
    // whole when the savepoint cannot be reached) and is rethrown, for the caller to handle as any
    // other; the check itself throws nothing. Forgets the push's pairs in every case.
    void confirma(db::Transaction& tr);

private:
    using Par = std::pair<int, int>;  // (article, account)
    using Marcas = std::map<Par, std::optional<std::string>>;
    void compruebaTrasCommit(const Marcas& borrados);
    static void deshazBorrados(db::Transaction& tr);

    EngineContext& ctx_;
    std::map<Par, std::string> marcas_;   // noted before the stock read
    Marcas enviados_;                      // sent, with their mark (none: deleted unchecked)
};

}  // namespace sorvex::engine::connectors
