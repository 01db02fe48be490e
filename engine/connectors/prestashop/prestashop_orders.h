#pragma once
// The PrestaShop order pull (DocumentosPrestaShop): the orders of the run's period become Ordaxis
// documents of the account's type ("O" point of sale, "P" sales order), each written once.
//
// The run frame is the order-pull routine (engine/connectors/common/order_pull.h) with PrestaShop's
// texts and step markers ("3000" .. "3029", quoted by the failure lines); a failed run mails the
// failure notice. The shop is read only through the relay (prestashop_relay.h): the period's order
// count (ordenes.php) gives the number of pages, and the pages (ordenesDet.php) are asked by the
// number of orders read so far, one page more than the count needs. Per order, under the routine's
// savepoint and processed check (keyed by the order's `id`): each row is mapped to an article by its
// product reference and staged; a row without article refuses the order with the association hint.
// The consignee (customer, delivery address, country and state from the relay) is found or created
// here, starting from the account's configured customer for every order (none for "O"), and the
// document goes through EscritorDocumentos::EscribeOrden.
//
// Settings read: ctx.stores.prestaShop, ctx.mail. Lines go to the event log only; the settings are
// never written.
#include <map>
#include <string>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_pull.h"
#include "engine/core/customer.h"

namespace sorvex::engine::prestashop {

// The relay's consignee replies one pull has read, by request and id ("pais.php?157"): orders of one
// customer, address, country or state ask for it once. Only replies answered with 200 are kept.
using RespuestasConsignatario = std::map<std::string, std::string>;

// The consignee data of one order: customer, delivery address, country and state, in this order.
// A customer request refused or unanswered, or a reply that is not a JSON object with an element,
// ends the reading; what was read stays. An address, country or state request refused (a status
// other than 200) or unanswered raises std::runtime_error "No fue posible leer " + "la dirección de
// envío" / "el país" / "el estado" + " del pedido en PrestaShop; se intentará de nuevo en la siguiente
// sincronización.": the order fails rather than being written without it. Where a reply holds several
// elements the last one counts. The telephone stays empty. With `leidas`, replies are taken from and
// kept in it.
void ClientePrestaShop(EngineContext& ctx, const std::string& clienteId, const std::string& dirId,
                       const std::string& tienda, DatosConsignatario& datos, RespuestasConsignatario* leidas = nullptr);

// Converts one order under the routine's savepoint.
connectors::FinOrden pedidoADocumento(connectors::OrderPull& run, const connectors::JsonValue& pedido,
                                      const std::string& tienda, RespuestasConsignatario* leidas = nullptr);

// The document run for the period lTipo selects.
connectors::ResultadoPull DocumentosPrestaShop(EngineContext& ctx, int lTipo);

}  // namespace sorvex::engine::prestashop
