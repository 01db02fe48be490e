#pragma once
// The small requests the Mercado Libre order pull makes for one order or one order line, and the
// message to the buyer once the order's document is written. Each uses the token and seller id that
// the account check of the running worker put into the account's settings.
//
// Only plain ids (esIdSimple) taken from a reply go into a request's path or "ids"; every other value
// placed in a query is percent-encoded. GETs through GetGenerico write GetGenerico's store-log line when
// refused; the discount GET and the message POST go straight through the HTTP client.
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/customer.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::mercadolibre {

namespace textos {
inline constexpr std::string_view kDescuentoAutenticacion =
    "Endpoint: orders-discount. Error en la autenticacion con Mercado libre.";
inline constexpr std::string_view kDescuentoRespuestaInvalida =
    "Endpoint: orders-discount. Respuesta invalida en la llamada a Mercado libre.";
inline constexpr std::string_view kSinDatosCliente = "No se encontró la información del cliente.";
inline constexpr std::string_view kNotificacionEnviada = "  Notificación enviada.";
inline constexpr std::string_view kNotificacionRechazada = "--pError al solicitar el acceso a Mercado Libre: ";
inline constexpr std::string_view kPaqueteNoValido = "El identificador de la conversación no es válido.";
}  // namespace textos

// A GET through GetGenerico that an order cannot be written right without (its shipment, its buyer,
// a payment). A status 429 or 5xx, Mercado Libre busy or failing for a moment, raises ConsultaPendiente
// "No fue posible consultar " + que + " (Código: " + status + "). Se intentará de nuevo en la siguiente
// sincronización.", so the order fails whole and keeps no processed mark; a transport failure
// propagates as it is. Any other status gives the empty text, as GetGenerico does.
class ConsultaPendiente : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::string ConsultaOrdenML(EngineContext& ctx, const std::string& url, const std::string& que);

// The discount Mercado Libre applied to one line of an order (element id), summed over the reply's
// details, for account `cuenta` (1-3). Any status is read. `error` is empty on success; a failure
// gives 0 and its text (the pull fails the order): another account number or a missing token, a
// reply that is no object or has no "details" ("discount_not_found" is no failure: 0), or anything
// unexpected (".   " + its text). Never throws a std::exception.
db::Decimal ObtenerDescuentoItemOrdenML(EngineContext& ctx, const std::string& orderId, const std::string& elementId,
                                        int cuenta, std::string& error);

// The SKU of a listing from its attributes: the first "SELLER_SKU", "ALPHANUMERIC_MODEL", "GTIN" or
// "MODEL" with a value, in the order listed. Empty when none, when the id is not plain or on any
// failure (a refused read also has GetGenerico's store-log line).
std::string BuscaSKUMercadoLibre(EngineContext& ctx, const std::string& itemId);

// The buyer's name (NombreConsig) and the order's delivery address (Direccion, Notas, Cp, Ciudad,
// Estado, Pais, Tel1, Contacto, set in that order) with account `cuenta`'s token. A shipment without
// a receiver address fills only the name; a receiver address missing a member, or any other failure,
// writes "No se encontró la información del cliente." to both logs and keeps what was set before.
// Either GET failing for a moment (ConsultaOrdenML: a transport failure, 429 or 5xx) raises instead,
// so the order is not written with a blank consignee.
void BuscaDatosClienteMercLib(EngineContext& ctx, int cuenta, const std::string& orderId, DatosConsignatario& datos);

// Sends the buyer a message in the order's pack conversation with account `cuenta`'s token. Best
// effort: 201 logs "  Notificación enviada."; a refusal, a pack id that is not plain (no request) or a
// transport failure logs the refusal line, and the caller goes on.
void NotificacionPushML(EngineContext& ctx, const std::string& packId, const std::string& mensaje, int cuenta);

}  // namespace sorvex::engine::mercadolibre
