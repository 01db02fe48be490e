#pragma once
// The shop's own PrestaShop webservice: a product is read as JSON (GET /api/products/{id}
// ?output_format=JSON) and rewritten whole as XML (PUT of the same address); the stock of one
// combination is set through /api/stock_availables/{id}. The address is "https://" + the shop's
// address + the path. The webservice key is the HTTP Basic user name the shop reads: it travels only
// in the header line "Authorization: Basic " + Base64(key + ":"), so no address string holds it and
// nothing that logs an address can show it.
//
// Every element value of the XML bodies is XML-escaped ("<" arrives as "&lt;", "&" as "&amp;"), so a
// value holding those characters, the shop's own included, never makes a body the shop refuses.
#include <string>
#include <string_view>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/core/engine_context.h"

namespace sorvex::engine::prestashop {

// Where and as whom the webservice is reached.
struct ServicioWebPS {
    std::string base;   // "https://" + the shop's address, trimmed, without a final "/"
    std::string clave;  // the webservice key, trimmed
};
ServicioWebPS servicioWeb(std::string_view url, std::string_view clave);
// URL and ACCESS_TOKEN of the "PS" account row.
ServicioWebPS servicioWebDeCuenta(db::Transaction& tr);

// The header lines of every webservice request: "Content-Type:application/json; charset=UTF-8" and
// the Basic authorization.
std::vector<std::string> cabecerasPS(const ServicioWebPS& ws);
std::string urlProductoPS(const ServicioWebPS& ws, const std::string& id);
std::string urlStockPS(const ServicioWebPS& ws, const std::string& id);

// The product XML of a product as the shop gave it (the object "product" of its JSON): every member
// of the product resource in the shop's order, each from the member of the same name (missing or
// unreadable: empty), `type` from "type_cad", and `price`, `name` and `description` replaced by the
// given values when these are not empty. `new`, `manufacturer_name` and `quantity` are not written.
std::string XmlProductoPS(const connectors::JsonValue& producto, const std::string& Precio_nuevo,
                          const std::string& Notas_nuevo, const std::string& Nombre_nuevo);

// Reads product IDVariante from the shop and returns its XML with the new values put in (an empty
// value keeps the shop's). A refused read logs "El atributo no se encuentra o esta inactivo." and an
// accepted one "El atributo se actualizo correctamente."; the result is empty when the product could
// not be read or its reply holds no object "product". A transport failure raises.
std::string ActualizaPrecioVariantePS(EngineContext& ctx, const ServicioWebPS& ws, const std::string& IDVariante,
                                      const std::string& Precio_nuevo, const std::string& Notas_nuevo,
                                      const std::string& Nombre_nuevo);

// The stock_available XML of one combination.
struct StockCombinacion {
    std::string id;              // PS_DET_STOCK_ID
    std::string idProducto;      // PS_ID
    std::string idCombinacion;   // PS_DET_ID
    std::string cantidad;        // as the shop gets it: "2.5", "0"
};
std::string XmlStockPS(const StockCombinacion& s);

// A PUT of an XML body to the webservice; a transport failure raises.
net::HttpResponse enviaPS(EngineContext& ctx, const ServicioWebPS& ws, const std::string& url, const std::string& xml);

}  // namespace sorvex::engine::prestashop
