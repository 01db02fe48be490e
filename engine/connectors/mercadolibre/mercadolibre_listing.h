#pragma once
// The request and reply pieces every Mercado Libre listing push shares (articles, catalogue and
// duplicate listings, variants): the JSON body writer, the number formats of the bodies, the
// seller-warehouse location of a listing and its stock update, the item PUT and POST, and the mapping
// of a refused update or creation into the reason the logs show.
//
// Only plain ids (esIdSimple) go into a request path; the token travels percent-encoded in the query.
// GETs go through GetGenerico (which keeps "x-version" and writes its own store-log line when refused);
// PUT and POST go straight through the HTTP client with "Content-Type:application/json; charset=UTF-8".
// Every request leaves its body in ctx.requests.gRespuesta and its status in gRespuestaPost. A
// transport failure propagates as net::TransportError.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine_context.h"
#include "platform/db/db.h"
#include "platform/net/http_client.h"

namespace sorvex::engine::mercadolibre {

// ---- Numbers in bodies ---------------------------------------------------------------------------

// "##0.00": at least one integer digit, two decimals, "." separator (0.5 gives "0.50").
std::string precioML(const db::Decimal& valor);
// The shortest decimal text: 2.50 gives "2.5", 7.000 gives "7".
std::string numeroCortoML(const db::Decimal& valor);

// ---- Body writer ---------------------------------------------------------------------------------

// One JSON object, members in the order they are added. Text values are cleaned as every body is
// (LimpiarCadena: line breaks, tabs, soft hyphens and their escaped forms) and then escaped, so no
// value can close its string and add members of its own.
class CuerpoML {
public:
    CuerpoML& texto(std::string_view nombre, std::string valor);
    // A number already in its text form (precioML, numeroCortoML).
    CuerpoML& numero(std::string_view nombre, const std::string& valor);
    // A value already written as JSON (an object or an array built with this class or cadena()).
    CuerpoML& json(std::string_view nombre, const std::string& valor);
    bool vacio() const { return miembros_.empty(); }
    std::string str() const;

    // A cleaned text as a JSON string (with its quotes).
    static std::string cadena(std::string valor);
    // "[a,b,...]" of values already written as JSON.
    static std::string arreglo(const std::vector<std::string>& valores);

private:
    std::vector<std::string> miembros_;
};

// ---- Requests ------------------------------------------------------------------------------------

// "?access_token=" + the token, percent-encoded.
std::string consultaToken(const std::string& token);

// PUT or POST of a JSON body to a path under the Mercado Libre API ("items/MLM1"), token in the query,
// "Content-Type:application/json; charset=UTF-8" plus the extra header lines given.
net::HttpResponse enviaML(EngineContext& ctx, const std::string& metodo, const std::string& ruta,
                          const std::string& token, const std::string& cuerpo,
                          const std::vector<std::string>& encabezados = {});

// The seller-warehouse stock location of a listing: the item's user_product_id, then the first
// location of type "seller_warehouse" of that user product's stock, with the stock version the read
// returned ("x-version"). A failed or unreadable read, or a user product id that is not a plain id,
// gives no location; only a transport failure propagates. The item read also gives the listing's
// members the variant push decides by, each read on its own (missing or unreadable: empty).
struct UbicacionML {
    std::string logisticType;  // shipping.logistic_type
    std::string status;
    std::string precio;        // the price as text
    char oferta = 'N';         // 'S': deal_ids not empty, or tags holding "lightning_deal"
    std::string userProductId;
    bool encontrada = false;
    std::string storeId;
    std::string networkNodeId;
    std::string version;
};
UbicacionML UbicacionVendedorML(EngineContext& ctx, const std::string& itemId, const std::string& token);

// The locations body: {"locations": [ {"store_id","network_node_id","quantity"} ]}.
std::string CuerpoUbicacionML(const UbicacionML& ubicacion, const std::string& cantidad);

// PUT of the location's stock ({"locations": [ {"store_id","network_node_id","quantity"} ]}) with
// "x-version:" + the version read. `cantidad` is the quantity's JSON text.
net::HttpResponse ActualizaUbicacionML(EngineContext& ctx, const UbicacionML& ubicacion, const std::string& cantidad,
                                       const std::string& token);

// The reason of a refused stock update: "Error al actualizar stock. Message: " + message, or
// "Respuesta incorrecta." when the reply is no JSON object.
std::string motivoStockML(const std::string& cuerpo);

// ---- Refusals ------------------------------------------------------------------------------------

// How one push words a refused item update or creation (the pushes differ only in these texts).
struct TextosRechazoML {
    std::string invalidosCabeza = "Uno o mas campos enviados no son válidos.";  // body.invalid_field_types
    std::string invalidosCategoria = "  Categoría, tipo de propiedad alfanumérica valor enviado: ";
    std::string validacionCategoria = "  Categoría, tipo de propiedad alfanumérica valor enviado: ";
    bool reintenta = true;            // one retry on "Cannot update item" (updates only)
    bool reintentoNoJsonConserva = true;  // a retry reply that is no JSON object keeps the first reason
    bool imagenes = false;            // "Item pictures are mandatory" (creation)
    bool cerrado = true;              // "[status:closed, has_bids:false]" passes over the listing
};

struct RechazoML {
    long status = 0;          // the last reply's status (the retry's when there was one)
    std::string motivo;       // the reason as the logs show it
    std::string cuerpo;       // the last reply's body (a retry answering 200: its body)
    bool noEditable = false;  // "not found" or "upstream connect error": the body stays out of the block
    bool cerrado = false;     // a closed listing: no failure line
};

// Maps a refused reply. `reintento` sends the same request again (called at most once).
RechazoML MapeaRechazoML(const net::HttpResponse& respuesta, const TextosRechazoML& textos,
                         const std::string& categoria, const std::function<net::HttpResponse()>& reintento);

// The "id" of a success reply; throws std::runtime_error("Respuesta incorrecta.") when the reply is
// no JSON object.
std::string idRespuestaML(const std::string& cuerpo);

}  // namespace sorvex::engine::mercadolibre
