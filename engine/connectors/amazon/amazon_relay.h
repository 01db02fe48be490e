#pragma once
// The relay web service's Amazon paths and the listing patch the pushes send through it.
//
// The engine never reaches Amazon itself: every request is a form POST to the relay's Amazon folder
// (kRelayAmazon), which holds the seller's Amazon authorisation. The form carries the linked account's
// refresh token (TK), so every value is percent-encoded: a token or an id holding "+", "/", "=" or "&"
// must arrive as it was, and the Base64 patch (RQ) holds "+", "/" and "=". The token is a secret: no
// line of the logs ever shows a request body.
//
// The patch is the JSON document of Amazon's listing attributes for the Mexico marketplace
// ("A1AM78C64UM0Y8", currency "MXN", language "es_MX"):
//   {"productType": type, "patches": [title?, price?, description?, stock?]}
// each patch {"op":"replace","path":"/attributes/...","value":[{...}]}. Each text is cleaned the way
// every request text is (LimpiarCadena twice, the soft hyphen and "#$AD" removed) and then escaped as
// JSON requires; the price is a bare number with two decimals, the stock a bare whole number.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::amazon {

using Formulario = std::vector<std::pair<std::string, std::string>>;

// What goes into one patch; an empty optional leaves that attribute out.
struct DatosParche {
    std::string tipoProducto;            // the listing's Amazon product type
    std::optional<std::string> titulo{};
    std::optional<db::Decimal> precio{};   // with taxes
    std::optional<std::string> descripcion{};
    std::optional<db::Decimal> unidades{}; // a negative count is sent as 0, a fraction cut off
};

// The text every value goes through before it is written into the patch.
std::string limpiaTextoParche(std::string texto);

// The patch document (before its Base64 encoding).
std::string parcheAmazon(const DatosParche& datos);

// POST of the encoded form to kRelayAmazon + ruta through ctx.requests.GetGenericoPost: the body on
// status 200, otherwise "" (ctx.requests keeps the body and the status). Transport failures raise.
std::string postRelevo(EngineContext& ctx, const std::string& ruta, const Formulario& formulario);

// The "update_precio_stock.php" request of one listing with its patch.
void enviaParche(EngineContext& ctx, const std::string& sku, const std::string& parche);

}  // namespace sorvex::engine::amazon
