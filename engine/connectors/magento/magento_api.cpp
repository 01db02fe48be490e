/*
 * Builds Magento request bodies from bracket-marked templates, escapes text for JSON, splits
 * strings, and reads Magento error replies. ValidacionesMagento first checks the store settings
 * through Validaciones. It then posts the admin user and password to the token endpoint, yielding
 * either a bearer token for cabeceras or an error text, and logs each failure to the event list.
 * The templates are cleaned once and cached on first use.
 */
#include "engine/connectors/magento/magento_api.h"

#include <cstdio>
#include <optional>
#include <exception>

#include "engine/connectors/common/json_reader.h"
#include "engine/core/settings_checks.h"
#include "platform/net/http_client.h"
#include "platform/text/reply_quote.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::magento {

using connectors::JsonValue;

namespace {

// The text controls' lines, joined the way the control holds them.
std::string limpia(std::string texto) {
    // LimpiarCadena edits the copy in place, and the cleaned copy is returned.
    LimpiarCadena(texto);
    return texto;
}

// Markers such as [ARTICULO_CLAVE] and [PRECIO] are replaced by Rellena. [PRECIO] sits unquoted,
// so it takes a bare JSON number.
const char* const kPlantillaArticulo =
    "{\r\n"
    "\t\"product\": {\r\n"
    "\t\t\"sku\": \"[ARTICULO_CLAVE]\",\r\n"
    "\t\t\"name\": \"[ARTICULO]\",\r\n"
    "\t\t\"attribute_set_id\": 4,\r\n"
    "\t\t\"price\": [PRECIO],\r\n"
    "\t\t\"status\": 1,\r\n"
    "\t\t\"visibility\": 4,\r\n"
    "\t\t\"type_id\": \"simple\",\r\n"
    "\t\t\"custom_attributes\": [\r\n"
    "\t\t\t{ \"attribute_code\": \"description\", \"value\": \"[DESCRIPCION]\" },\r\n"
    "\t\t\t{ \"attribute_code\": \"short_description\", \"value\": \"[DESCRIPCION_CORTA]\" },\r\n"
    "\t\t\t{\r\n"
    "\t\t\t\t\"attribute_code\": \"is_recurring\",\r\n"
    "\t\t\t\t\"value\": \"0\"\r\n"
    "\t\t\t}\r\n"
    "\t\t],\"media_gallery_entries\": []\r\n"
    "\t}\r\n"
    "}";

const char* const kPlantillaImagen =
    "{\r\n"
    "  \"entry\": {\r\n"
    "    \"media_type\": \"image\",\r\n"
    "    \"label\": \"Image\",\r\n"
    "    \"position\": [POSICION],\r\n"
    "    \"disabled\": false,\r\n"
    "    \"types\": [\r\n"
    "      [TIPOS]\r\n"
    "    ],\r\n"
    "    \"content\": {\r\n"
    "      \"base64EncodedData\": \"[IMAGEN]\",\r\n"
    "      \"type\": \"image/[TIPO]\",\r\n"
    "      \"name\": \"[NOMBRE]\"\r\n"
    "    }\r\n"
    "  }\r\n"
    "}";

// Both values pass through TextoJson before filling, so quotes in the user or password cannot
// break the JSON.
const char* const kCuerpoToken = "{\"username\": \"[USER_G]\",\"password\": \"[PASS_G]\"}";

// Passed to Validaciones as this store's start line and its missing-price message.
const TextosValidacion kTextosMagento{.inicio = "Inicia sincronización con Magento. ",
                                      .sinPrecio = "El precio de lista a utilizar no se ha configurado."};

}  // namespace

const std::string& mArticuloMagento() {
    // A function-local static is initialised once, on the first call. Later calls return the same
    // cleaned string.
    static const std::string plantilla = limpia(kPlantillaArticulo);
    return plantilla;
}

const std::string& mImgArtMagento() {
    static const std::string plantilla = limpia(kPlantillaImagen);
    return plantilla;
}

// Copies the template byte by byte. At each '[', it tries the markers in the iteration order of
// valores, writes the first one that matches the text there, and skips past it. Inserted values
// are not scanned again, so a value that contains a marker stays literal. Empty markers are
// ignored, and an unmatched '[' is copied as is. Example: "p: [PRECIO]" with {"[PRECIO]", "10"}
// gives "p: 10".
std::string Rellena(std::string_view plantilla, const Valores& valores) {
    std::string out;
    out.reserve(plantilla.size());
    size_t i = 0;
    while (i < plantilla.size()) {
        bool lleno = false;
        if (plantilla[i] == '[') {
            for (const auto& [marca, valor] : valores) {
                if (!marca.empty() && plantilla.substr(i, marca.size()) == marca) {
                    out += valor;
                    i += marca.size();
                    lleno = true;
                    break;
                }
            }
        }
        if (!lleno) out += plantilla[i++];
    }
    return out;
}

