#include "engine/connectors/prestashop/prestashop_relay.h"

#include "platform/net/http_client.h"
#include "shared/service_addresses.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::prestashop {

std::string valorTienda(const PrestaShopSettings& cfg) { return cifraBase64("https://" + cfg.Token + "@" + cfg.URL); }

std::string urlRelay(const std::string& ruta, const Consulta& consulta) {
    std::string url = std::string(kRelayPrestaShop) + ruta;
    if (!consulta.empty()) url += "?" + net::formEncode(consulta);
    return url;
}

}  // namespace sorvex::engine::prestashop
