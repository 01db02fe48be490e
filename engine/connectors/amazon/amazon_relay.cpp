/*
 * Builds the JSON patch of a listing's attributes and posts it to the relay. parcheAmazon adds one
 * patch per set optional, in a fixed order (title, price, description, stock), and cleans each
 * text with limpiaTextoParche. It then dumps the ordered document and writes the price and the
 * quantity in as bare numbers by text replacement. enviaParche encodes that text with cifraBase64
 * and posts it with the token, SKU and seller through postRelevo.
 */
#include "engine/connectors/amazon/amazon_relay.h"

#include <nlohmann/json.hpp>

#include "platform/net/http_client.h"
#include "shared/service_addresses.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::amazon {

namespace {

using Json = nlohmann::ordered_json;

const char* const kMercado = "A1AM78C64UM0Y8";
// Stand-ins for the two bare numbers: the library writes numbers its own way ("1234.5"), so the
// document carries these texts and the numbers replace them, member name included (a text from the
// article cannot hold that sequence: its quotes come out escaped).
const char* const kPrecio = "\"value_with_tax\":\"#precio#\"";
// These equal the exact text dump() writes for the marker members, which lets reemplaza find them.
const char* const kCantidad = "\"quantity\":\"#cantidad#\"";

// A one-element array holding the cleaned text with its language and marketplace.
Json textoLocal(const std::string& valor) {
    return Json::array({Json{{"value", limpiaTextoParche(valor)}, {"language_tag", "es_MX"}, {"marketplace_id", kMercado}}});
}

Json parche(const char* ruta, Json valor) {
    return Json{{"op", "replace"}, {"path", ruta}, {"value", std::move(valor)}};
}

// Replaces only the first match, and leaves the text unchanged when the marker is absent; each
// document holds at most one price and one quantity.
void reemplaza(std::string& texto, const std::string& marca, const std::string& valor) {
    const size_t p = texto.find(marca);
    if (p != std::string::npos) texto.replace(p, marca.size(), valor);
}

}  // namespace

std::string limpiaTextoParche(std::string texto) {
    LimpiarCadena(texto);
    LimpiarCadena(texto);
    texto = ReemplazaTodo(texto, "\xC2\xAD", "");
    return ReemplazaTodo(texto, "#$AD", "");
}

std::string parcheAmazon(const DatosParche& d) {
    Json parches = Json::array();
    if (d.titulo) parches.push_back(parche("/attributes/item_name", textoLocal(*d.titulo)));
    if (d.precio)
        parches.push_back(parche(
            "/attributes/purchasable_offer",
            Json::array({Json{{"marketplace_id", kMercado},
                              {"currency", "MXN"},
                              {"our_price", Json::array({Json{{"schedule", Json::array({Json{
                                                                               {"value_with_tax", "#precio#"}}})}}})}}})));
    if (d.descripcion) parches.push_back(parche("/attributes/product_description", textoLocal(*d.descripcion)));
    if (d.unidades)
        parches.push_back(parche("/attributes/fulfillment_availability",
                                 Json::array({Json{{"fulfillment_channel_code", "DEFAULT"}, {"quantity", "#cantidad#"}}})));
    // The product type goes through the same cleaning as the texts.
    const Json documento{{"productType", limpiaTextoParche(d.tipoProducto)}, {"patches", std::move(parches)}};
    // Compact output with non-ASCII left as UTF-8; invalid UTF-8 is replaced instead of raising.
    std::string texto = documento.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Rounds the half up to two places: 8.925 gives 8.93 and 1234.5 gives 1234.50.
    if (d.precio) reemplaza(texto, kPrecio, "\"value_with_tax\":" + d.precio->roundHalfUp(2).toString());
    if (d.unidades) {
        // A negative count becomes 0 (-3 → 0), and the truncating conversion drops any fraction.
        const db::Decimal u = d.unidades->isNegative() ? db::Decimal() : *d.unidades;
        reemplaza(texto, kCantidad, "\"quantity\":" + std::to_string(u.toInt(db::Rounding::Truncate)));
    }
    return texto;
}

std::string postRelevo(EngineContext& ctx, const std::string& ruta, const Formulario& formulario) {
    // The relay base and path are joined, and the whole form is percent-encoded.
    return ctx.requests.GetGenericoPost(std::string(kRelayAmazon) + ruta, net::formEncode(formulario));
}

void enviaParche(EngineContext& ctx, const std::string& sku, const std::string& parche) {
    const AmazonSettings& a = ctx.stores.amazon;
    // The patch text travels Base64-encoded in RQ, with the token in TK.
    postRelevo(ctx, "update_precio_stock.php",
               {{"TK", a.RefreschToken}, {"SKU", sku}, {"SELLER", a.IdenClienteID}, {"RQ", cifraBase64(parche)}});
}

}  // namespace sorvex::engine::amazon
