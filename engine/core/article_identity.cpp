/*
 * Decides, for one article and one store account, whether the store already holds the article and
 * under which id, and sets TipoEnvio to "Update", "Create" or "X". IdentidadArticuloEnTienda first
 * clears the store ids. It then picks a look-up by store code: the run's snapshot table, the
 * Amazon relay, or the Mercado Libre search and item read. A Shopify article still without an id
 * goes on to TempExistSucShopify. Database reads go through ctx.trTrans and are counted by correr
 * into s.Sentencias, and messages go to ctx.mEventos. Conditions that skip the article set
 * resultado to false without stopping the decision, while a reply missing a required member raises
 * std::runtime_error.
 */
#include "engine/core/article_identity.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "engine/core/engine_context.h"
#include "platform/net/http_client.h"
#include "shared/shopify_token.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"

namespace sorvex::engine {

namespace {

using json = nlohmann::json;

// Counts the statement before running it, so sentencias also includes a statement whose execute()
// fails.
void correr(db::Query& q, int& sentencias) {
    ++sentencias;
    q.execute();
}

// Store codes whose identity comes from the run's catalogue snapshot table: the Shopify and
// WooCommerce codes by their predicates, plus the literal codes "E" and "PS".
bool leeInstantanea(std::string_view t) {
    return esShopify(t) || esWooCommerce(t) || t == "E" || t == "PS";
}

// A JSON value as the text the stores mean: strings as they are, numbers in their plain form.
std::string textoDe(const json& v) {
    // Integers go through std::to_string, so a sold_quantity of 0 reads "0" and a numeric variant
    // id 501 reads "501". Other numbers and booleans use dump(), and null, arrays and objects give
    // an empty text.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (v.is_number() || v.is_boolean()) return v.dump();
    return {};
}

// A reply member the look-up relies on; its absence or wrong kind ends the article with a message.
const json& miembro(const json& objeto, const char* nombre, json::value_t tipo, const char* origen) {
    // Requires both presence and the exact JSON kind: a number where a string is asked for throws
    // just like a missing member. The message names the member and the source.
    auto it = objeto.find(nombre);
    if (it == objeto.end() || it->type() != tipo)
        throw std::runtime_error(std::string(" La respuesta de ") + origen + " no contiene \"" + nombre +
                                 "\" en la forma esperada.");
    return *it;
}

// Parses without exceptions: bad text yields a discarded value, which is neither object nor array,
// so callers that test is_object() skip it.
json parsear(const std::string& text) { return json::parse(text, nullptr, false); }

std::string conDiagonal(std::string base) {
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

// Escapes a text for a GraphQL string literal.
std::string literalGraphQL(std::string_view text) {
    // Prefixes each backslash and double quote with a backslash, e.g. SKU a"b becomes a\"b inside
    // the query's quotes; every other character passes unchanged.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// ---- Store look-ups ------------------------------------------------------------------------------

// Shopify, WooCommerce, PrestaShop, eBay: the key in the role, then this run's catalogue snapshot.
void porInstantanea(EngineContext& ctx, const DatosArticuloEntrada& e, DatosArticuloResultado& s,
                    bool tiendaGuardaPrecios, bool& resultado) {
    db::Transaction& tr = *ctx.trTrans;
    // Number of key rows for this article in the role; stays 0 if the count query returns no row.
    int conteo = 0;
    {
        db::Query q(tr,
                    "SELECT COUNT(*) AS CONTEO "
                    "FROM CLAVES_ARTICULOS A "
                    "WHERE A.ARTICULO_ID = :ARTICULO_ID "
                    "AND A.ROL_CLAVE_ART_ID = :ROL_CLAVE_ART_ID ");
        q.setParam("ARTICULO_ID", e.ArticuloID);
        q.setParam("ROL_CLAVE_ART_ID", e.RolclaveID);
        correr(q, s.Sentencias);
        if (q.next()) conteo = static_cast<int>(q.field("CONTEO").asInt());
    }
    // Two or more keys make the SKU ambiguous: the article is logged and flagged, and
    // ClaveArticulos is left as it was with the snapshot unread.
    if (conteo >= 2) {
        ctx.mEventos.add(
            "   *El artículo cuenta con más de una clave configurada para el Rol indicado, coloque solo una clave "
            "en este Rol para este producto en Ordaxis. ");
        resultado = false;
        return;
    }
    s.ClaveArticulos = claveArticuloEnRol(tr, e.ArticuloID, e.RolclaveID, s.Sentencias);
    if (s.ClaveArticulos.empty()) {
        ctx.mEventos.add("   *El artículo no cuenta con una clave en el Rol configurado.");
        resultado = false;
        return;
    }

    // Matches only rows of this run (PROCESO) and this store row, comparing SKUs
    // case-insensitively, so key abc-1 finds a row saved as ABC-1; only the first matching row is
    // read.
    db::Query q(tr,
                "SELECT ID_PRINCIPAL, ID_SECUNDARIO, OPCION1, ES_VARIANTE, OPCION2, OPCION3, OPCION4 "
                "FROM ZELTAR_PRODUCTOS_TEMP "
                "WHERE UPPER(SKU) = UPPER(:SKU) "
                "AND PROCESO = :PROCESO "
                "AND TIENDA = :TIENDA ");
    q.setParam("SKU", s.ClaveArticulos);
    q.setParam("PROCESO", e.gProceso);
    q.setParam("TIENDA", e.IdTienda);
    correr(q, s.Sentencias);
    std::string opcion1, esVariante, opcion2, opcion3, opcion4;
    // Without a row every option stays empty and IDProdEnTienda stays cleared by the caller, so
    // the article ends as "Create" or, for Shopify, goes to the existence check.
    if (q.next()) {
        s.IDProdEnTienda = q.field("ID_PRINCIPAL").asString();
        s.gParent_id = q.field("ID_SECUNDARIO").asString();
        opcion1 = q.field("OPCION1").asString();
        esVariante = q.field("ES_VARIANTE").asString();
        opcion2 = q.field("OPCION2").asString();
        opcion3 = q.field("OPCION3").asString();
        opcion4 = q.field("OPCION4").asString();
    }
    // Other snapshot stores use only the two ids; the option columns are read with a meaning only
    // for Shopify.
    if (!esShopify(e.Tienda)) return;
    // The shop's own values of the variant: inventory policy, weight and (when the shop keeps its
    // prices) price and compare-at price.
    s.CategoriaArt = opcion1;
    // The secondary id is handed on as ParamAdicional; the Shopify existence check may overwrite
    // it with a variant id.
    s.ParamAdicional = s.gParent_id;
    // Spaces are dropped before parsing, so "1 250" is parsed as "1250"; text that still does not
    // parse gives a default Decimal.
    std::string peso;
    for (char c : opcion2)
        if (c != ' ') peso += c;
    s.PesoArt = db::Decimal::tryParse(peso).value_or(db::Decimal());
    // Without this flag gPrecioEspShopify and gPrecioDescEspShopify keep whatever values they
    // already held.
    if (tiendaGuardaPrecios) {
        s.gPrecioEspShopify = opcion3;
        s.gPrecioDescEspShopify = opcion4;
    }
    // A product with options is never updated as a single article.
    if (esVariante == "S") s.IDProdEnTienda.clear();
}

// Amazon, through the relay web service.
void porRelevoAmazon(EngineContext& ctx, const DatosArticuloEntrada& e, DatosArticuloResultado& s) {
    // Cleared first so a "[404]" answer or a non-object reply leaves no logistic type from an
    // earlier article.
    s.glogistic_type.clear();
    // Reuses a key already settled in this result; only an empty one is read from the role.
    if (s.ClaveArticulos.empty())
        s.ClaveArticulos = claveArticuloEnRol(*ctx.trTrans, e.ArticuloID, e.RolclaveID, s.Sentencias);
    // Without a key no request is made and IDProdEnTienda stays empty, so the caller decides
    // "Create".
    if (s.ClaveArticulos.empty()) return;

    // The relay path never reports sales, variants or offers: these flags are fixed to "N".
    s.gTieneVentasArt = "N";
    s.gEsVariante = "N";
    s.gTieneOferta = "N";
    s.gStatusProd.clear();
    s.gcategory_id.clear();
    // Each value is form-encoded, so the characters | & + = in a token travel as %7C %26 %2B %3D.
    const std::string cuerpo = net::formEncode({{"TK", e.cuenta.RefreschToken},
                                                {"SKU", s.ClaveArticulos},
                                                {"SELLER", e.cuenta.IdenClienteID}});
    const std::string devuelto =
        ctx.requests.GetGenericoPost(conDiagonal(e.cuenta.RelayBase) + "amazon/datos_articulo.php", cuerpo);
    // A "[404]" anywhere in the returned text means the relay has no listing for the SKU:
    // IDProdEnTienda stays empty and the article becomes "Create".
    if (devuelto.find("[404]") != std::string::npos) return;

    // The JSON is read from ctx.requests.gRespuesta, the reply kept by the request operation, not
    // from the returned text.
    const json respuesta = parsear(ctx.requests.gRespuesta);
    if (!respuesta.is_object()) return;
    // The relay's sku, trimmed, is the store id: " AMZ-1 " gives "AMZ-1".
    s.IDProdEnTienda = text::trim(miembro(respuesta, "sku", json::value_t::string, "Amazon").get<std::string>());
    // Each summary must be an object with a string productType, else the article ends with the
    // message. The last summary's trimmed productType is kept, so TOOL then " HAMMER " gives
    // "HAMMER".
    for (const json& resumen : miembro(respuesta, "summaries", json::value_t::array, "Amazon")) {
        if (!resumen.is_object()) throw std::runtime_error(" La respuesta de Amazon no contiene \"summaries\" en la forma esperada.");
        s.glogistic_type = text::trim(miembro(resumen, "productType", json::value_t::string, "Amazon").get<std::string>());
        ctx.pump();
    }
}

// The facts of one Mercado Libre listing read from its item body.
struct HechosML {
    // Text of sold_quantity: empty when missing, "0" when nothing was sold.
    std::string cantidadVendida;
    // currency_id of the listing; copied to ClaveMoneda only when non-empty.
    std::string moneda;
};

// Reads the item facts for s.IDProdEnTienda into s and h. Any exception thrown inside is swallowed
// and only marks no sales, so facts already written stay and the article is still sent as
// "Update".
void leerPublicacionML(EngineContext& ctx, const DatosArticuloEntrada& e, DatosArticuloResultado& s, HechosML& h) {
    try {
        // The id goes into the query string unencoded, so it is checked to be a plain id first.
        if (!esIdSimple(s.IDProdEnTienda))
            throw std::runtime_error("Identificador de publicación no válido.");
        const std::string cuerpo = ctx.requests.GetGenerico(std::string(kMercadoLibreApiBase) + "items?ids=" +
                                                            s.IDProdEnTienda + "&access_token=" +
                                                            net::percentEncode(e.cuenta.Access_token));
        // Unlike parsear, this parse throws on bad text, which lands in the catch below.
        const json elementos = json::parse(cuerpo);
        if (!elementos.is_array()) throw std::runtime_error("Respuesta inesperada.");
        // Reads one member as text through textoDe; the result is empty when the body is not an
        // object or lacks the member.
        auto texto = [](const json& body, const char* nombre) -> std::string {
            if (!body.is_object()) return {};
            auto it = body.find(nombre);
            return it == body.end() ? std::string() : textoDe(*it);
        };
        // Each element's body overwrites the facts, so with several items the last one wins; an
        // element without a body gives empty facts.
        for (const json& el : elementos) {
            const json body = el.is_object() && el.contains("body") ? el["body"] : json();
            s.gTittleOrigen = texto(body, "title");
            h.cantidadVendida = texto(body, "sold_quantity");
            s.glogistic_type.clear();
            if (body.is_object() && body.contains("shipping")) s.glogistic_type = texto(body["shipping"], "logistic_type");
            h.moneda = texto(body, "currency_id");
            s.gStatusProd = texto(body, "status");
            s.gcategory_id = texto(body, "category_id");
            // Returns the member only when it is an array, so a null or string deal_ids counts as
            // no deals.
            auto arreglo = [&](const char* nombre) -> const json* {
                if (!body.is_object()) return nullptr;
                auto it = body.find(nombre);
                return it != body.end() && it->is_array() ? &*it : nullptr;
            };
            const json* ofertas = arreglo("deal_ids");
            // An offer is a non-empty deal_ids or, failing that, a "lightning_deal" string among
            // the tags.
            s.gTieneOferta = ofertas && !ofertas->empty() ? "S" : "N";
            if (s.gTieneOferta == "N") {
                if (const json* tags = arreglo("tags"))
                    for (const json& tag : *tags)
                        if (tag.is_string() && tag.get<std::string>() == "lightning_deal") s.gTieneOferta = "S";
            }
            const json* variaciones = arreglo("variations");
            s.gEsVariante = variaciones && !variaciones->empty() ? "S" : "N";
        }
        // Only an exact "0" means no sales: a missing sold_quantity gives "" and so "S", and 4
        // gives "4" and "S".
        s.gTieneVentasArt = h.cantidadVendida == "0" ? "N" : "S";
    } catch (const std::exception&) {
        // Only the sales flag is reset here; the caller cleared the other facts before the call.
        s.gTieneVentasArt = "N";
    }
}

// Mercado Libre: the listing by catalogue id or by a search of the seller's items by SKU.
void porMercadoLibre(EngineContext& ctx, const DatosArticuloEntrada& e, DatosArticuloResultado& s, bool& resultado) {
    // A catalogue listing is read by its configured id, with no SKU search.
    if (e.EsCatalogo == "S") {
        s.IDProdEnTienda = e.IDCatalogo;
    } else {
        if (s.ClaveArticulos.empty())
            s.ClaveArticulos = claveArticuloEnRol(*ctx.trTrans, e.ArticuloID, e.RolclaveID, s.Sentencias);
        if (!s.ClaveArticulos.empty()) {
            // UserID becomes a path segment of the search URL, so it must be a plain id.
            if (!esIdSimple(e.cuenta.UserID))
                throw std::runtime_error(" El identificador de usuario de Mercado Libre no es válido.");
            // The search reply is read from ctx.requests.gRespuesta just below.
            ctx.requests.GetGenerico(std::string(kMercadoLibreApiBase) + "users/" + e.cuenta.UserID +
                                     "/items/search?seller_sku=" + net::percentEncode(s.ClaveArticulos) +
                                     "&access_token=" + net::percentEncode(e.cuenta.Access_token));
            const json respuesta = parsear(ctx.requests.gRespuesta);
            // A reply that is not a JSON object leaves IDProdEnTienda empty, so the article
            // becomes "Create". An object without a "results" array throws through miembro.
            if (respuesta.is_object()) {
                // Every result must be a plain id once trimmed, and the last one wins, so
                // ["MLM100"," MLM200 "] gives MLM200.
                for (const json& id : miembro(respuesta, "results", json::value_t::array, "Mercado Libre")) {
                    const std::string texto = text::trim(textoDe(id));
                    if (!esIdSimple(texto))
                        throw std::runtime_error(" Mercado Libre devolvió un identificador de publicación no válido.");
                    s.IDProdEnTienda = texto;
                    ctx.pump();
                }
            }
        }
    }

    // Facts are reset before the item read so that a failed or skipped read leaves no values from
    // an earlier article in s.
    s.gTieneVentasArt = "N";
    s.gEsVariante = "N";
    s.gTieneOferta = "N";
    s.glogistic_type.clear();
    s.gStatusProd.clear();
    s.gcategory_id.clear();
    HechosML h;
    if (!s.IDProdEnTienda.empty()) leerPublicacionML(ctx, e, s, h);

    // Currency and category replace the article's own values only when the listing supplied them.
    if (!h.moneda.empty()) s.ClaveMoneda = h.moneda;
    if (!s.gcategory_id.empty()) s.CategoriaArt = s.gcategory_id;
    // A closed or under-review listing skips the article, but IDProdEnTienda is kept, so the
    // decision is still "Update".
    if (s.gStatusProd == "closed") {
        ctx.mEventos.add("  *El producto " + text::citaRespuesta(s.NombreArt) + " se encuentra en estatus cerrado.");
        resultado = false;
    } else if (s.gStatusProd == "under_review") {
        ctx.mEventos.add("  *El producto " + text::citaRespuesta(s.NombreArt) +
                         " se encuentra se encuentra en revisión.");
        resultado = false;
    }
}

}  // namespace

// When the role holds several rows, only the first row's key is returned; porInstantanea counts
// the rows first to reject that case.
std::string claveArticuloEnRol(db::Transaction& tr, int articuloId, int rolClaveId, int& sentencias) {
    db::Query q(tr,
                "SELECT A.CLAVE_ARTICULO "
                "FROM CLAVES_ARTICULOS A "
                "WHERE A.ARTICULO_ID = :ARTICULO_ID  "
                "AND A.ROL_CLAVE_ART_ID = :ROL_CLAVE_ART_ID  ");
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("ROL_CLAVE_ART_ID", rolClaveId);
    correr(q, sentencias);
    return q.next() ? q.field("CLAVE_ARTICULO").asString() : std::string();
}

void IdentidadArticuloEnTienda(EngineContext& ctx, const DatosArticuloEntrada& e, DatosArticuloResultado& s,
                               bool tiendaGuardaPrecios, bool& resultado) {
    // Cleared so that an id from a previous article cannot turn this one into an update.
    s.IDProdEnTienda.clear();
    s.gParent_id.clear();
    const std::string& t = e.Tienda;
    // Store codes matched by none of the branches do no look-up and end as "Create".
    if (leeInstantanea(t))
        porInstantanea(ctx, e, s, tiendaGuardaPrecios, resultado);
    else if (t == "AM")
        porRelevoAmazon(ctx, e, s);
    else if (esMercadoLibre(t))
        porMercadoLibre(ctx, e, s, resultado);

    // Any id found by the store branch means "Update", whatever resultado holds.
    if (!s.IDProdEnTienda.empty()) {
        s.TipoEnvio = "Update";
    } else if (esShopify(t)) {
        std::string error;
        s.IDProdEnTienda =
            TempExistSucShopify(ctx, s.ClaveArticulos, e.cuenta.URL, e.cuenta.Access_token, s.ParamAdicional, error);
        // A found product wins. Otherwise any error text gives "X", so the article is neither
        // created nor updated; only a look-up without error gives "Create".
        s.TipoEnvio = !s.IDProdEnTienda.empty() ? "Update" : !error.empty() ? "X" : "Create";
    } else {
        s.TipoEnvio = "Create";
    }
}

std::string TempExistSucShopify(EngineContext& ctx, const std::string& ClaveArticulos, const std::string& tienda,
                                const std::string& token, std::string& IdSecundario, std::string& Error2) {
    // Both are cleared first so that a return without a request leaves neither an old error nor an
    // old reply behind.
    Error2.clear();
    ctx.requests.gRespuesta.clear();
    if (ClaveArticulos.empty()) return {};

    const std::string host = shopifyHost(tienda);
    // Asks for at most one product whose SKU matches, with the SKU escaped for the string literal.
    const std::string consulta = "{ products(first: 1,  query: \"sku:" + literalGraphQL(ClaveArticulos) +
                                 "\") { edges { node { id title handle resourcePublicationOnCurrentPublication "
                                 "{ publication { name id } publishDate isPublished } } } } }";
    net::HttpRequest peticion{"POST",
                              "https://" + host + "/admin/api/2022-01/graphql.json",
                              {"Content-Type:application/json; charset=UTF-8", "X-Shopify-Access-Token:" + token,
                               "Accept-Encoding: identity"},
                              json{{"query", consulta}}.dump()};
    // Logs the status code, then replaces the text with "S"; IdentidadArticuloEnTienda tests
    // Error2 only for emptiness.
    auto fallaDeEstado = [&](long status) {
        Error2 = "Código: " + std::to_string(status) + ".";
        ctx.mEventos.add("Error al solicitar el acceso a shopify- Recuperar datos: " + Error2);
        Error2 = "S";
    };

    net::HttpResponse respuesta;
    // A failed send, such as a dropped connection, logs the exception and the connection line and
    // marks the error.
    try {
        respuesta = ctx.http.send(peticion);
    } catch (const std::exception& ex) {
        ctx.mEventos.add(ex.what());
        Error2 = "S";
        ctx.mEventos.add(
            "No fue posible conectarse con Shopify, verifique que la información capturada en el configurador sea la "
            "correcta e intente nuevamente. GQ");
        return {};
    }
    // The last reply and status are kept in ctx.requests and replaced again by the detail request
    // below.
    ctx.requests.gRespuesta = respuesta.body;
    ctx.requests.gRespuestaPost = respuesta.status;

    std::string productoId;
    if (respuesta.status == 200) {
        const json r = parsear(respuesta.body);
        const json* aristas = nullptr;
        // Each level is checked for kind before indexing, so a reply without data.products.edges
        // simply finds no product.
        if (r.is_object() && r.contains("data") && r["data"].is_object() && r["data"].contains("products") &&
            r["data"]["products"].is_object() && r["data"]["products"].contains("edges") &&
            r["data"]["products"]["edges"].is_array())
            aristas = &r["data"]["products"]["edges"];
        if (aristas) {
            for (const json& arista : *aristas) {
                if (!arista.is_object() || !arista.contains("node") || !arista["node"].is_object()) continue;
                std::string id = text::trim(textoDe(arista["node"].value("id", json())));
                for (const std::string_view prefijo : {std::string_view("gid:\\/\\/shopify\\/Product\\/"),
                                                       std::string_view("gid://shopify/Product/")}) {
                    for (size_t at; (at = id.find(prefijo)) != std::string::npos;) id.erase(at, prefijo.size());
                }
                productoId = id;
            }
        }
    } else {
        fallaDeEstado(respuesta.status);
    }
    // No product gives an empty result; Error2 is then "S" only if the search status was not 200.
    if (productoId.empty()) return {};
    // The id becomes a path segment of the detail URL, so anything but a plain id, such as
    // "77/../../orders", stops here with an error.
    if (!esIdSimple(productoId)) {
        Error2 = "S";
        ctx.mEventos.add("Error al solicitar el acceso a shopify- Recuperar datos: identificador de producto no válido.");
        return {};
    }

    std::string titulo;
    try {
        // The detail path takes its API version from kShopifyApiVersion, while the search above
        // has a fixed version in its path.
        const net::HttpResponse detalle =
            ctx.http.get("https://" + host + "/admin/api/" + std::string(kShopifyApiVersion) + "/products/" +
                             productoId + ".json",
                         {"X-Shopify-Access-Token:" + token, "Accept-Encoding: identity"});
        ctx.requests.gRespuesta = detalle.body;
        ctx.requests.gRespuestaPost = detalle.status;
        if (detalle.status == 200) {
            const json p = parsear(detalle.body);
            if (p.is_object() && p.contains("product") && p["product"].is_object() &&
                p["product"].contains("variants") && p["product"]["variants"].is_array()) {
                // Every variant overwrites IdSecundario and the title, so the last variant
                // decides: Rojo 501 then Azul 502 leave IdSecundario "502" and the title "Azul".
                for (const json& v : p["product"]["variants"]) {
                    if (!v.is_object()) continue;
                    IdSecundario = text::trim(textoDe(v.value("id", json())));
                    titulo = text::trim(textoDe(v.value("title", json())));
                }
            }
        } else {
            // The product exists but could not be read: neither create a second one nor update it.
            fallaDeEstado(detalle.status);
        }
    } catch (const std::exception& ex) {
        // An exception's text is put in Error2, so IdentidadArticuloEnTienda gives "X" when that
        // text is not empty.
        Error2 = ex.what();
        ctx.mEventos.add(ex.what());
    }
    // Only a last variant titled "Default Title" returns the product id. Otherwise the result is
    // empty, even though IdSecundario was changed.
    return titulo == "Default Title" ? productoId : std::string();
}

std::string TempExistSucShopify(EngineContext& ctx, const std::string& ClaveArticulos, std::string_view ClaveTienda,
                                std::string& IdSecundario, std::string& Error2) {
    // A negative index means the code names no loaded Shopify account: the result is empty and
    // Error2 is cleared, with no request.
    const int cuenta = accountIndex(ClaveTienda, 'S');
    if (cuenta < 0) {
        Error2.clear();
        return {};
    }
    // Uses that account's shop name and token for the look-up.
    const ShopifySettings& s = ctx.stores.shopify[static_cast<size_t>(cuenta)];
    return TempExistSucShopify(ctx, ClaveArticulos, s.URL, s.Access_token, IdSecundario, Error2);
}

}  // namespace sorvex::engine
