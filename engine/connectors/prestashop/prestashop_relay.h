#pragma once
// The relay web service's PrestaShop paths. The relay reaches the shop's webservice for the engine: it
// is told which shop by the store value `Tienda`, the Base64 of "https://" + key + "@" + the shop's
// address (the key is the shop's webservice key, so the value is a secret and never logged).
//
// Every query value is percent-encoded, the ids taken from an earlier reply included: a Base64 "+"
// must not arrive as a blank, and a value holding "&" must not add a parameter.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/store_settings.h"

namespace sorvex::engine::prestashop {

using Consulta = std::vector<std::pair<std::string, std::string>>;

// `Tienda`: Base64 of "https://" + Token + "@" + URL (both as stored, untrimmed).
std::string valorTienda(const PrestaShopSettings& cfg);

// kRelayPrestaShop + ruta + "?" + the encoded query.
std::string urlRelay(const std::string& ruta, const Consulta& consulta);

// The store values of the product paths (creation, stock, images): `Tienda` is the Base64 of the
// trimmed shop address, `LF` the Base64 of the trimmed key. Both are secrets.
struct ValoresProducto {
    std::string Tienda;
    std::string LF;
};
ValoresProducto valoresProducto(const PrestaShopSettings& cfg);

// The address urlRelay gives, with the values of `Tienda` and `LF` shown as "***": the form in which
// an address may reach a log line.
std::string urlRelayOculta(const std::string& ruta, const Consulta& consulta);

}  // namespace sorvex::engine::prestashop
