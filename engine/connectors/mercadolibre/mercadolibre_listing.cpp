/*
 * Builds the JSON bodies and requests of the Mercado Libre listing pushes and turns refused
 * replies into log reasons. CuerpoML collects "name":value member texts in the order they are
 * added and joins them in str(). enviaML clears ctx.requests' reply fields, sends, and stores the
 * new reply there. UbicacionVendedorML first reads the item, then the stock of its user product,
 * keeping the x-version that ActualizaUbicacionML sends back with the PUT. MapeaRechazoML reads
 * the reply's message, may retry once, then rewrites known messages.
 */
#include "engine/connectors/mercadolibre/mercadolibre_listing.h"

#include <nlohmann/json.hpp>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/mercadolibre/mercadolibre_account.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/plain_id.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::mercadolibre {

using connectors::JsonValue;

namespace {
// This header is added to every enviaML request, ahead of the caller's extra headers.
constexpr const char* kContenido = "Content-Type:application/json; charset=UTF-8";
constexpr char CR = '\r';

// An absent or null member gives an empty text. A JsonError from asText reaches the caller, and
// each caller here catches it.
std::string miembroTexto(const JsonValue& objeto, std::string_view nombre) {
    const JsonValue* m = objeto.find(nombre);
    return m && !m->isNull() ? m->asText() : std::string();
}
}  // namespace

// Rounding is half up to two decimals, so 2.345 gives "2.35".
std::string precioML(const db::Decimal& valor) { return valor.roundHalfUp(2).toString(); }

// Zeros are stripped only after a "." so that "100" keeps its own. 2.50 gives "2.5", 7.000 becomes
// "7." and then "7", and -0.00 becomes "-0" and then "0".
std::string numeroCortoML(const db::Decimal& valor) {
    std::string t = valor.toString();
    if (t.find('.') != std::string::npos) {
        t.erase(t.find_last_not_of('0') + 1);
        if (t.back() == '.') t.pop_back();
    }
    if (t == "-0") t = "0";
    return t;
}

CuerpoML& CuerpoML::texto(std::string_view nombre, std::string valor) {
    return json(nombre, cadena(std::move(valor)));
}

CuerpoML& CuerpoML::numero(std::string_view nombre, const std::string& valor) { return json(nombre, valor); }

CuerpoML& CuerpoML::json(std::string_view nombre, const std::string& valor) {
    // The name is quoted and escaped by nlohmann. The value is appended verbatim, so it must
    // already be valid JSON.
    miembros_.push_back(nlohmann::json(std::string(nombre)).dump() + ":" + valor);
    return *this;
}

// An object with no members gives "{}".
std::string CuerpoML::str() const {
    std::string out = "{";
    for (size_t i = 0; i < miembros_.size(); ++i) {
        if (i) out += ",";
        out += miembros_[i];
    }
    return out + "}";
}

