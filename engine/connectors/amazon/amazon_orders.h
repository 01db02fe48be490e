#pragma once
// The Amazon order pull (DocumentosAmazon): the Amazon orders of the run's period, read page by page
// from the relay ("orders.php", at most 501 pages, "order_items.php" per order written), become
// Ordaxis documents of the account's type ("O" or "V" point of sale, "P" sales order, "R" delivery
// note), each written once.
//
// The run frame is the order-pull routine (engine/connectors/common/order_pull.h): transaction
// restart, process id, Validaciones, salesperson and shipping method, savepoint "GUARDAR" per order,
// one commit, the store log saved once (Tipo "D"), the notices mailed after the loop in their own
// transaction. A run-level failure whose text holds "Connection lost due" starts the run again, 3
// times in all. Cancelled and pending orders get their line and are passed over, also when already
// written; an order with a processed mark is passed over silently.
//
// Per order: the consignee (named after the order id) is found or created first; then the lines are
// mapped to articles by their SellerSKU (the first 20 characters, an Ordaxis key; optionally by title
// or created) and staged; an unmatched line refuses the order with the association hint. The unit
// price with tax is (ItemPrice + ItemTax) / QuantityOrdered at four decimals, ties to even; a
// quantity of 0 fails the order. The document goes through EscritorDocumentos::EscribeOrden, whose
// processed mark goes with it.
//
// Settings read: ctx.stores.amazon, ctx.mail (notices). The token travels only in request bodies.
#include "engine/connectors/common/order_pull.h"

namespace sorvex::engine::amazon {

connectors::ResultadoPull DocumentosAmazon(EngineContext& ctx, int lTipo);

}  // namespace sorvex::engine::amazon
