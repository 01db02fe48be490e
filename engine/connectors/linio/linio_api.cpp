/*
 * Builds signed Seller Center request addresses and reads list members out of its JSON replies.
 * urlLinio puts together the fixed and per-action parameters and passes them to firmaLinio.
 * firmaLinio sorts and form-encodes them through cadenaFirmada, then hex-encodes an HMAC-SHA256 of
 * that text. The same sorted encoding becomes the sent query, so the signed text and the query
 * match. ValidacionesLinio runs the shared account check under store code "L".
 */
#include "engine/connectors/linio/linio_api.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <ctime>

#include "engine/core/settings_checks.h"
#include "platform/net/http_client.h"

namespace sorvex::engine::linio {

using connectors::JsonError;
using connectors::JsonValue;

namespace {

constexpr TextosValidacion kTextosLinio{"Inicia sincronización con Linio. ",
                                        "El precio de lista a utilizar no se ha configurado."};

// Takes the parameters by value, so the sort reorders a copy and the caller's order is kept;
// entries sharing a name have no fixed relative order.
std::string cadenaFirmada(Parametros parametros) {
    std::sort(parametros.begin(), parametros.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return net::formEncode(parametros);
}

}  // namespace

std::string firmaLinio(const std::string& clave, Parametros parametros) {
    const std::string texto = cadenaFirmada(std::move(parametros));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), clave.data(), static_cast<int>(clave.size()), reinterpret_cast<const unsigned char*>(texto.data()),
         texto.size(), digest, &n);
    // Each digest byte becomes two lower-case hex digits, high nibble first; a 32-byte SHA-256
    // digest gives 64 characters.
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

std::string urlLinio(const LinioSettings& cfg, const std::string& accion, const Parametros& propios,
                     const std::string& timestamp) {
    Parametros p = {{"Action", accion}, {"Format", "JSON"}, {"Version", "1.0"}};
    p.insert(p.end(), propios.begin(), propios.end());
    p.emplace_back("Timestamp", timestamp);
    p.emplace_back("UserID", cfg.CliIden);
    const std::string firma = firmaLinio(cfg.Key, p);
    std::string url = cfg.URL;
    // An endpoint that already carries a query gets "&" instead of a second "?".
    url += url.find('?') == std::string::npos ? "?" : "&";
    return url + cadenaFirmada(p) + "&Signature=" + firma;
}

std::string timestampLinio() {
    const std::time_t ahora = std::time(nullptr);
    std::tm local{};
    localtime_r(&ahora, &local);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string s = buf;  // "+hhmm" -> "+hh:mm"
    // %z gives "+hhmm", so "2024-03-01T10:00:00-0600" becomes "...-06:00" by inserting ":" two
    // characters from the end.
    if (s.size() >= 5) s.insert(s.size() - 2, ":");
    return s;
}

std::vector<const JsonValue*> elementosLinio(const JsonValue& padre, std::string_view lista, std::string_view hijo) {
    const JsonValue& v = padre.member(lista);
    std::vector<const JsonValue*> out;
    const JsonValue* arreglo = &v;
    // A missing child gives an empty list and a single object gives a one-element list; any other
    // child must be an array.
    if (v.isObject()) {
        const JsonValue* h = v.find(hijo);
        if (!h) return out;
        if (h->isObject()) {
            out.push_back(h);
            return out;
        }
        arreglo = h;
    }
    if (!arreglo->isArray())
        throw JsonError("La respuesta de Linio no trae la lista " + std::string(lista) + ".");
    for (const JsonValue& e : arreglo->items()) out.push_back(&e);
    return out;
}

ResultadoValidacionLinio ValidacionesLinio(EngineContext& ctx) {
    ResultadoValidacionLinio r;
    r.leido = Validaciones(ctx, "L", kTextosLinio, r.PrecioID, r.IdLinio, r.AlmacenId, r.OpcionAlm, r.Error);
    return r;
}

}  // namespace sorvex::engine::linio
