#pragma once
// Linio Seller Center: the account check and the signed request addresses.
//
// Every action is one request to the account's endpoint (`URL`) with the query Action, Format "JSON",
// Version "1.0", the action's own parameters, Timestamp (ISO 8601 with the local offset), UserID (the
// account's client id, `SECRET`) and Signature: the lower-case hex HMAC-SHA256, keyed with the account's
// API key, of the other parameters sorted by name, each name and value percent-encoded and joined as
// name=value with "&". The key itself never travels and never reaches a log.
#include <string>
#include <utility>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/core/engine_context.h"

namespace sorvex::engine::linio {

using Parametros = std::vector<std::pair<std::string, std::string>>;

// The signature of a parameter set (without Signature) with `clave`.
std::string firmaLinio(const std::string& clave, Parametros parametros);

// The signed address of `accion` with its own parameters; `timestamp` as "yyyy-mm-ddThh:nn:ss+hh:nn".
std::string urlLinio(const LinioSettings& cfg, const std::string& accion, const Parametros& propios,
                     const std::string& timestamp);

// The workstation's current time as Seller Center wants it.
std::string timestampLinio();

// The elements of a list member that comes as an array, or as an object whose `hijo` member is an
// array or one object ("Orders" / "Order", "OrderItems" / "OrderItem"). Missing: JsonError.
std::vector<const connectors::JsonValue*> elementosLinio(const connectors::JsonValue& padre, std::string_view lista,
                                                         std::string_view hijo);

// The account check: Validaciones with Linio's texts. A database failure is an event-log line
// "Error al verificar permisos: " + message and gives False.
struct ResultadoValidacionLinio {
    bool leido = false;
    int PrecioID = 0;
    int IdLinio = 0;
    int AlmacenId = 0;
    std::string OpcionAlm;
    std::string Error;
};
ResultadoValidacionLinio ValidacionesLinio(EngineContext& ctx);

}  // namespace sorvex::engine::linio
