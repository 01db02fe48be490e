#pragma once
// The WooCommerce order pulls (direct and through the relay) and the conversion of one WooCommerce
// order into an Ordaxis document, shared by both.
//
// Both pulls run in the order-pull routine (engine/connectors/common/order_pull.h), with WooCommerce's
// texts: a run failure other than a missing setting or a time-out writes the no-response message. A
// dropped connection ends the run at its first attempt, as a run failure; the next run takes it up.
//   - Direct (DocumentosWooCommerce): one GET of the period's completed and processing orders from the
//     shop's legacy API; a reply that is not an object with an "orders" array fails the run. The two
//     failure messages name accounts 2 to 4.
//   - Relay (DocumentosWooCommerceOAuth): the order count (a second count path when the first gives
//     nothing), then pages of 10 orders; a page answered with another status than 200 is passed over
//     with a line, a page that is not a JSON array fails the run. When both count requests were
//     answered with another status than 200 the run fails: an outage must not read as a quiet day.
//     Its messages read the same for the four accounts.
//
// One order (pedidoADocumento): after the routine's processed check, the freight check; each line
// mapped by its SKU (link, else the first 20 characters as an Ordaxis key, which records a link) and
// staged with tax included; every line must map. The particular billing fields (RFC, colonia) are
// then asked of the shop or relay when the account names them. The buyer becomes the consignee
// (country "MX" and the state codes written out, mangled accents repaired), the customer being a copy
// of the account's per order; the document is written by EscritorDocumentos::EscribeOrden for types
// 'O' and 'P' only (any other type writes nothing, silently). A failed row or mark fails the order.
#include <functional>
#include <string>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_pull.h"
#include "engine/core/store_settings.h"

namespace sorvex::engine::woocommerce {

// What the two pulls do differently in one order.
struct ViaPedidos {
    const char* campoEnvio;         // the shipping amount's member
    const char* campoFacturacion;   // the billing address object
    bool nombreTolerante;           // a name that cannot be read is empty instead of failing the order
    bool descuentoPorComision;      // row discount TOTAL_PARTIDA - COMISION_TIENDA (0 when negative)
    bool claveSinRecortar;          // row keys passed as read
};
extern const ViaPedidos kViaDirecta;
extern const ViaPedidos kViaRelevo;

// The particular billing fields of one order.
struct CamposParticulares {
    std::string rfc;
    std::string colonia;
};
// Obtains them for an order id (called only when the account names at least one).
using ObtenerParticulares = std::function<CamposParticulares(connectors::OrderPull&, const std::string& id)>;

// Reads the particular fields from a reply: a reply that is not JSON gives both empty; one that is
// JSON but not an object, or has no "billing" object, throws (the order fails); a configured name
// missing from "billing" logs "No se encontró el campo " + name + " particular en Woocommerce".
CamposParticulares leeParticulares(connectors::OrderPull& run, const WooCommerceSettings& cfg,
                                   const std::string& respuesta);

// Converts one order under the routine's savepoint (see the top of this file).
connectors::FinOrden pedidoADocumento(connectors::OrderPull& run, const connectors::JsonValue& pedido,
                                      const std::string& id, const db::Decimal& envio, const WooCommerceSettings& cfg,
                                      int cuenta, const ViaPedidos& via, const ObtenerParticulares& particulares);

// The two failure messages of an account's direct pull (account 1 also for every relay pull).
std::string mensajeSinRespuesta(int cuenta);
std::string mensajeTiempoAgotado(int cuenta);

// The order-list address of the direct pull; dates "yyyy-mm-dd".
std::string urlOrdenes(const WooCommerceSettings& cfg, const std::string& fechaIni, const std::string& fechaFin);

// The document runs of account `cuenta` (1..4) for the period lTipo selects.
connectors::ResultadoPull DocumentosWooCommerce(EngineContext& ctx, int cuenta, int lTipo);
connectors::ResultadoPull DocumentosWooCommerceOAuth(EngineContext& ctx, int cuenta, int lTipo);

}  // namespace sorvex::engine::woocommerce
