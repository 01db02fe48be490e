/*
 * Builds the relay's addresses and the secret store values the relay needs. valorTienda and
 * valoresProducto give the Base64 values, and urlRelay adds a form-encoded query to the relay
 * path. urlRelayOculta gives the same path with the `Tienda` and `LF` values masked, so the
 * address can be logged.
 */
#include "engine/connectors/prestashop/prestashop_relay.h"

#include "platform/net/http_client.h"
#include "shared/service_addresses.h"
#include "platform/text/trim.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::prestashop {

std::string valorTienda(const PrestaShopSettings& cfg) { return cifraBase64("https://" + cfg.Token + "@" + cfg.URL); }

std::string urlRelay(const std::string& ruta, const Consulta& consulta) {
    std::string url = std::string(kRelayPrestaShop) + ruta;
    if (!consulta.empty()) url += "?" + net::formEncode(consulta);
    return url;
}

ValoresProducto valoresProducto(const PrestaShopSettings& cfg) {
    // Both parts are trimmed here, while valorTienda encodes URL and Token exactly as stored.
    return {cifraBase64(text::trim(cfg.URL)), cifraBase64(text::trim(cfg.Token))};
}

std::string urlRelayOculta(const std::string& ruta, const Consulta& consulta) {
    std::string url = std::string(kRelayPrestaShop) + ruta;
    for (size_t i = 0; i < consulta.size(); ++i) {
        const auto& [nombre, valor] = consulta[i];
        // The names are compared exactly, so only these two spellings are masked.
        const bool secreto = nombre == "Tienda" || nombre == "LF";
        // The first pair gets "?" and every later pair gets "&". An empty query gives the bare
        // path.
        url += (i ? "&" : "?") + net::percentEncode(nombre) + "=" + (secreto ? "***" : net::percentEncode(valor));
    }
    return url;
}

}  // namespace sorvex::engine::prestashop
