/*
 * Builds the addresses, headers and XML bodies for a shop's PrestaShop webservice, and runs its
 * two requests. servicioWebDeCuenta reads the account row and passes it through servicioWeb, and
 * every URL and header builder then uses that base and key. A product update is a GET through
 * ActualizaPrecioVariantePS, whose JSON "product" object XmlProductoPS rewrites as a full XML
 * body. XmlStockPS builds a stock body, and enviaPS PUTs either body. Both requesting functions
 * clear ctx.requests.gRespuesta before sending and store the body and status afterwards, so that
 * state belongs to the last request made.
 */
#include "engine/connectors/prestashop/prestashop_webservice.h"

#include <array>

#include "platform/text/trim.h"
#include "shared/ebay_api.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::prestashop {

using connectors::JsonValue;

namespace {

// XML declaration and opening root element shared by both XML bodies; each body closes the root
// itself with "</prestashop>".
const char* const kDeclaracion =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\">";

// The members of the product resource, in the order the shop writes them.
constexpr std::array<std::string_view, 67> kMiembrosProducto = {
    "id", "id_manufacturer", "id_supplier", "id_category_default", "cache_default_attribute", "id_default_image",
    "id_default_combination", "id_tax_rules_group", "position_in_category", "type", "id_shop_default", "reference",
    "supplier_reference", "location", "width", "height", "depth", "weight", "quantity_discount", "ean13", "isbn",
    "upc", "mpn", "cache_is_pack", "cache_has_attachments", "is_virtual", "state", "additional_delivery_times",
    "delivery_in_stock", "delivery_out_stock", "on_sale", "online_only", "ecotax", "minimal_quantity",
    "low_stock_threshold", "low_stock_alert", "price", "wholesale_price", "unity", "unit_price_ratio",
    "additional_shipping_cost", "customizable", "text_fields", "uploadable_files", "active", "redirect_type",
    "id_type_redirected", "available_for_order", "available_date", "show_condition", "condition", "show_price",
    "indexed", "visibility", "advanced_stock_management", "date_add", "date_upd", "pack_stock_type",
    "meta_description", "meta_keywords", "meta_title", "link_rewrite", "name", "description", "description_short",
    "available_now", "available_later"};

// Only the value is escaped; the name is written raw, so callers pass only the table's fixed names
// or literals. An empty value gives an empty element such as "<location></location>".
std::string elemento(std::string_view nombre, const std::string& valor) {
    return "<" + std::string(nombre) + ">" + EscapaXml(valor) + "</" + std::string(nombre) + ">";
}

// A member as text; missing or not a plain value gives "".
std::string miembro(const JsonValue& producto, std::string_view nombre) {
    // A missing member and one that asText refuses with JsonError (for example an object or an
    // array) both give "", which the XML then writes as an empty element.
    const JsonValue* v = producto.find(nombre);
    if (!v) return {};
    try {
        return v->asText();
    } catch (const connectors::JsonError&) {
        return {};
    }
}

// Drops every trailing slash, not just one: "tienda.com//" becomes "tienda.com", and a string of
// slashes alone becomes empty.
std::string sinDiagonalFinal(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

ServicioWebPS servicioWeb(std::string_view url, std::string_view clave) {
    // Trimming comes before the slash strip, so "tienda.com/ " also loses its slash; the scheme is
    // prepended to whatever is left.
    return {"https://" + sinDiagonalFinal(text::trim(url)), text::trim(clave)};
}

ServicioWebPS servicioWebDeCuenta(db::Transaction& tr) {
    db::Query q(tr, "SELECT TIENDA_LINEA_ID, URL, ACCESS_TOKEN FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :TIENDA");
    q.setParam("TIENDA", "PS");
    q.execute();
    if (!q.next()) return servicioWeb("", "");
    return servicioWeb(q.field("URL").asString(), q.field("ACCESS_TOKEN").asString());
}

std::vector<std::string> cabecerasPS(const ServicioWebPS& ws) {
    // The key is the Basic user name with an empty password: Base64 of key + ":".
    return {"Content-Type:application/json; charset=UTF-8", "Authorization: Basic " + base64Encode(ws.clave + ":")};
}

std::string urlProductoPS(const ServicioWebPS& ws, const std::string& id) {
    // Surrounding spaces of the id are dropped before it is percent-encoded into the path.
    return ws.base + "/api/products/" + net::percentEncode(text::trim(id)) + "?output_format=JSON";
}

std::string urlStockPS(const ServicioWebPS& ws, const std::string& id) {
    return ws.base + "/api/stock_availables/" + net::percentEncode(text::trim(id)) + "?output_format=JSON";
}

std::string XmlProductoPS(const JsonValue& producto, const std::string& Precio_nuevo, const std::string& Notas_nuevo,
                          const std::string& Nombre_nuevo) {
    std::string xml = std::string(kDeclaracion) + "<product>";
    // Walks the fixed member table, so the set and order of elements are the table's, whatever
    // order or extra members the JSON holds.
    for (std::string_view nombre : kMiembrosProducto) {
        // The element "type" takes its value from the JSON member "type_cad"; every other name
        // reads the member of its own name.
        std::string valor = miembro(producto, nombre == "type" ? std::string_view("type_cad") : nombre);
        // An override replaces the shop's value only when non-empty: Precio_nuevo "120.5" writes
        // <price>120.5</price>, while "" keeps the price read from the shop. Notas_nuevo goes to
        // description.
        if (nombre == "price" && !Precio_nuevo.empty()) valor = Precio_nuevo;
        if (nombre == "name" && !Nombre_nuevo.empty()) valor = Nombre_nuevo;
        if (nombre == "description" && !Notas_nuevo.empty()) valor = Notas_nuevo;
        xml += elemento(nombre, valor);
    }
    return xml + "</product></prestashop>";
}

std::string ActualizaPrecioVariantePS(EngineContext& ctx, const ServicioWebPS& ws, const std::string& IDVariante,
                                      const std::string& Precio_nuevo, const std::string& Notas_nuevo,
                                      const std::string& Nombre_nuevo) {
    // Cleared first so that, if the GET raises, no earlier reply remains in gRespuesta.
    ctx.requests.gRespuesta.clear();
    const net::HttpResponse r = ctx.http.get(urlProductoPS(ws, IDVariante), cabecerasPS(ws));
    ctx.requests.gRespuesta = r.body;
    ctx.requests.gRespuestaPost = r.status;
    // Any status other than 200 logs the not-found line and returns empty before any parsing.
    if (r.status != 200) {
        ctx.mEventos.add("El atributo no se encuentra o esta inactivo.");
        return {};
    }
    ctx.mEventos.add("El atributo se actualizo correctamente.");
    // From here failures are silent: an unparsable body, a non-object reply or a missing or
    // non-object "product" returns empty, with only the success line already logged.
    const std::optional<JsonValue> respuesta = JsonValue::tryParse(r.body);
    if (!respuesta || !respuesta->isObject()) return {};
    const JsonValue* producto = respuesta->find("product");
    if (!producto || !producto->isObject()) return {};
    return XmlProductoPS(*producto, Precio_nuevo, Notas_nuevo, Nombre_nuevo);
}

// Shop and shop group are fixed at 1 and 0, depends_on_stock and out_of_stock at 0, and location
// is empty. Only the four fields of s vary, each escaped through elemento.
std::string XmlStockPS(const StockCombinacion& s) {
    return std::string(kDeclaracion) + "<stock_available>" + elemento("id", s.id) +
           elemento("id_product", s.idProducto) + elemento("id_product_attribute", s.idCombinacion) +
           elemento("id_shop", "1") + elemento("id_shop_group", "0") + elemento("quantity", s.cantidad) +
           elemento("depends_on_stock", "0") + elemento("out_of_stock", "0") + elemento("location", "") +
           "</stock_available></prestashop>";
}

net::HttpResponse enviaPS(EngineContext& ctx, const ServicioWebPS& ws, const std::string& url, const std::string& xml) {
    // Works on a copy, so the caller's xml is left untouched by LimpiarCadena.
    std::string cuerpo = xml;
    LimpiarCadena(cuerpo);
    LimpiarCadena(cuerpo);
    // As in ActualizaPrecioVariantePS, the reply state is cleared before the PUT and filled after
    // it. The response is returned whatever its status, so the caller judges success.
    ctx.requests.gRespuesta.clear();
    net::HttpResponse r = ctx.http.put(url, cuerpo, cabecerasPS(ws));
    ctx.requests.gRespuesta = r.body;
    ctx.requests.gRespuestaPost = r.status;
    return r;
}

}  // namespace sorvex::engine::prestashop