std::string TextoJson(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    for (char c : texto) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Empty data gives no parts, and an empty delimiter gives the whole string as one part. A trailing
// delimiter adds no empty last part: "a,,b," split by "," gives "a", "", "b".
std::vector<std::string> SplitCadena(std::string_view dato, std::string_view del) {
    std::vector<std::string> partes;
    if (dato.empty()) return partes;
    if (del.empty()) {
        partes.emplace_back(dato);
        return partes;
    }
    std::string_view resto = dato;
    while (!resto.empty()) {
        const size_t p = resto.find(del);
        if (p == std::string_view::npos) {
            partes.emplace_back(resto);
            break;
        }
        partes.emplace_back(resto.substr(0, p));
        resto.remove_prefix(p + del.size());
    }
    return partes;
}

std::vector<std::string> cabeceras(const std::string& token) {
    return {"Content-Type: application/json; charset=UTF-8", "Authorization: Bearer " + token};
}

// Percent-encodes a key so it can stand as one URL path segment.
std::string segmento(const std::string& clave) { return net::percentEncode(clave); }

// A body that is not JSON is returned as prefijo1001 followed by "Error 1001 - " and the quoted
// body. A JSON object with a scalar "message" gives that text, and any other JSON gives an empty
// quoted message. Authorization refusals are replaced by a fixed Spanish line.
std::string MensajeMagento(const std::string& respuesta, std::string_view prefijo1001) {
    const std::optional<JsonValue> json = JsonValue::tryParse(respuesta);
    if (!json) return std::string(prefijo1001) + "Error 1001 - " + text::citaRespuesta(respuesta);
    std::string mensaje;
    if (json->isObject()) {
        const JsonValue* m = json->find("message");
        if (m && (m->isString() || m->isNumber() || m->isBool())) mensaje = m->asText();
    }
    if (mensaje.find("authorized to access") != std::string::npos)
        mensaje = "Usuario no autorizado para acceder a los recursos de Magento.";
    return text::citaRespuesta(mensaje);
}

ResultadoValidacionMagento ValidacionesMagento(EngineContext& ctx, std::string& token) {
    ResultadoValidacionMagento r;
    // The token is cleared first, so every early return leaves it empty.
    token.clear();
    r.leido = Validaciones(ctx, "G", kTextosMagento, r.PrecioID, r.IdMagento, r.AlmacenId, r.OpcionAlm, r.Error);
    // If the settings could not be read or a check failed, no token is requested.
    if (!r.leido || !r.Error.empty()) return r;

    const MagentoSettings& cfg = ctx.stores.magento;
    const std::string cuerpo =
        Rellena(kCuerpoToken, {{"[USER_G]", TextoJson(cfg.Usuario)}, {"[PASS_G]", TextoJson(cfg.Contrasena)}});
    net::HttpResponse respuesta;
    try {
        respuesta = ctx.http.post(cfg.URL + "rest/V1/integration/admin/token", cuerpo,
                                  {"Content-Type:application/json; charset=UTF-8"});
    } catch (const std::exception& e) {
        // No answer at all: the check could not finish, and the run that asked for it fails with the
        // transport's text (a time-out gives its own line there).
        ctx.mEventos.add(std::string("Error al verificar permisos: ") + e.what());
        r.Error = e.what();
        return r;
    }
    // A 200 reply sets the token only when the body is a JSON string. Other 200 bodies return with
    // no token and no error.
    if (respuesta.status == 200) {
        const std::optional<JsonValue> json = JsonValue::tryParse(respuesta.body);
        if (json && json->isString()) token = json->asText();
        return r;
    }
    r.Error2 = MensajeMagento(respuesta.body, "");
    // For example, a 401 reply gives "Código: 401.\r Problema: " followed by the quoted message,
    // which is also kept alone in Error2.
    r.Error = "Código: " + std::to_string(respuesta.status) + "." + "\r" + " Problema: " + r.Error2;
    ctx.mEventos.add("Error al solicitar el acceso a Magento: " + r.Error);
    return r;
}

}  // namespace sorvex::engine::magento
