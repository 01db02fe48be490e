#pragma once
// The Linio order pull (DocumentosLinio): the Seller Center orders created since the start of the
// run's period become Ordaxis documents of the account's type ("O" point of sale, "P" sales order),
// each written once, with a freight row of the lines' summed shipping.
//
// The run frame is the order-pull routine (engine/connectors/common/order_pull.h) with Linio's texts
// and ValidacionesLinio as its check; no notices are mailed (with notices on their rows stay queued).
// GetOrders is asked once for TotalCount, then page by page (Limit 100, Offset = page x 100) for
// TotalCount / 100 + 2 pages. Per order, under the routine's savepoint and processed check: the
// order's lines (GetOrderItems) are mapped to articles (the account's link, else the Ordaxis keys) and
// staged; the consignee comes from the billing address and is found or created here, starting from
// the account's configured customer for every order (none for "O"); the document goes through
// EscritorDocumentos::EscribeOrden.
//
// Settings read: ctx.stores.linio, gArtFleteID / gArtFleteCla. Lines go to the event log only.
#include <string>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_pull.h"

namespace sorvex::engine::linio {

// Converts one order (an element of GetOrders' Orders) under the routine's savepoint.
connectors::FinOrden pedidoADocumento(connectors::OrderPull& run, const connectors::JsonValue& pedido,
                                      const std::string& id);

// The document run for the period lTipo selects.
connectors::ResultadoPull DocumentosLinio(EngineContext& ctx, int lTipo);

}  // namespace sorvex::engine::linio