std::string CuerpoML::cadena(std::string valor) {
    LimpiarCadena(valor);
    // Invalid UTF-8 bytes are replaced instead of throwing, and ensure_ascii is off, so accented
    // text stays as it is.
    return nlohmann::json(valor).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string CuerpoML::arreglo(const std::vector<std::string>& valores) {
    std::string out = "[";
    for (size_t i = 0; i < valores.size(); ++i) {
        if (i) out += ",";
        out += valores[i];
    }
    return out + "]";
}

// Encoding the token keeps its characters from adding or ending query parameters.
std::string consultaToken(const std::string& token) { return "?access_token=" + net::percentEncode(token); }

net::HttpResponse enviaML(EngineContext& ctx, const std::string& metodo, const std::string& ruta,
                          const std::string& token, const std::string& cuerpo,
                          const std::vector<std::string>& encabezados) {
    // Both fields are reset before sending. If send throws, the last reply is empty with status 0,
    // not the previous request's.
    ctx.requests.gRespuesta.clear();
    ctx.requests.gRespuestaPost = 0;
    net::HttpRequest request;
    request.method = metodo;
    request.url = urlML(ruta + consultaToken(token));
    request.headers.push_back(kContenido);
    for (const std::string& h : encabezados) request.headers.push_back(h);
    request.body = cuerpo;
    net::HttpResponse respuesta = ctx.http.send(request);
    ctx.requests.gRespuesta = respuesta.body;
    ctx.requests.gRespuestaPost = respuesta.status;
    return respuesta;
}

UbicacionML UbicacionVendedorML(EngineContext& ctx, const std::string& itemId, const std::string& token) {
    UbicacionML u;
    // When the item id is not plain, nothing is requested and the location stays not found.
    if (!esIdSimple(itemId)) return u;
    ctx.requests.gRespuesta.clear();
    // An unparsable or non-object item reply leaves every member empty. The empty user product id
    // then stops the stock read below.
    const auto item = JsonValue::tryParse(ctx.requests.GetGenerico(urlML("items/" + itemId + consultaToken(token))));
    if (item && item->isObject()) {
        // Each member is read under its own guard, so one unreadable member becomes empty without
        // losing the others.
        auto lee = [&](auto&& leer) {
            try {
                return leer();
            } catch (const connectors::JsonError&) {
                return std::string();
            }
        };
        u.userProductId = lee([&] { return text::trim(miembroTexto(*item, "user_product_id")); });
        u.logisticType = lee([&] {
            const JsonValue* envio = item->find("shipping");
            return envio && envio->isObject() ? miembroTexto(*envio, "logistic_type") : std::string();
        });
        u.status = lee([&] { return miembroTexto(*item, "status"); });
        u.precio = lee([&] { return miembroTexto(*item, "price"); });
        // A non-empty deal_ids array is enough. Otherwise any string tag "lightning_deal" marks
        // the offer. A JsonError here sets 'N'.
        try {
            const JsonValue* ofertas = item->find("deal_ids");
            if (ofertas && ofertas->isArray() && ofertas->size() > 0) {
                u.oferta = 'S';
            } else if (const JsonValue* etiquetas = item->find("tags"); etiquetas && etiquetas->isArray()) {
                for (const JsonValue& t : etiquetas->items())
                    if (t.isString() && t.asText() == "lightning_deal") u.oferta = 'S';
            }
        } catch (const connectors::JsonError&) {
            u.oferta = 'N';
        }
    }
    // This also covers an item read that gave no user_product_id. The empty id means no stock
    // request and no location.
    if (!esIdSimple(u.userProductId)) {
        u.userProductId.clear();
        return u;
    }
    // Clearing gXVersion first means the version kept is only the one this stock read returned.
    ctx.requests.gXVersion.clear();
    const auto stock = JsonValue::tryParse(
        ctx.requests.GetGenerico(urlML("user-products/" + u.userProductId + "/stock" + consultaToken(token))));
    u.version = ctx.requests.gXVersion;
    try {
        if (!stock || !stock->isObject()) return u;
        // A JsonError while reading the locations lands in the catch below and leaves the location
        // not found.
        for (const JsonValue& lugar : stock->array("locations").items()) {
            // Only the first seller_warehouse location is taken; the break stops at it.
            if (!lugar.isObject() || miembroTexto(lugar, "type") != "seller_warehouse") continue;
            // An unreadable store_id or network_node_id becomes empty, while the location still
            // counts as found.
            auto opcional = [&](std::string_view nombre) {
                try {
                    return miembroTexto(lugar, nombre);
                } catch (const connectors::JsonError&) {
                    return std::string();
                }
            };
            u.storeId = opcional("store_id");
            u.networkNodeId = opcional("network_node_id");
            u.encontrada = true;
            break;
        }
    } catch (const connectors::JsonError&) {
        u.encontrada = false;
    }
    return u;
}

// With store "S1", node "N1" and quantity "5", the body is
// {"locations":[{"store_id":"S1","network_node_id":"N1","quantity":5}]}.
std::string CuerpoUbicacionML(const UbicacionML& ubicacion, const std::string& cantidad) {
    CuerpoML lugar;
    lugar.texto("store_id", ubicacion.storeId).texto("network_node_id", ubicacion.networkNodeId).numero("quantity", cantidad);
    return CuerpoML().json("locations", CuerpoML::arreglo({lugar.str()})).str();
}

net::HttpResponse ActualizaUbicacionML(EngineContext& ctx, const UbicacionML& ubicacion, const std::string& cantidad,
                                       const std::string& token) {
    // The x-version header sends back the stock version read by UbicacionVendedorML.
    return enviaML(ctx, "PUT", "user-products/" + ubicacion.userProductId + "/stock/type/seller_warehouse", token,
                   CuerpoUbicacionML(ubicacion, cantidad), {"x-version:" + ubicacion.version});
}

std::string motivoStockML(const std::string& cuerpo) {
    const auto r = JsonValue::tryParse(cuerpo);
    if (!r || !r->isObject()) return "Respuesta incorrecta.";
    try {
        // An absent or null message still gives the "Message: " prefix, followed by the quoted
        // empty text.
        return "Error al actualizar stock. Message: " + text::citaRespuesta(miembroTexto(*r, "message"));
    } catch (const connectors::JsonError&) {
        return "Respuesta incorrecta.";
    }
}

namespace {

// The reply's "message"; nullopt when the reply is no JSON object or the message cannot be read.
std::optional<std::string> mensaje(const std::string& cuerpo, std::optional<JsonValue>* arbol = nullptr) {
    // The tree is handed out only on success, so a failed read leaves the caller's earlier tree in
    // place.
    auto r = JsonValue::tryParse(cuerpo);
    if (!r || !r->isObject()) return std::nullopt;
    try {
        const JsonValue* m = r->find("message");
        if (!m || m->isNull()) return std::nullopt;
        std::string texto = m->asText();
        if (arbol) *arbol = std::move(r);
        return texto;
    } catch (const connectors::JsonError&) {
        return std::nullopt;
    }
}

bool contiene(const std::string& texto, std::string_view parte) { return texto.find(parte) != std::string::npos; }

// A text of the shop's reply whole, on one line: the reason's own breaks are the ones it adds.
std::string enUnaLinea(std::string_view texto) { return text::citaRespuesta(texto, std::string_view::npos); }

}  // namespace

RechazoML MapeaRechazoML(const net::HttpResponse& respuesta, const TextosRechazoML& textos,
                         const std::string& categoria, const std::function<net::HttpResponse()>& reintento) {
    RechazoML r;
    r.status = respuesta.status;
    r.cuerpo = respuesta.body;
    std::optional<JsonValue> arbol;
    const std::optional<std::string> primero = mensaje(respuesta.body, &arbol);
    // A reply with no readable message gets code 1001 and the quoted body, and none of the
    // rewrites below apply.
    if (!primero) {
        r.motivo = "  Error 1001 - " + text::citaRespuesta(respuesta.body);
        return r;
    }
    r.motivo = enUnaLinea(*primero);

    // An empty `reintento` skips the retry and keeps the first reason. An inactive listing is
    // never retried.
    if (textos.reintenta && contiene(r.motivo, "Cannot update item")) {
        if (contiene(r.motivo, "status:inactive")) {
            r.motivo = "Producto inactivo en Mercado libre.";
        } else if (reintento) {
            const net::HttpResponse segunda = reintento();
            r.status = segunda.status;
            r.cuerpo = segunda.body;
            // A retry that answers 200 returns at once, carrying the retry's status and body.
            if (segunda.status == 200) return r;
            std::optional<JsonValue> arbol2;
            if (auto m = mensaje(segunda.body, &arbol2)) {
                r.motivo = enUnaLinea(*m);
                arbol = std::move(arbol2);
            } else if (!textos.reintentoNoJsonConserva) {
                r.motivo = "  Error 1001 - " + text::citaRespuesta(segunda.body);
                return r;
            }
        }
    }

    try {
        // These three codes are matched as the whole message, not as parts of it.
        if (r.motivo == "invalid_token") {
            r.motivo = "  No se obtuvo comunicación con Mercado Libre.";
        } else if (r.motivo == "body.invalid_field_types") {
            // With category "MLM1" this gives the head, CR, the category text followed by "MLM1",
            // and CR.
            r.motivo = textos.invalidosCabeza + CR + textos.invalidosCategoria + categoria + CR;
        } else if (r.motivo == "Validation error") {
            std::string texto = std::string("Uno o mas campos enviados no son válidos. ") + CR +
                                textos.validacionCategoria + categoria + CR;
            // The causes come from the tree of whichever reply gave the reason, the retry's when
            // it replaced the first.
            if (arbol && arbol->isObject()) {
                if (const JsonValue* causas = arbol->find("cause"); causas && causas->isArray())
                    for (const JsonValue& causa : causas->items())
                        if (causa.isObject()) texto += "  " + enUnaLinea(miembroTexto(causa, "message"));
            }
            r.motivo = texto;
        }
    } catch (const connectors::JsonError&) {
        // The reason is rebuilt from the last reply's body, and the line bounding below is
        // skipped.
        r.motivo = "  Error 1001 - " + text::citaRespuesta(r.cuerpo);
        return r;
    }
    // These substring checks run after the code mapping, so a validation cause containing "not
    // found" also turns the whole reason into the non-editable text.
    if (contiene(r.motivo, "not found")) {
        r.motivo = "  Artículo no disponible para su edición, verifique su estado en Mercado libre.";
        r.noEditable = true;
    }
    if (contiene(r.motivo, "upstream connect error")) {
        r.motivo = "  Artículo en validación.";
        r.noEditable = true;
    }
    if (r.motivo == "item.price.invalid") r.motivo = "  El precio de artículo es incorrecto, ingrese un valor mayor a 0.";
    // Only the flag is set here; the reason is kept as it stands.
    if (textos.cerrado && contiene(r.motivo, "[status:closed, has_bids:false]")) r.cerrado = true;
    if (textos.imagenes && contiene(r.motivo, "Item pictures are mandatory"))
        r.motivo =
            "Para crear la publicación en Mercado libre es necesario asignar como mínimo una imagen, agregue una URL "
            "de imagen valida para este artículo desde el configurador.";
    // The shop's own message, or the causes of a validation error, read whole above; each line bounded.
    r.motivo = text::acotaLineas(std::move(r.motivo), text::kCitaRespuesta);
    return r;
}

std::string idRespuestaML(const std::string& cuerpo) {
    const auto r = JsonValue::tryParse(cuerpo);
    if (!r || !r->isObject()) throw std::runtime_error("Respuesta incorrecta.");
    try {
        // A missing or null id gives an empty text. Only an unreadable id, or a reply that is no
        // object, throws.
        return text::trim(miembroTexto(*r, "id"));
    } catch (const connectors::JsonError&) {
        throw std::runtime_error("Respuesta incorrecta.");
    }
}

}  // namespace sorvex::engine::mercadolibre
