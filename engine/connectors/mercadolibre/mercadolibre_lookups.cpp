/*
 * Carries out the single-order Mercado Libre requests: the discount on one order line, a listing's
 * SKU, the buyer's name and delivery address, and the message to the buyer. The functions tied to
 * an account read its settings through cuentaML, and every URL is built with urlML. Reads that an
 * order cannot do without go through ConsultaOrdenML, which turns a 429 or 5xx into
 * ConsultaPendiente. The discount GET and the message POST call ctx.http directly and copy the
 * body and status into ctx.requests.gRespuesta and gRespuestaPost themselves. Any id that goes
 * into a path or into "ids" is checked with esIdSimple first.
 */
#include "engine/connectors/mercadolibre/mercadolibre_lookups.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/mercadolibre/mercadolibre_account.h"
#include "platform/net/http_client.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/plain_id.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::mercadolibre {

using connectors::JsonValue;
using db::Decimal;

namespace {

// The zero that every failure path of the discount lookup returns, and the value its sum starts
// from.
const Decimal kCero(0, 4);

// Gives an empty string when cuentaML has no settings for the account number, so the request still
// goes out, with an empty access_token, instead of failing here.
std::string tokenDe(EngineContext& ctx, int cuenta) {
    const MercadoLibreSettings* s = cuentaML(ctx, cuenta);
    return s ? s->Access_token : std::string();
}

// The reply's text as a JSON string (quotes, backslashes and control characters escaped; bytes that
// are not UTF-8 replaced).
std::string jsonTexto(const std::string& texto) {
    return nlohmann::json(texto).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// GetGenerico leaves the status in ctx.requests.gRespuestaPost, and it is read straight away,
// before any other request can overwrite it. Only 429 and statuses of 500 or more throw.
std::string ConsultaOrdenML(EngineContext& ctx, const std::string& url, const std::string& que) {
    std::string cuerpo = ctx.requests.GetGenerico(url);
    const long estado = ctx.requests.gRespuestaPost;
    // For example, with que set to "el envío de la venta", a 503 gives "No fue posible consultar
    // el envío de la venta (Código: 503). Se intentará de nuevo en la siguiente sincronización."
    if (estado == 429 || estado >= 500)
        throw ConsultaPendiente("No fue posible consultar " + que + " (Código: " + std::to_string(estado) +
                                "). Se intentará de nuevo en la siguiente sincronización.");
    return cuerpo;
}

Decimal ObtenerDescuentoItemOrdenML(EngineContext& ctx, const std::string& orderId, const std::string& elementId,
                                    int cuenta, std::string& error) {
    // The error is cleared first, so text left by an earlier call (the tests pass "anterior")
    // never survives a success.
    error.clear();
    Decimal suma = kCero;
    try {
        const MercadoLibreSettings* s = cuentaML(ctx, cuenta);
        // A missing account, token or seller id sends nothing at all. In the tests, account 4 adds
        // no request.
        if (!s || s->Access_token.empty() || s->UserID.empty()) {
            error = std::string(textos::kDescuentoAutenticacion);
            return kCero;
        }
        // This throw happens inside the try, so the catch below turns it into the error ".   El
        // identificador de la orden no es válido." and a result of 0.
        if (!esIdSimple(orderId)) throw std::invalid_argument("El identificador de la orden no es válido.");
        // Cleared before the call, so a transport failure leaves no body from an earlier request
        // in gRespuesta.
        ctx.requests.gRespuesta.clear();
        const net::HttpResponse respuesta =
            ctx.http.get(urlML("orders/" + orderId + "/discounts?seller=" + net::percentEncode(s->UserID) +
                               "&access_token=" + net::percentEncode(s->Access_token)),
                         {"Content-Type:application/json"});
        // The body and status are copied by hand because this GET bypasses GetGenerico. No status
        // check follows, so the body of a 404 or a 500 is parsed just like a 200.
        ctx.requests.gRespuesta = respuesta.body;
        ctx.requests.gRespuestaPost = respuesta.status;

        const auto reply = JsonValue::tryParse(respuesta.body);
        if (!reply || !reply->isObject()) {
            error = std::string(textos::kDescuentoRespuestaInvalida);
            return kCero;
        }
        // The error value is trimmed before it is compared, so " discount_not_found " also means
        // "no discount": the result is 0 and the error stays empty.
        if (const JsonValue* e = reply->find("error"); e && text::trim(e->asText()) == "discount_not_found")
            return kCero;
        const JsonValue* detalles = reply->find("details");
        if (!detalles || !detalles->isArray()) {
            error = std::string(textos::kDescuentoRespuestaInvalida);
            return kCero;
        }
        const std::string buscado = text::trim(elementId);
        // Each item, in each detail, whose trimmed element_id matches adds its amounts.total.
        // Details that are not objects, and items with no total or a null total, are skipped. For
        // example, details for element 11 (10), element 11 (5.50) and element 12 (3) give 15.50
        // for element 11.
        for (const JsonValue& detalle : detalles->items()) {
            const JsonValue* items = detalle.isObject() ? detalle.find("items") : nullptr;
            if (!items || !items->isArray()) continue;
            for (const JsonValue& item : items->items()) {
                if (!item.isObject()) continue;
                const JsonValue* id = item.find("element_id");
                if (text::trim(id ? id->asText() : std::string()) != buscado) continue;
                const JsonValue* importes = item.find("amounts");
                const JsonValue* total = importes && importes->isObject() ? importes->find("total") : nullptr;
                if (!total || total->isNull()) continue;
                // A total that decimalDeTexto cannot read adds zero instead of failing the lookup.
                suma += connectors::decimalDeTexto(total->asText()).value_or(kCero);
            }
        }
        return suma.roundHalfEven(4);
    } catch (const std::exception& e) {
        // The exception text is appended rather than assigned. Every earlier path that sets the
        // error returns before reaching this point, so here the error holds only what was set
        // since the clear.
        error += std::string(".   ") + e.what();
        return kCero;
    }
}

std::string BuscaSKUMercadoLibre(EngineContext& ctx, const std::string& itemId) {
    static constexpr std::array<std::string_view, 4> kAtributos = {"SELLER_SKU", "ALPHANUMERIC_MODEL", "GTIN", "MODEL"};
    // An id that is not plain, such as "MLM55&ids=MLM1", would add a second ids parameter, so
    // nothing is requested.
    if (!esIdSimple(itemId)) return {};
    try {
        // No access_token is sent with this read. Any exception from parsing the reply or reading
        // its members ends in the catch below, which gives an empty SKU.
        const JsonValue reply = JsonValue::parse(ctx.requests.GetGenerico(urlML("items?ids=" + itemId)));
        for (const JsonValue& publicacion : reply.items()) {
            for (const JsonValue& atributo : publicacion.object("body").array("attributes").items()) {
                const std::string id = atributo.trimmed("id");
                // The order of the reply's attributes decides the result, not the order of
                // kAtributos. The first attribute whose id is one of the four and whose value is
                // not empty wins, so a MODEL listed before SELLER_SKU returns the MODEL value.
                if (std::find(kAtributos.begin(), kAtributos.end(), id) == kAtributos.end()) continue;
                // trimmed strips surrounding spaces, so " a " gives "a". A null value_name gives
                // an empty string, and the loop moves on; in the tests, a null SELLER_SKU followed
                // by a GTIN of "g" gives "g".
                std::string sku = atributo.trimmed("value_name");
                if (!sku.empty()) return sku;
            }
        }
    } catch (const std::exception&) {
        // No SKU: the line is reported as one without SKU.
    }
    return {};
}

void BuscaDatosClienteMercLib(EngineContext& ctx, int cuenta, const std::string& orderId, DatosConsignatario& datos) {
    // The token is encoded once and used for both GETs.
    const std::string token = net::percentEncode(tokenDe(ctx, cuenta));
    try {
        // The std::exception handler below catches this, so an id that is not plain only logs
        // kSinDatosCliente.
        if (!esIdSimple(orderId)) throw std::invalid_argument("El identificador de la orden no es válido.");
        const std::string que = "los datos del comprador";
        const auto orden =
            JsonValue::tryParse(ConsultaOrdenML(ctx, urlML("orders/" + orderId + "?access_token=" + token), que));
        if (orden && orden->isObject()) {
            if (const JsonValue* comprador = orden->find("buyer"))
                datos.NombreConsig = comprador->text("first_name") + " " + comprador->text("last_name");
        }
        const auto envio = JsonValue::tryParse(
            ConsultaOrdenML(ctx, urlML("orders/" + orderId + "/shipments?access_token=" + token), que));
        // A shipment without receiver_address fills only the name and logs nothing.
        if (envio && envio->isObject() && envio->has("receiver_address")) {
            // The fields are assigned one by one. If a member is missing (for example
            // receiver_phone), the throw leaves the fields set before it and keeps the older
            // values of the fields after it.
            const JsonValue& d = envio->member("receiver_address");
            datos.Direccion = d.text("address_line");
            datos.Notas = d.text("comment");
            datos.Cp = d.text("zip_code");
            datos.Ciudad = text::trim(d.object("city").text("name"));
            datos.Estado = text::trim(d.object("state").text("name"));
            datos.Pais = text::trim(d.object("country").text("name"));
            datos.Tel1 = d.text("receiver_phone");
            datos.Contacto = d.text("receiver_name");
        }
    } catch (const ConsultaPendiente&) {
        throw;
    } catch (const net::TransportError&) {
        throw;
    } catch (const std::exception&) {
        registraML(ctx, textos::kSinDatosCliente);
    }
}

void NotificacionPushML(EngineContext& ctx, const std::string& packId, const std::string& mensaje, int cuenta) {
    const std::string pack = text::trim(packId);
    // A pack id with a slash or dots, such as "50/../1", sends nothing and logs the refusal line
    // together with kPaqueteNoValido.
    if (!esIdSimple(pack)) {
        ctx.mEventos.add(std::string(textos::kNotificacionRechazada) + std::string(textos::kPaqueteNoValido) + "\r");
        return;
    }
    std::string texto = mensaje;
    // The text is cleaned before it is escaped. The tests show carriage returns, line feeds and
    // tabs removed, so "\"Juan\"\r\nenvío" becomes "\"Juan\"envío".
    LimpiarCadena(texto);
    // The body is built by hand around the escaped text, and text_translated is always sent empty.
    const std::string cuerpo = "{ \"text\": " + jsonTexto(texto) + ", \"text_translated\": \"\" }";
    try {
        ctx.requests.gRespuesta.clear();
        const net::HttpResponse respuesta =
            ctx.http.post(urlML("marketplace/messages/packs/" + pack + "?access_token=" +
                                net::percentEncode(tokenDe(ctx, cuenta))),
                          cuerpo, {"Content-Type:application/json; charset=UTF-8"});
        ctx.requests.gRespuesta = respuesta.body;
        ctx.requests.gRespuestaPost = respuesta.status;
        // Only 201 counts as sent. A 200 with a body is logged as a refusal, with its status and
        // the quoted body.
        if (respuesta.status == 201) {
            ctx.mEventos.add(std::string(textos::kNotificacionEnviada));
        } else {
            ctx.mEventos.add(std::string(textos::kNotificacionRechazada) + "  Código: " +
                             std::to_string(respuesta.status) + ".\r Problema: " + "  Error 1001 - " +
                             text::citaRespuesta(respuesta.body) + "\r");
        }
    } catch (const std::exception& e) {
        // The document stays written: the message is a courtesy to the buyer.
        ctx.mEventos.add(std::string(textos::kNotificacionRechazada) + e.what() + "\r");
    }
}

}  // namespace sorvex::engine::mercadolibre
