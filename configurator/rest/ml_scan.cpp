/*
 * Pages through a Mercado Libre seller's listings with the scan search and reads single listings,
 * all through a caller-given GET. EscaneaPublicacionesML sends the first search and takes
 * paging.total and scroll_id from it. It then chains further requests, each carrying the previous
 * reply's scroll id, and hands each parsed reply to the caller. IdsDeEscaneoML takes the ids out
 * of such a reply. LeePublicacionML fetches one listing through the items multi-get, and
 * SkuDeAtributosML picks a SKU from that listing's attributes. JSON is parsed with exceptions off,
 * and members that are missing or of an unexpected type read as empty text.
 */
#include "configurator/rest/ml_scan.h"

#include <charconv>
#include <stdexcept>

#include "platform/net/http_client.h"
#include "platform/text/trim.h"
#include "shared/service_addresses.h"

namespace sorvex::configurator {
namespace {

using json = nlohmann::json;

// A JSON value as text: a string's value, a number's digits; empty for anything else.
std::string comoTexto(const json& valor) {
    if (valor.is_string()) return valor.get<std::string>();
    if (valor.is_number()) return valor.dump();
    return {};
}

// Returns empty when the value is not an object, lacks the member, or the member is null, boolean,
// array or object; otherwise it returns the trimmed text.
std::string miembro(const json& objeto, const char* nombre) {
    if (!objeto.is_object()) return {};
    const auto it = objeto.find(nombre);
    return it == objeto.end() ? std::string{} : text::trim(comoTexto(*it));
}

// Returns 1 when the total is not a whole number: "120" gives 120, while "" or "12x" give 1.
int totalDePaginacion(const std::string& texto) {
    int valor = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return error == std::errc() && fin == texto.data() + texto.size() ? valor : 1;
}

}  // namespace

void EscaneaPublicacionesML(const GetML& get, const std::string& userId, const std::string& token,
                            const ParametrosDescargaML& parametros,
                            const std::function<void(const json& respuesta, int numero)>& pagina,
                            const std::function<void(const std::string& total)>& total) {
    const std::string busqueda = std::string(kMercadoLibreApiBase) + "users/" + userId + "/items/search?search_type=scan";
    const std::string acceso = "&access_token=" + net::percentEncode(token);

    int cuenta = 0;
    std::string scroll;
    const json primera = json::parse(get(busqueda + acceso), nullptr, /*allow_exceptions=*/false);
    if (!primera.is_discarded()) {
        const auto paginacion = primera.is_object() ? primera.find("paging") : primera.end();
        if (!primera.is_object() || paginacion == primera.end() || !paginacion->is_object() ||
            !paginacion->contains("total"))
            throw std::runtime_error("La respuesta de Mercado Libre no trae la paginación.");
        // A null scroll_id passes this presence check; miembro then reads it as empty, which ends
        // the scan below.
        if (!primera.contains("scroll_id")) throw std::runtime_error("La respuesta de Mercado Libre no trae scroll_id.");
        const std::string textoTotal = text::trim(comoTexto((*paginacion)["total"]));
        cuenta = totalDePaginacion(textoTotal);
        scroll = miembro(primera, "scroll_id");
        if (total) total(textoTotal);
        // The total callback runs before the first page, which is numbered 0.
        pagina(primera, 0);
    }
    // With a total of 120 and the default paginasExtra of 1, this is 120 / 50 = 2, plus 1, so 3
    // further requests. When the first reply is not JSON, cuenta stays 0 and only paginasExtra
    // requests follow.
    const int extra = cuenta / 50 + parametros.paginasExtra;
    // A reply whose scroll id is null or empty has nothing after it: asking on with an empty scroll id
    // would start the scan over and hand the first listings on again.
    bool fin = !primera.is_discarded() && scroll.empty();
    // When the first reply was discarded, fin starts false and scroll is empty, so the further
    // requests still go out, with an empty scroll_id.
    for (int i = 0; i < extra && !fin; ++i) {
        const json respuesta = json::parse(get(busqueda + "&scroll_id=" + net::percentEncode(scroll) + acceso +
                                               "&limit=" + std::to_string(parametros.idsPorPagina)),
                                           nullptr, /*allow_exceptions=*/false);
        // A discarded reply is not handed on and leaves scroll unchanged, so the next request
        // repeats the same scroll id and its page number skips one.
        if (respuesta.is_discarded()) continue;
        if (!respuesta.is_object() || !respuesta.contains("scroll_id"))
            throw std::runtime_error("La respuesta de Mercado Libre no trae scroll_id.");
        scroll = miembro(respuesta, "scroll_id");
        fin = scroll.empty();
        pagina(respuesta, i + 1);
    }
}

std::vector<std::string> IdsDeEscaneoML(const json& respuesta) {
    std::vector<std::string> ids;
    const auto resultados = respuesta.is_object() ? respuesta.find("results") : respuesta.end();
    if (resultados == respuesta.end() || !resultados->is_array()) return ids;
    // Elements that are neither strings nor numbers become empty strings, so the list keeps one
    // entry per result.
    for (const json& elemento : *resultados) ids.push_back(text::trim(comoTexto(elemento)));
    return ids;
}

json LeePublicacionML(const GetML& get, const std::string& id, const std::string& token) {
    const std::string texto = get(std::string(kMercadoLibreApiBase) + "items?ids=" + net::percentEncode(id) +
                                  "&access_token=" + net::percentEncode(token));
    const json respuesta = json::parse(texto, nullptr, /*allow_exceptions=*/false);
    // Returns a JSON null, not an empty object.
    if (!respuesta.is_array() || respuesta.empty() || !respuesta[0].is_object()) return nullptr;
    const auto body = respuesta[0].find("body");
    if (body == respuesta[0].end() || !body->is_object()) return nullptr;
    return *body;
}

std::string SkuDeAtributosML(const json& atributos) {
    if (!atributos.is_array()) return {};
    // The first pass lets SELLER_SKU beat earlier fallbacks. For [GTIN "750", SELLER_SKU "A1"] the
    // result is "A1"; if that SELLER_SKU were empty, the second pass would give "750".
    for (const json& a : atributos)
        if (miembro(a, "id") == "SELLER_SKU")
            if (std::string sku = miembro(a, "value_name"); !sku.empty()) return sku;
    for (const json& a : atributos) {
        const std::string id = miembro(a, "id");
        if (id == "SELLER_SKU" || id == "ALPHANUMERIC_MODEL" || id == "GTIN" || id == "MODEL")
            if (std::string sku = miembro(a, "value_name"); !sku.empty()) return sku;
    }
    return {};
}

}  // namespace sorvex::configurator
