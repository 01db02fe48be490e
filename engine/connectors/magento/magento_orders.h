#pragma once
// The Magento order pull (DocumentosMagento): the orders the store received in the run's period
// become Ordaxis documents of the account's type ("O" or "V" point of sale, "P" sales order), each
// with a freight row when it charged more than its subtotal (grand_total - subtotal), each written
// once.
//
// The run frame is the order-pull routine (engine/connectors/common/order_pull.h) with Magento's texts;
// its account check is ValidacionesMagento (a missing setting or a refused token call fails the run,
// no token ends it without a request). One GET of rest/V1/orders with two created_at filters, from the
// first day's 00:00:00 to the last day's 23:59:59, without paging. Per order, under the routine's
// savepoint and processed check: the lines are mapped to articles (the link table, else the Ordaxis
// keys for a SKU of at most 20 characters; each SKU looked up once per run) and staged; a line that
// has a parent item is the child of a configurable product and is passed over (its parent carries the
// sale); a missing article refuses the order with the association hint. The consignee is found or
// created here (Consignatario), starting from the account's configured customer for every order, and
// the document goes through EscritorDocumentos::EscribeOrden, whose processed mark goes with it.
//
// Settings read: ctx.stores.magento (URL and the document settings), gArtFleteID / gArtFleteCla,
// ctx.mail (notices). Lines go to the event log only; the settings are never written.
#include <cstdint>
#include <string>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_pull.h"
#include "engine/connectors/common/run_lookups.h"

namespace sorvex::engine::magento {

// The orders address for a period ("yyyy-mm-dd" dates) under the account's URL. The blank before
// each time is left to the transport, which sends it percent-encoded.
std::string urlPedidos(const std::string& base, const std::string& fechaIni, const std::string& fechaFin);

// What a run has looked up already. The pull writes neither listing links nor article keys, so a SKU
// or an article met again in a later order of the same run has the same answer (found or not). Each
// run starts with an empty one, so links and keys added between runs are seen by the next run.
struct BusquedasCorrida {
    connectors::ArticulosPorSku enlaces;                               // by the listing links
    connectors::ArticulosPorSku claves;                                // by the Ordaxis keys
    connectors::BusquedaDeLaCorrida<int64_t, std::string> principales;  // article -> its main key
};

// Converts one order under the routine's savepoint.
connectors::FinOrden pedidoADocumento(connectors::OrderPull& run, BusquedasCorrida& busquedas,
                                      const connectors::JsonValue& pedido, const std::string& id,
                                      const db::Decimal& flete);

// The document run for the period lTipo selects. `token` is the store run's token.
connectors::ResultadoPull DocumentosMagento(EngineContext& ctx, std::string& token, int lTipo);

}  // namespace sorvex::engine::magento
