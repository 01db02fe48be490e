#pragma once
// Magento 2 store access: the REST addresses under the account's URL (appended to it as they stand,
// so the setting ends with "/"), the header lines of each request, the request-body templates and
// their filling, the store's message text of a refused request, and the account check with the
// administrator token (ValidacionesMagento).
//
// Every request goes through ctx.http, one at a time; replies are kept by the caller as values. The
// password travels only in the token body and the token only in the "Authorization" header: neither
// is ever written to a log.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/connectors/common/json_number.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::magento {

// ---- Templates --------------------------------------------------------------------------------
// The product body and the picture body as their text controls hold them (one member per line),
// already cleaned by LimpiarCadena: one line each.
const std::string& mArticuloMagento();
const std::string& mImgArtMagento();
// The members a setting takes out of the product body.
inline constexpr std::string_view kMiembroNombre = "\"name\": \"[ARTICULO]\",";
inline constexpr std::string_view kMiembroPrecio = "\"price\": [PRECIO],";
inline constexpr std::string_view kMiembroDescripcion =
    "{ \"attribute_code\": \"description\", \"value\": \"[DESCRIPCION]\" },";
inline constexpr std::string_view kMiembroDescripcionCorta =
    "{ \"attribute_code\": \"short_description\", \"value\": \"[DESCRIPCION_CORTA]\" },";
inline constexpr std::string_view kMiembroGaleria = ",\"media_gallery_entries\": []";

using Valores = std::vector<std::pair<std::string_view, std::string>>;
// Fills every placeholder of `plantilla` in one left-to-right pass: at each place the first
// placeholder of `valores` that stands there is replaced by its value, and an inserted value is never
// looked at again (a name holding "[PRECIO]" stays as it is). Values go in as given.
std::string Rellena(std::string_view plantilla, const Valores& valores);
// A text as JSON string content: quotation mark, backslash and control characters escaped.
std::string TextoJson(std::string_view texto);
// The shortest decimal text of a number (json_number.h).
using connectors::NumeroJson;

// ---- Text splitter ----------------------------------------------------------------------------
// `dato` split at every `del`, in order: "" gives none; a trailing delimiter no final empty segment;
// two adjacent delimiters an empty segment ("a\\b" gives a, "", b).
std::vector<std::string> SplitCadena(std::string_view dato, std::string_view del);

// ---- Requests ---------------------------------------------------------------------------------
// "Content-Type: application/json; charset=UTF-8" and "Authorization: Bearer " + token.
std::vector<std::string> cabeceras(const std::string& token);
// A product's key as one path segment (a "/", "?", "#" or blank in a key must not address another
// product): "A/B 1" gives "A%2FB%201".
std::string segmento(const std::string& clave);

// The store's message text of a refused request: the reply's "message" (a text about authorisation
// becomes "Usuario no autorizado para acceder a los recursos de Magento."), empty for a JSON reply
// without one, and `prefijo1001` + "Error 1001 - " + the reply for a reply that is not JSON; the message
// or reply quoted at most at its first 2,000 characters (text::citaRespuesta).
std::string MensajeMagento(const std::string& respuesta, std::string_view prefijo1001 = "  ");

// ---- Account check and token ------------------------------------------------------------------
struct ResultadoValidacionMagento {
    int PrecioID = 0;
    int IdMagento = 0;  // the account's ZELTAR_TIENDAS_LINEA row
    int AlmacenId = 0;  // option "P": its warehouse; else 0
    std::string OpcionAlm;
    // "S": a setting is missing; the token call's failure text when it failed; else empty.
    std::string Error;
    std::string Error2;  // the store's message of a refused token call
    bool leido = true;   // false when the account row could not be read (the line is in the log)
};

// Writes "Inicia sincronización con Magento. " with the date and time, reads the account's price
// list and stock warehouses (a missing one: its line and Error "S") and, when nothing is missing,
// asks the store for the administrator token. `token` is emptied first and holds the new token, or
// stays empty. A refused token call writes "Error al solicitar el acceso a Magento: " + Error. Main
// transaction; raises nothing.
ResultadoValidacionMagento ValidacionesMagento(EngineContext& ctx, std::string& token);

}  // namespace sorvex::engine::magento
