/*
 * Implements the Mercado Libre account check and the small helpers the workers share. cuentaML
 * maps account numbers onto the settings vector, registraML writes one line to both logs, and
 * urlML and urlMP join a base with a path. ValidacionesMercadoLibre reads the account row and runs
 * every settings check; each failure logs through falla and marks Error. Only when no check failed
 * does it request a token and store it with the user id on the settings record. paso tracks the
 * step reached so the catch can report it, and motivoRechazo turns a refused reply into its
 * reason.
 */
#include "engine/connectors/mercadolibre/mercadolibre_account.h"

#include <stdexcept>

#include "engine/connectors/common/json_reader.h"
#include "engine/core/article_data.h"
#include "engine/core/engine.h"
#include "engine/core/event_log.h"
#include "engine/core/store_workers.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/mercadolibre_token.h"
#include "shared/service_addresses.h"

namespace sorvex::engine::mercadolibre {

using connectors::JsonValue;

MercadoLibreSettings* cuentaML(EngineContext& ctx, int cuenta) {
    // Numbers are 1-based. With three records, 3 gives index 2, while 0 or 4 give nullptr.
    if (cuenta < 1 || cuenta > static_cast<int>(ctx.stores.mercadoLibre.size())) return nullptr;
    return &ctx.stores.mercadoLibre[cuenta - 1];
}

void registraML(EngineContext& ctx, std::string_view linea) {
    ctx.mEventos.add(std::string(linea));
    addStoreLog(ctx.gLogEvento, linea);
}

std::string urlML(std::string_view ruta) { return std::string(kMercadoLibreApiBase) + std::string(ruta); }
std::string urlMP(std::string_view ruta) { return std::string(kMercadoPagoApiBase) + std::string(ruta); }

namespace {

// The reason of a refused token request: the reply's "message", with the two texts Mercado Libre gives
// for bad or missing credentials told in the user's words; "Error 1001 - " + the body when the reply
// has no message. Message and body quoted at most at their first 2,000 characters.
std::string motivoRechazo(const std::string& body) {
    // Three cases take the quoted whole body after "Error 1001 - ": no parsed value, a value that
    // is not an object, or a message that is missing or null. A parse error caught below takes the
    // same path.
    std::string motivo;
    try {
        const auto reply = JsonValue::tryParse(body);
        const JsonValue* message = reply && reply->isObject() ? reply->find("message") : nullptr;
        if (message && !message->isNull()) motivo = text::citaRespuesta(message->asText());
        else motivo = "Error 1001 - " + text::citaRespuesta(body);
    } catch (const connectors::JsonError&) {
        motivo = "Error 1001 - " + text::citaRespuesta(body);
    }
    // The comparison is exact, on the already quoted message. Only these two texts become the
    // user-facing credentials message; any other message is kept as given.
    if (motivo == "invalid client_id or client_secret." ||
        motivo == "The following parameters are required: grant_type, client_id, client_secret. Missing "
                  "parameters: client_id, client_secret")
        motivo = std::string(textos::kCredencialesInvalidas);
    return motivo;
}

}  // namespace

ValidacionML ValidacionesMercadoLibre(EngineContext& ctx, int cuenta) {
    ValidacionML v;
    MercadoLibreSettings* s = cuentaML(ctx, cuenta);
    // This throws before the try, so an out-of-range account writes no log line and sends no mail.
    if (!s) throw std::invalid_argument("Cuenta de Mercado Libre fuera de rango: " + std::to_string(cuenta));
    const std::string tienda(storeCode(StoreKind::MercadoLibre, cuenta));
    // falla records the line and sets Error to "S" but does not return, so every later check still
    // runs and logs its own line.
    auto falla = [&](std::string_view mensaje) {
        registraML(ctx, mensaje);
        v.Error = "S";
    };

    std::string paso = "0";
    try {
        registraML(ctx, std::string(textos::kInicia) + textoFechaHora(ctx.horaEstacion()));
        // The previous reply and token are cleared first, so a failed check leaves no stale token
        // behind.
        ctx.requests.gRespuesta.clear();
        s->Access_token.clear();

        db::Query q(*ctx.trTrans,
                    "SELECT TIENDA_LINEA_ID, PRECIO_EMPRESA_ID, ALMACEN_ID, OPCION_ALMACEN "
                    "FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :TIENDA");
        q.setParam("TIENDA", tienda);
        q.execute();
        // Without a row every value is 0 or empty, so PrecioID 0 then fails the price-list check.
        const bool fila = q.next();
        v.IdMercadoLibre = fila ? static_cast<int>(q.field("TIENDA_LINEA_ID").asInt()) : 0;
        v.PrecioID = fila ? static_cast<int>(q.field("PRECIO_EMPRESA_ID").asInt()) : 0;
        const int almacenFila = fila ? static_cast<int>(q.field("ALMACEN_ID").asInt()) : 0;
        const std::string opcionFila = fila ? q.field("OPCION_ALMACEN").asString() : std::string();
        q.close();
        paso = "1";

        if (v.PrecioID == 0) falla(textos::kSinPrecio);
        paso = "2";
        // The document type is trimmed, so "V " also counts. A payment form below 1 means none was
        // chosen.
        if (text::trimView(s->TipoDocto) == "V" && s->FormaCobro < 1) falla(textos::kSinFormaCobro);
        if (s->UsaMercadoFull == "S") {
            if (s->AlmacenFullID < 1) falla(textos::kSinAlmacenFull);
            if (s->ClienteFullID < 1) falla(textos::kSinClienteFull);
        }
        paso = "3";
        v.OpcionAlm = opcionFila;
        v.AlmacenId = 0;
        paso = "4";
        // Only option 'P' takes the row's warehouse. Every other option leaves AlmacenId at 0.
        if (v.OpcionAlm == "P") {
            v.AlmacenId = almacenFila;
            if (v.AlmacenId == 0) falla(textos::kSinAlmacen);
        }
        paso = "5";
        // Option 'L' needs at least one listed warehouse for the account row.
        if (v.OpcionAlm == "L" && almacenesListados(*ctx.trTrans, v.IdMercadoLibre).empty())
            falla(textos::kSinAlmacenes);
        paso = "6";

        // The token is requested only when no settings check failed. A failed check therefore
        // never contacts Mercado Libre.
        if (v.Error.empty()) {
            s->Access_token.clear();
            s->UserID.clear();
            const net::HttpResponse respuesta = SolicitaTokenML(ctx.http, s->IdenClienteID, s->Secret);
            ctx.requests.gRespuesta = respuesta.body;
            ctx.requests.gRespuestaPost = respuesta.status;
            if (respuesta.status == 200) {
                const auto reply = JsonValue::tryParse(respuesta.body);
                // A 200 reply that is not an object is thrown, so the catch reports step 6, clears
                // the token and sends the mail. Error stays empty while Error2 holds the reason.
                if (!reply || !reply->isObject()) {
                    v.Error2 = std::string(textos::kRespuestaIncorrecta);
                    throw std::runtime_error(v.Error2);
                }
                // Both values are read before either is stored. A grant without user_id ends in
                // the catch, with both fields empty.
                std::string token = reply->text("access_token");
                std::string usuario = reply->text("user_id");
                s->Access_token = std::move(token);
                s->UserID = std::move(usuario);
            } else {
                v.Error2 = motivoRechazo(respuesta.body);
                // For example, a 401 with a wrong secret gives "Código: 401.\r Problema: Client_id
                // o Secret no válidos.".
                v.Error = "Código: " + std::to_string(respuesta.status) + ".\r Problema: " + v.Error2;
                // The event line carries the "**-" prefix; the store log line does not.
                ctx.mEventos.add("**-Error al solicitar el acceso a Mercado Libre: " + v.Error);
                addStoreLog(ctx.gLogEvento, "Error al solicitar el acceso a Mercado Libre: " + v.Error);
            }
        }
    } catch (const std::exception& e) {
        // The step reached prefixes the event line. A dropped connection during the token request
        // gives "6-Error al verificar permisos: ...".
        ctx.mEventos.add(paso + "-Error al verificar permisos: " + e.what());
        addStoreLog(ctx.gLogEvento, std::string("Error al verificar permisos: ") + e.what());
        s->Access_token.clear();
        s->UserID.clear();
        ctx.mailer.NotificaFalloCorrida(e.what());
    }
    return v;
}

}  // namespace sorvex::engine::mercadolibre
