#pragma once
// What every configurator download of a Mercado Libre seller's listings shares: the scan search that
// pages through all the seller's listing ids, the read of one listing through the multi-get, and the
// SKU a listing's attributes give. The callers store the ids and decide what a listing becomes.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace sorvex::configurator {

// Process number of the snapshot rows of the variant, catalogue and duplicate imports.
inline constexpr int kProcesoPublicacionesML = 2000;

// How one kind of run pages the scan search and marks its snapshot rows (the key-role download asks
// 100 ids a page, three extra pages, and writes process 0).
struct ParametrosDescargaML {
    int idsPorPagina = 50;
    int paginasExtra = 1;  // further requests: total / 50, truncated, + this
    int proceso = kProcesoPublicacionesML;
};

// The GET behind the requests: the body on status 200, empty otherwise.
using GetML = std::function<std::string(const std::string& url)>;

// The scan search of a seller's listings: a first request, then total / 50 + paginasExtra further
// ones, each with the scroll id of the reply before it and `idsPorPagina` as its limit. Every reply
// that is JSON goes to `pagina` (0 for the first, then 1, 2, ...); a reply that is not JSON (a refused
// or empty one) is skipped, and a first one counts a total of 0. `total`, when given, receives the
// first reply's paging.total as text. The token goes percent-encoded into the query; `userId` must be
// a plain id (the caller checks it). A reply that is JSON but lacks paging (the first) or scroll_id
// throws std::runtime_error; one whose scroll_id is null or empty ends the scan.
void EscaneaPublicacionesML(const GetML& get, const std::string& userId, const std::string& token,
                            const ParametrosDescargaML& parametros,
                            const std::function<void(const nlohmann::json& respuesta, int numero)>& pagina,
                            const std::function<void(const std::string& total)>& total = {});

// The listing ids of a scan reply's `results`, trimmed (numbers as their digits).
std::vector<std::string> IdsDeEscaneoML(const nlohmann::json& respuesta);

// The `body` of the first element of the multi-get reply for one listing ("items?ids="); null when
// the reply is empty, not JSON or has no body object.
nlohmann::json LeePublicacionML(const GetML& get, const std::string& id, const std::string& token);

// The SKU of a listing or variation from its `attributes`: a non-empty SELLER_SKU anywhere wins;
// otherwise the first of SELLER_SKU, ALPHANUMERIC_MODEL, GTIN and MODEL, in array order, with a
// non-empty value. Trimmed; empty when none qualifies or the array is missing.
std::string SkuDeAtributosML(const nlohmann::json& atributos);

}  // namespace sorvex::configurator
