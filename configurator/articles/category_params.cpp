/*
 * Fills the category key or the Shopify type and vendor of an account's article list rows, working
 * on the dialog's list row set and its transaction. The Mercado Libre path turns each article name
 * into a predictor address, asks it through the REST helper's HTTP client and writes the first
 * prediction's category_id into the row. The Shopify path first downloads the shop's catalogue
 * page by page into the account's snapshot rows, then, for each list row, finds the snapshot row
 * whose SKU is one of the article's keys and copies its product type and vendor. Both paths post
 * any pending edit first, ask the user to confirm, report through the optional progreso callback
 * and end with a summary box. A std::exception raised inside either path is caught at its top and
 * shown in one box.
 */
#include "configurator/articles/category_params.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/net/http_client.h"
#include "platform/text/trim.h"
#include "shared/service_addresses.h"
#include "shared/shopify_token.h"

namespace sorvex::articles {

namespace {

using json = nlohmann::json;
namespace textos = configurator::textos;

// Shown with no reason from the shop when the account has no usable access type or token.
const char* const kSinCredenciales =
    "Error revisa tus credenciales de acceso: Error - No se pudo realizar la peticiÓn para obtener el access token ";

// A JSON value as text: a string as it is, a number in its plain form, anything else empty.
std::string texto(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    // Unsigned is tested before signed because an unsigned JSON number also passes
    // is_number_integer; reading it as uint64_t keeps values above the int64_t range exact.
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    // Any remaining number is floating and goes through dump(), so 1.5 becomes "1.5".
    if (v.is_number()) return v.dump();
    return {};
}

std::string miembro(const json& objeto, const char* nombre) {
    // A missing member or a non-object gives an empty string; the text is trimmed, so "
    // Herramienta " is stored as "Herramienta".
    return objeto.is_object() && objeto.contains(nombre) ? text::trim(texto(objeto[nombre])) : std::string();
}

// A whole number given as a JSON number or as digits; 0 otherwise.
int64_t entero(const json& v) {
    // Integers are read directly, never through a double, so ids past 2^53 such as
    // 9007199254740993 stay exact.
    if (v.is_number_integer()) return v.get<int64_t>();
    try {
        size_t fin = 0;
        const std::string t = text::trim(texto(v));
        const int64_t n = std::stoll(t, &fin);
        // The whole trimmed text must be consumed, so "12abc" gives 0; an empty or out-of-range
        // text makes stoll throw, which also ends at 0.
        return fin == t.size() ? n : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// What a refused Shopify page says: its "message" (the client-credential ones in plain words), or
// the body itself when it holds none.
std::string problemaShopify(const std::string& cuerpo) {
    // Parsing without exceptions turns a malformed body into a discarded value, which falls
    // through to the raw-body case below.
    const json j = json::parse(cuerpo, nullptr, false);
    if (j.is_object() && j.contains("message") && j["message"].is_string()) {
        const std::string m = j["message"].get<std::string>();
        // These two client-credential replies become the configurator's invalid-credentials text;
        // any other message is shown as the shop sent it.
        if (m == "invalid client_id or client_secret." ||
            m == "The following parameters are required: grant_type, client_id, client_secret. Missing parameters: "
                 "client_id, client_secret")
            return std::string(textos::kCredencialesNoValidas);
        return m;
    }
    // Covers malformed bodies and objects without a string message, e.g. a 429 body
    // {"errors":"..."} yields "Error 1001 - {"errors":"..."}".
    return "Error 1001 - " + cuerpo;
}

// `hallados` and `faltantes`: "Categorías encontradas" / "Categorías no encontradas", ...
std::string resumen(int enviados, const char* hallados, int nHallados, const char* faltantes, int nFaltantes) {
    // Lines are separated by carriage returns: resumen(4, ..., 2, ..., 2) gives "...Se enviaron 4
    // artículos\rCategorías encontradas: 2\rCategorías no encontradas: 2".
    return "El proceso termino correctamente.\rSe enviaron " + std::to_string(enviados) + " artículos\r" + hallados +
           ": " + std::to_string(nHallados) + "\r" + faltantes + ": " + std::to_string(nFaltantes);
}

// The first column of the first row of a query bound to one :T parameter, or 0 when there is no
// row.
int cuenta(db::Transaction& tr, const std::string& sql, int tienda) {
    db::Query q(tr, sql);
    q.setParam("T", tienda);
    q.execute();
    return q.next() ? static_cast<int>(q.field(0).asInt()) : 0;
}

}  // namespace

std::string direccionCategoriaML(const std::string& nombre) {
    static const std::pair<const char*, const char*> kCambios[] = {
        {"Á", "A"}, {"É", "E"}, {"Í", "I"}, {"Ó", "O"}, {"Ú", "U"}, {"Ñ", "N"}, {"á", "a"}, {"é", "e"}, {"í", "i"},
        {"ó", "o"}, {"ú", "u"}, {"ñ", "n"}, {"\"", ""},  {"'", ""},  {"\u201D", ""},
    };
    std::string limpio = nombre;
    // Each pair is applied over the whole name before the next; "Cámara "Pro" Ñandú" becomes
    // "Camara Pro Nandu".
    for (const auto& [de, a] : kCambios) {
        const std::string buscado = de;
        for (size_t i = limpio.find(buscado); i != std::string::npos; i = limpio.find(buscado, i)) {
            limpio.replace(i, buscado.size(), a);
            // The search resumes after the inserted text, so a replacement is never searched
            // again; an empty replacement leaves the position where the removed text was.
            i += std::char_traits<char>::length(a);
        }
    }
    // limit=1 keeps a single prediction, the one BuscaCategoriaML reads.
    return std::string(kMercadoLibreApiBase) + "sites/MLM/domain_discovery/search?limit=1&q=" + net::percentEncode(limpio);
}

void AsignacionParametros::avanza(int posicion, int maximo) {
    if (progreso) progreso(posicion, maximo);
}

std::string AsignacionParametros::BuscaCategoriaML(const std::string& direccion) {
    try {
        const net::HttpResponse r =
            rest_.cliente().send({.method = "GET", .url = direccion, .headers = {"Content-Type:application/json; charset=UTF-8"}});
        // A refused status yields an empty key without a box, and the caller counts the row as not
        // found.
        if (r.status != 200) return {};
        // A malformed body makes parse throw, which ends in the catch below with the "Cadena
        // categoria" box; connection failures and time-outs raised by send end there too.
        const json j = json::parse(r.body);
        if (!j.is_array()) throw std::runtime_error("La respuesta no es una lista de categorías.");
        return j.empty() ? std::string() : miembro(j[0], "category_id");
    } catch (const std::exception& e) {
        ui_.error(std::string("Cadena categoria: ") + e.what());
    }
    return {};
}

void AsignacionParametros::AsignaCategoriasML() {
    ConjuntoFilas& lista = d_.listaArt;
    try {
        // A row still being edited is posted first so its pending values are kept; if that post is
        // refused nothing runs.
        if (lista.editando() && !lista.post()) return;
        if (!categoriaATodos) {
            if (lista.vacio()) return;
            const std::string nombre = text::trim(lista.filaActual().texto("NOMBRE"));
            if (!ui_.confirm("Se agregará una categoría en base al nombre para el artículo " + nombre +
                             "\r ¿Desea continuar? "))
                return;
            const std::string categoria = BuscaCategoriaML(direccionCategoriaML(nombre));
            if (categoria.empty()) {
                ui_.information("No se encontro una categoría para el artículo " + nombre +
                                ".\rSeleccione una categoría desde la lista. ");
                return;
            }
            lista.pon("CLAVE_CATEGORIA", categoria);
            lista.post();
            ui_.information("Categoría actualizada correctamenete para el artículo " + nombre + ".");
            return;
        }
        // Rows without a key are counted in the table before the loop; that count is both the
        // bar's maximum and the summary's "enviados", so 4 uncategorised rows give "Se enviaron 4
        // artículos" whatever the loop finds.
        const int n = cuenta(d_.transaccion(),
                             "SELECT COUNT(*) FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = :T "
                             "AND (CLAVE_CATEGORIA IS NULL OR CLAVE_CATEGORIA = '')",
                             d_.TiendaLineaId);
        // The bar gets its maximum before the question, so it is set even when the user declines.
        avanza(0, n);
        if (!ui_.confirm("Se agregará una categoría en base al nombre a cada artículo que no cuente con una "
                         "categoría\r ¿Desea continuar? "))
            return;
        int halladas = 0, faltantes = 0, posicion = 0;
        for (size_t i = 0; i < lista.cuantas(); ++i) {
            if (!lista.mueveA(static_cast<int>(i))) break;
            // Rows that already carry a key are skipped and neither counted nor advanced on the
            // bar.
            if (!text::trim(lista.filaActual().texto("CLAVE_CATEGORIA")).empty()) continue;
            const std::string categoria =
                BuscaCategoriaML(direccionCategoriaML(text::trim(lista.filaActual().texto("NOMBRE"))));
            if (categoria.empty()) {
                ++faltantes;
            } else {
                lista.pon("CLAVE_CATEGORIA", categoria);
                lista.post();
                ++halladas;
            }
            avanza(++posicion, n);
            // One HTTP request per row; processing events between them keeps the dialog
            // responsive.
            ui_.processEvents();
        }
        ui_.information(resumen(n, "Categorías encontradas", halladas, "Categorías no encontradas", faltantes));
        // Empties the bar again after the summary.
        avanza(0, n);
    } catch (const std::exception& e) {
        ui_.information(std::string("Error al guardar datos.\r") + e.what());
    }
}

AsignacionParametros::Parametros AsignacionParametros::buscaParametros(int64_t articuloId) {
    // Only this download's rows (PROCESO 0) of this account are read, and the join accepts any of
    // the article's keys as SKU; with several matching variants the lowest PRODUCTO_TEMP_ID wins.
    db::Query q(d_.transaccion(),
                "SELECT FIRST 1 B.PRODUCTO_TEMP_ID, B.OPCION2, B.OPCION3 FROM ZELTAR_PRODUCTOS_TEMP B "
                "JOIN CLAVES_ARTICULOS C ON C.CLAVE_ARTICULO = B.SKU "
                "WHERE C.ARTICULO_ID = :A AND B.TIENDA = :T AND B.PROCESO = 0 ORDER BY B.PRODUCTO_TEMP_ID");
    q.setParam("A", articuloId);
    q.setParam("T", d_.TiendaLineaId);
    q.execute();
    // No row, or one whose id is not positive, counts as not found.
    if (!q.next() || q.field(0).asInt() <= 0) return {};
    return {true, text::trim(q.field(1).asString()), text::trim(q.field(2).asString())};
}

void AsignacionParametros::AsignaParametrosShopify() {
    ConjuntoFilas& lista = d_.listaArt;
    // Each assignment is posted at once, so rows already written stay written if a later row
    // raises.
    const auto asigna = [&lista](const Parametros& p) {
        lista.pon("CLASIFICADOR", p.clasificador);
        lista.pon("PARAMETRO1", p.parametro1);
        lista.post();
    };
    try {
        if (lista.editando() && !lista.post()) return;
        if (!parametrosATodos) {
            if (lista.vacio()) return;
            const std::string nombre = text::trim(lista.filaActual().texto("NOMBRE"));
            if (!ui_.confirm("Se agregará una categoría en base al nombre para el artículo " + nombre +
                             "\r ¿Desea continuar? "))
                return;
            // The selected row is remembered across the download and selected again, so the
            // look-up and assignment apply to the row the user picked.
            const int fila = lista.actual();
            DescargaCatalogoShopify(d_.TiendaLineaId);
            lista.mueveA(fila);
            const Parametros p = buscaParametros(lista.filaActual().entero("ARTICULO_ID"));
            if (!p.hallado) {
                ui_.information("No se encontro una categoría para el artículo " + nombre +
                                ".\rSeleccione una categoría desde la lista. ");
                return;
            }
            asigna(p);
            ui_.information("Categoría actualizada correctamenete para el artículo " + nombre + ".");
            return;
        }
        // Unlike the category path, every list row of the account is counted and reassigned, not
        // only empty ones.
        const int n = cuenta(d_.transaccion(), "SELECT COUNT(*) FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = :T",
                             d_.TiendaLineaId);
        avanza(0, n);
        if (!ui_.confirm("Se asignaran los parámetros configurados en Shopify para los artículos de la lista.\r "
                         "¿Desea continuar? "))
            return;
        // The download's result is not checked: after a failure, already shown in a box, the
        // look-up runs on whatever snapshot rows exist and rows not found keep their values.
        DescargaCatalogoShopify(d_.TiendaLineaId);
        int hallados = 0, faltantes = 0, posicion = 0;
        for (size_t i = 0; i < lista.cuantas(); ++i) {
            if (!lista.mueveA(static_cast<int>(i))) break;
            const Parametros p = buscaParametros(lista.filaActual().entero("ARTICULO_ID"));
            if (p.hallado) {
                asigna(p);
                ++hallados;
            } else {
                ++faltantes;
            }
            avanza(++posicion, n);
        }
        ui_.information(resumen(n, "Productos encontrados", hallados, "Productos no encontrados", faltantes));
        avanza(0, n);
    } catch (const std::exception& e) {
        ui_.information(std::string("Error al guardar datos.\r") + e.what());
    }
}

std::string AsignacionParametros::ConsultaShopify(const std::string& direccion, const std::string& token) {
    return rest_.GetGenericoShopifyToken(direccion, token);
}

int AsignacionParametros::DescargaCatalogoShopify(int64_t tiendaLineaId) {
    db::Transaction& tr = d_.transaccion();
    std::string secret, key, accessToken, url, tipoAcceso;
    {
        db::Query q(tr, "SELECT SECRET, KEY, ACCESS_TOKEN, URL, TIPO_ACCESO FROM ZELTAR_TIENDAS_LINEA "
                        "WHERE TIENDA_LINEA_ID = :T");
        q.setParam("T", tiendaLineaId);
        q.execute();
        if (q.next()) {
            secret = q.field(0).asString();
            key = q.field(1).asString();
            accessToken = q.field(2).asString();
            url = q.field(3).asString();
            tipoAcceso = q.field(4).asString();
        }
    }
    std::string token;
    // T uses the stored access token, C asks for one with the key and secret; any other access
    // type leaves the token empty.
    if (tipoAcceso == "T") token = accessToken;
    else if (tipoAcceso == "C") token = GenerarTokenShopify(rest_.cliente(), url, key, secret);
    // Returning here skips the deletion, so the account's earlier snapshot rows stay in place.
    if (token.empty() || tipoAcceso.empty()) {
        ui_.information(kSinCredenciales);
        return 0;
    }

    const std::string base = "https://" + shopifyHost(url) + "/admin/api/" + std::string(configurator::kShopifyApiVersion);
    int64_t conteo = 0;
    {
        // A failed count request raises out of this method to the caller's catch before anything
        // is deleted; an unreadable count leaves conteo at 0.
        const json j = json::parse(ConsultaShopify(base + "/products/count.json", token), nullptr, false);
        if (j.is_object() && j.contains("count")) conteo = entero(j["count"]);
    }
    // One pass per 100 products plus two spare ones: 250 products give 2 + 2 = 4 passes, one
    // product 0 + 2 = 2. A refused page leaves ultimo unchanged, so a spare pass asks for it
    // again; passes beyond the last product get empty pages.
    const int64_t pasadas = conteo / 100 + 2;

    // This download's rows replace the account's earlier ones; the engine's rows of other runs stay.
    {
        db::Query q(tr, "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = :T AND PROCESO = 0");
        q.setParam("T", tiendaLineaId);
        q.execute();
    }
    int64_t ultimo = 0;
    bool fallo = false;
    for (int64_t pasada = 0; pasada < pasadas; ++pasada) {
        try {
            // The returned text is unused: status and body are read from the client's
            // last-response members below, since the return is empty on a non-200 status and the
            // refusal message needs the body.
            ConsultaShopify(base + "/products.json?since_id=" + std::to_string(ultimo) + "&limit=100", token);
        } catch (const std::exception&) {
            ui_.information(std::string(textos::kSinConexionShopify));
            fallo = true;
            // A raised request (dropped connection, time-out) skips the page without moving
            // ultimo.
            continue;
        }
        const long estado = rest_.gRespuestaPost;
        const std::string cuerpo = rest_.gRespuesta;
        // A 200 with a malformed body parses to a discarded value and is reported as a refusal
        // with code 200.
        const json pagina = estado == 200 ? json::parse(cuerpo, nullptr, false) : json();
        if (estado == 200 && pagina.is_object() && pagina.contains("products") && pagina["products"].is_array()) {
            guardaPagina(pagina, tiendaLineaId, ultimo);
        } else {
            ui_.information(std::string(textos::kErrorAcceso) + "Código: " + std::to_string(estado) +
                            ".\r Problema: " + problemaShopify(cuerpo));
            fallo = true;
        }
        ui_.processEvents();
    }
    return fallo ? 0 : 1;
}

void AsignacionParametros::guardaPagina(const json& pagina, int64_t tiendaLineaId, int64_t& ultimo) {
    // Each variant becomes one snapshot row carrying its product's title, type and vendor; a
    // product without variants adds no row.
    for (const json& producto : pagina["products"]) {
        if (!producto.is_object() || !producto.contains("variants") || !producto["variants"].is_array()) continue;
        for (const json& variante : producto["variants"]) {
            const std::string titulo = miembro(variante, "title");
            try {
                db::Query q(d_.transaccion(),
                            "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, "
                            "PROCESO, ES_VARIANTE, NOMBRE_VARIANTE, ID_AUXILIAR, ENC_VARIANTE, OPCION1, OPCION2, OPCION3) "
                            "VALUES (-1, :PRINCIPAL, :SECUNDARIO, :SKU, :T, 0, :ES_VARIANTE, :NOMBRE, :AUXILIAR, :ENC, "
                            ":O1, :O2, :O3)");
                q.setParam("PRINCIPAL", miembro(variante, "product_id"));
                q.setParam("SECUNDARIO", miembro(variante, "id"));
                q.setParam("SKU", miembro(variante, "sku"));
                q.setParam("T", tiendaLineaId);
                // A variant titled "Default Title" is stored as not a variant (N), any other title
                // as S.
                q.setParam("ES_VARIANTE", std::string(titulo == "Default Title" ? "N" : "S"));
                q.setParam("NOMBRE", titulo);
                q.setParam("AUXILIAR", miembro(variante, "inventory_item_id"));
                q.setParam("ENC", miembro(producto, "title"));
                q.setParam("O1", miembro(variante, "inventory_policy"));
                q.setParam("O2", miembro(producto, "product_type"));
                q.setParam("O3", miembro(producto, "vendor"));
                q.execute();
            } catch (const db::Error& e) {
                // A failed insert is shown with the variant's SKU and the page goes on with the
                // next variant.
                ui_.information("Error: " + miembro(variante, "sku") + "-" + e.what());
            }
            // ultimo follows the variants' product_id and rises even when the insert failed; it
            // becomes the next page's since_id.
            if (variante.is_object() && variante.contains("product_id")) {
                const int64_t id = entero(variante["product_id"]);
                if (id > ultimo) ultimo = id;
            }
        }
    }
}

}  // namespace sorvex::articles
