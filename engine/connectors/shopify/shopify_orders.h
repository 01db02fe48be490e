#pragma once
// The Shopify order pull and the conversion of one Shopify order into an Ordaxis document.
//
// The pull (DocumentosShopify) runs in the order-pull routine (engine/connectors/common/order_pull.h)
// with Shopify's texts and step markers: it asks the shop how many orders were created in the run's
// period (GET orders/count.json, -04:00 bounds, status=any), then requests count / 100 + 2 pages of
// up to 100 orders (GET orders.json, limit=100, since_id = the highest order id met so far in the run,
// 0 for the first page). Every order with a name goes through the routine's savepoint and processed
// check under its name (with its "#", the order's key everywhere in the database) and is converted
// by pedidoADocumento. A count that cannot be read (a status other than 200, a reply that is not an
// object with "count") fails the run at step "3002-1": otherwise a failed count would read as 0 and
// silently leave every order past the second page unpulled.
//
// The conversion maps the order's lines to articles by SKU (CLAVES_ARTICULOS, any role) and stages
// them, finds or creates the consignee, chooses the warehouse, and calls the document writer's steps
// itself, in their order, then writes the processed mark. The writer's failures (a row, the mark)
// fail the order, so document and mark are written together or not at all. The customer is a copy
// per order, starting from the account's customer (0 for point-of-sale types); the settings are
// never written.
//
// What differs between the three accounts is the data of CuentaPedidos.
//
// Settings read: ctx.stores.shopify[cuenta - 1] (URLAcceso, Access_token, TipoDocto, NueCliConsig,
// TipoClienteID, ClienteID, CajaID, CajeroID, FormaCobro, Serie, IdAlmacen, StockAlmacenSep, CompUni,
// AgregarSerieLote; account 1 also FechaEntregaDP, SucursalDP), ctx.stores.gArtFleteID /
// gArtFleteCla (freight article), account 1's NueCliConsig and ctx.stores.gConservarDirPrin (the
// sales header's address rule), ctx.mail (notices, failure mail).
#include <cstdint>
#include <string>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_pull.h"
#include "engine/connectors/common/run_lookups.h"
#include "engine/core/store_settings.h"

namespace sorvex::engine::shopify {

// What the order side of one account does differently.
struct CuentaPedidos {
    int cuenta = 1;
    // The delivery-date attribute: empty = named by the account's FechaEntregaDP setting.
    const char* atributoFecha = "";
    // An attribute that cannot be read ends the delivery-date search (else it is passed over).
    bool ilegibleTermina = false;
    // The pick-up branch attribute (SucursalDP) and the shipping lines' titles give the location
    // name, and the branch warehouse goes on point-of-sale rows and the freight row. Without it a
    // sales order with stock per location always asks the shop for its fulfilment location, and
    // point-of-sale rows carry no warehouse.
    bool sucursal = false;
};
const CuentaPedidos& cuentaPedidos(int cuenta);  // 1..3

// What is read from an order before its checks (name, note, attributes, id, discount type).
struct PedidoLeido {
    std::string nombre;       // trimmed "name": the order's key
    std::string descripcion;  // trimmed "note"
    int64_t id = 0;
    std::string fechaEntrega{};  // the delivery-date attribute's value, as sent
    std::string ubicacion{};     // location name
    int64_t almacen = 0;         // the order's warehouse, 0 = not chosen
    std::string tipoDescuento = "P";
};

// Reads the order's members up to its checks. A missing or malformed name, note or id throws (the
// run fails); attribute and discount errors are absorbed.
PedidoLeido leePedido(connectors::OrderPull& run, const connectors::JsonValue& pedido, const ShopifySettings& cfg,
                      const CuentaPedidos& cuenta);

// The article of each SKU met in one run, looked up once per run: the pull writes neither keys nor
// articles.
using ArticulosDeLaCorrida = connectors::ArticulosPorSku;

// Converts one order under the routine's savepoint; written, refused (with its lines) or throws
// (an order failure).
connectors::FinOrden pedidoADocumento(connectors::OrderPull& run, const connectors::JsonValue& pedido,
                                      PedidoLeido leido, const ShopifySettings& cfg, const CuentaPedidos& cuenta,
                                      ArticulosDeLaCorrida& articulos);

// The document run of Shopify account `cuenta` (1..3) for the period lTipo selects.
connectors::ResultadoPull DocumentosShopify(EngineContext& ctx, int cuenta, int lTipo);

}  // namespace sorvex::engine::shopify
