/*
 * Copies a shop account's WooCommerce catalogue into ZELTAR_PRODUCTOS_TEMP, as product rows and
 * variation rows. TemArtWooCm clears the store's earlier rows and reads a product count, which
 * sizes pages of 10. It then hands each product of each page to producto, which writes the row
 * through Filas and fetches that product's variations, either through the relay or directly in
 * pages of 100. A failure inside one product is logged and makes the result false while the
 * download goes on. A CorridaCancelada is always rethrown, and any other failure outside a product
 * ends the download with its log lines. TemArtWooCmIndv runs the same row and variation steps for
 * one SKU found through the relay, and TempArtWooCommerce is a separate loader that writes one
 * bare row per product of a single reply.
 */
#include "engine/connectors/woocommerce/woocommerce_catalogue.h"

#include <optional>
#include <regex>
#include <stdexcept>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/woocommerce/woocommerce_api.h"
#include "engine/core/store_workers.h"
#include "platform/text/characters.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"
#include "shared/plain_id.h"

namespace sorvex::engine::woocommerce {

using connectors::JsonError;
using connectors::JsonValue;

namespace {

// The one line logged for an access failure. It is used both when FalloAcceso is caught and when a
// reply fails as JSON (JsonError).
const char* const kFalloAcceso = "PS. Pag. Art. Servidor no disponible, inténtelo nuevamente más tarde COD1.";

// A reply that could not be had or read: the access failure of one product.
struct FalloAcceso : std::runtime_error {
    FalloAcceso() : std::runtime_error(kFalloAcceso) {}
};

// A whole-number text ("37", " 37 \r\n"); std::nullopt for anything else.
std::optional<int64_t> entero(const std::string& texto) {
    const std::string t = text::trim(texto);
    // The 12-character cap keeps std::stoll within int64_t range, so a long digit run such as a
    // 13-digit count yields nullopt rather than a conversion error.
    if (t.empty() || t.size() > 12) return std::nullopt;
    // A leading minus is allowed, so "-5" parses to -5, but a lone "-" is rejected by the next
    // check.
    size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
    return std::stoll(t);
}

// A SKU as stored: trimmed, empty when longer than the column's 20 characters.
std::string sku20(const std::string& sku) {
    const std::string t = text::trim(sku);
    // The length is measured with text::CuentaCaracteres, not size(). A 21-character SKU such as
    // "ABCDEFGHIJKLMNOPQRSTU" is stored as an empty string, and " CAM " is stored as "CAM".
    return text::CuentaCaracteres(t) > 20 ? std::string() : t;
}

// Holds the two prepared inserts, bound to the main transaction, that every row of one download
// goes through. Each call sets every parameter again, so nothing from the previous row carries
// over.
class Filas {
public:
    // The store id is fixed for the object's life, and ctx_.gProceso is read at each insert rather
    // than copied here.
    Filas(EngineContext& ctx, int tienda)
        : ctx_(ctx),
          tienda_(tienda),
          producto_(transaccionPrincipal(ctx),
                    "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, "
                    "PROCESO, ES_VARIANTE, NOMBRE_VARIANTE, ENC_VARIANTE) VALUES (-1, :ID_PRINCIPAL, :ID_SECUNDARIO, "
                    ":SKU, :TIENDA, :PROCESO, :ES_VARIANTE, :NOMBRE_VARIANTE, :ENC_VARIANTE)"),
          variacion_(transaccionPrincipal(ctx),
                     "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, "
                     "PROCESO, OPCION1, OPCION2, OPCION3) VALUES (-1, :ID_PRINCIPAL, :ID_SECUNDARIO, :SKU, :TIENDA, "
                     ":PROCESO, :OPCION1, :OPCION2, :OPCION3)") {}

    void producto(const std::string& id, const std::string& padre, const JsonValue& p) {
        const std::string titulo = p.trimmed("title");
        producto_.setParam("ID_PRINCIPAL", id);
        producto_.setParam("ID_SECUNDARIO", padre);
        producto_.setParam("SKU", sku20(p.text("sku")));
        producto_.setParam("TIENDA", tienda_);
        producto_.setParam("PROCESO", ctx_.gProceso);
        // The comparison is exact and case-sensitive on the trimmed type, so "variable" gives "S"
        // and "Variable" gives "N".
        producto_.setParam("ES_VARIANTE", p.trimmed("type") == "variable" ? "S" : "N");
        producto_.setParam("NOMBRE_VARIANTE", titulo);
        producto_.setParam("ENC_VARIANTE", titulo);
        producto_.execute();
    }

    void variacion(const std::string& productoId, const JsonValue& v) {
        const std::string id = v.text("id");
        std::string opciones[3];
        const auto& atributos = v.array("attributes").items();
        // Only the first three attributes count. Four attributes Rojo, CH, Algodón, Extra give
        // OPCION1..3 = Rojo, CH, Algodón, and fewer than three leave the rest as empty strings.
        for (size_t i = 0; i < 3 && i < atributos.size(); ++i) opciones[i] = atributos[i].text("option");
        variacion_.setParam("ID_PRINCIPAL", id);
        // A variation row's ID_SECUNDARIO is the product id passed in, not a parent id read from
        // the variation's own JSON.
        variacion_.setParam("ID_SECUNDARIO", productoId);
        variacion_.setParam("SKU", sku20(v.text("sku")));
        variacion_.setParam("TIENDA", tienda_);
        variacion_.setParam("PROCESO", ctx_.gProceso);
        variacion_.setParam("OPCION1", opciones[0]);
        variacion_.setParam("OPCION2", opciones[1]);
        variacion_.setParam("OPCION3", opciones[2]);
        variacion_.execute();
    }

private:
    EngineContext& ctx_;
    int tienda_;
    db::Query producto_;
    db::Query variacion_;
};

// One variations reply read as a list: an empty or unreadable reply is an access failure; JSON that is
// not an array fails with the reader's text.
JsonValue listaVariaciones(const std::string& respuesta) {
    std::optional<JsonValue> json = JsonValue::tryParse(respuesta);
    if (!json) throw FalloAcceso();
    if (!json->isArray()) {
        std::string mensaje = "La respuesta de las variaciones no es una lista.";
        // An object that carries "message" (a shop error reply) is reported with that text quoted.
        // Any other non-array keeps the generic line.
        if (json->isObject() && json->find("message")) mensaje = text::citaRespuesta(json->text("message"));
        throw std::runtime_error(mensaje);
    }
    return std::move(*json);
}

void escribeVariaciones(EngineContext& ctx, Filas& filas, const std::string& productoId, const JsonValue& lista) {
    for (const JsonValue& v : lista.items()) {
        // ctx.pump runs after each row, so a long variation list still gives the run a turn
        // between inserts.
        filas.variacion(productoId, v);
        ctx.pump();
    }
}

void variaciones(EngineContext& ctx, Filas& filas, const std::string& productoId, const std::string& respuesta) {
    escribeVariaciones(ctx, filas, productoId, listaVariaciones(respuesta));
}

// The id goes into the request's path: only a plain id may.
void idEnRuta(const std::string& id) {
    // The check runs before any URL is built from the id. "12/../7" or "5?x=1" therefore throws
    // here, and no request naming that product is sent.
    if (!esIdSimple(id))
        throw std::runtime_error("El identificador de producto \"" + text::citaRespuesta(id) +
                                 "\" no es válido; sus variaciones no se descargan.");
}

// Every page of 100 of a product's variations (direct): a shop that pages its variations must not leave
// variations out, or the variations push would create them again. The pages end at a short one, at the
// reply's X-WP-TotalPages, or at a page that repeats the one before (a shop or proxy that ignores
// `page`), which is not written again.
void variacionesDirectas(EngineContext& ctx, const WooCommerceSettings& cfg, Filas& filas, const std::string& id) {
    idEnRuta(id);
    // Holds the ids of the previous page, used to detect a shop that returns the same page
    // whatever `page` asks for.
    std::vector<std::string> anteriores;
    for (int pagina = 1;; ++pagina) {
        const std::string url = urlDirecta(cfg, "wp-json/wc/v3/products/" + id + "/variations?per_page=100&page=" +
                                                    std::to_string(pagina) + "&");
        const JsonValue lista = listaVariaciones(ctx.requests.GetGenerico(url));
        // gTotalPaginas is read right after GetGenerico, so it belongs to this page's reply. An
        // absent or non-numeric header leaves only the short-page and repeat tests to end the
        // loop.
        const std::optional<int64_t> paginas = entero(ctx.requests.gTotalPaginas);
        std::vector<std::string> ids;
        for (const JsonValue& v : lista.items()) ids.push_back(v.text("id"));
        // Only the id lists are compared. With three identical pages of 1000..1099, page 1 is
        // written and page 2 matches it, so two requests and 100 rows result.
        if (pagina > 1 && ids == anteriores) return;
        escribeVariaciones(ctx, filas, id, lista);
        // With 150 variations, page 1 (100) continues and page 2 (50) ends the loop. With a header
        // of "2", page 2 ends it even when it is full. A full last page with no header costs one
        // more request, which returns empty and stops here.
        if (ids.size() < 100 || (paginas && pagina >= *paginas)) return;
        anteriores = std::move(ids);
    }
}

// One product and its variations; a failure costs this product only (its line, and false). `productos`
// counts the product rows written.
bool producto(EngineContext& ctx, const WooCommerceSettings& cfg, Filas& filas, const JsonValue& p,
              const std::string& id, const std::string& padre, bool porRelevo, int& productos) {
    try {
        ctx.pump();
        // The product row is written before any variation request. If the insert throws (for
        // example an id too long for its column), no variations are asked and `productos` is not
        // incremented.
        filas.producto(id, padre, p);
        ++productos;
        // A product whose "variations" array is empty or absent needs no variation request.
        if (p.array("variations").size() == 0) return true;
        if (porRelevo)
            variaciones(ctx, filas, id,
                        ctx.requests.GetGenerico(urlRelevo(cfg, "v1/variantes_2.php", {{"P", id}})));
        else
            variacionesDirectas(ctx, cfg, filas, id);
        return true;
    } catch (const CorridaCancelada&) {
        throw;
    } catch (const FalloAcceso&) {
        ctx.mEventos.add(kFalloAcceso);
    } catch (const JsonError&) {
        ctx.mEventos.add(kFalloAcceso);
    } catch (const std::exception& e) {
        // Any other failure, such as a refused insert, a non-plain id or a shop error message, is
        // logged with its text. The product row may already be in the transaction.
        ctx.mEventos.add(std::string("PS. Pag. Art. Error:  ") + e.what());
    }
    return false;
}

}  // namespace

std::string urlSinSecretos(const std::string& url) {
    // The pattern is case-sensitive and needs `?` or `&` right before the name. The value runs up
    // to the next `&`, so "&KEY=k1&SECRET=s%262&P=1" becomes "&KEY=***&SECRET=***&P=1".
    static const std::regex secretos("([?&](consumer_key|consumer_secret|KEY|SECRET)=)[^&]*");
    return std::regex_replace(url, secretos, "$1***");
}

bool TemArtWooCm(EngineContext& ctx, int cuenta, int TiendaID) {
    // at() is outside the try, so an account number with no settings entry escapes this function
    // instead of being logged.
    const WooCommerceSettings& cfg = ctx.stores.wooCommerce.at(cuenta - 1);
    const bool porRelevo = cfg.EsOauth == "S";
    bool resultado = true;
    int productos = 0;
    // These keep the last address asked and its reply, so the catch below can log them for account
    // 1.
    std::string ultimaUrl, ultimaRespuesta;
    try {
        {
            // Rows of an earlier download would be found first by the readers.
            db::Query q(transaccionPrincipal(ctx), "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = :TIENDA");
            q.setParam("TIENDA", TiendaID);
            q.execute();
        }
        // Filas is built after the delete has run in the same transaction, so this download's
        // inserts sit only beside other stores' rows.
        Filas filas(ctx, TiendaID);

        std::optional<int64_t> total;
        if (!porRelevo) {
            ultimaUrl = urlDirecta(cfg, "wp-json/wc/v3/products?per_page=100&");
            std::string paginas, articulos, error2;
            // The call returns the reply and fills the item count and an error text. Any error
            // text, such as a 401 from wrong credentials, ends the download before any page is
            // asked.
            ultimaRespuesta = ConsumoAPIMercadoLibreHeder(ctx, ultimaUrl, paginas, articulos, error2);
            if (!error2.empty()) throw std::runtime_error("1- " + error2);
            total = entero(articulos);
        } else {
            // The relay sources are tried in order, and the first non-empty trimmed reply decides
            // the total even if it is not a number. An empty then " 37 \r\n" reply gives 37.
            std::vector<std::string> rutas = {"v1/paginas.php", "v1/paginas_1.php"};
            if (cuenta == 1) rutas.push_back("v1/paginas_2.php");
            for (const std::string& ruta : rutas) {
                ultimaUrl = urlRelevo(cfg, ruta);
                ultimaRespuesta = text::trim(ctx.requests.GetGenerico(ultimaUrl));
                if (!ultimaRespuesta.empty()) {
                    total = entero(ultimaRespuesta);
                    break;
                }
            }
        }
        // Without a readable total the pages are asked until one is empty: counting it as 1 would
        // leave every product after the tenth out, and the push would create them again.
        const int64_t paginas = total ? *total / 10 + 1 : 0;
        // The page count is total/10 + 1: 25 gives 3, 30 gives 4 (one extra page, which comes back
        // empty), and 0 gives 1. A negative total below -9 gives 0 pages, which skips this line
        // and the loop.
        if (!total || paginas >= 1) ctx.mEventos.add("Descargando catálogos...");
        std::string paginaAnterior;
        // With no readable total the loop is open-ended. With 23 products, pages 1–3 hold 10, 10
        // and 3, and page 4 comes back empty and ends it.
        for (int64_t n = 1; !total || n <= paginas; ++n) {
            ctx.pump();
            ctx.mEventos.add(std::to_string(n) + (total ? " de " + std::to_string(paginas) : std::string()));
            ultimaUrl = porRelevo ? urlRelevo(cfg, "v1/productos_v3.php", {{"P", std::to_string(n)}})
                                  : urlDirecta(cfg, "wc-api/v3/products?page=" + std::to_string(n) + "&per_page=10&");
            ultimaRespuesta = ctx.requests.GetGenerico(ultimaUrl);
            // The page is parsed strictly, so an unreadable page throws out of the loop rather
            // than being counted as one product's failure.
            const JsonValue pagina = JsonValue::parse(ultimaRespuesta);
            const JsonValue& lista = pagina.array("products");
            // The empty and repeated-page stops apply only when the count is unknown. With a known
            // total every counted page is asked, even after an empty one.
            if (!total && (lista.size() == 0 || ultimaRespuesta == paginaAnterior)) break;
            for (const JsonValue& p : lista.items()) {
                const std::string id = p.trimmed("id");
                const std::string padre = p.has("parent_id") ? p.trimmed("parent_id") : std::string();
                // One product's failure makes the result false but does not stop the page or the
                // products after it.
                if (!producto(ctx, cfg, filas, p, id, padre, porRelevo, productos)) resultado = false;
            }
            // The reply becomes the page to compare against next time, and it is copied back so
            // the catch still has the last reply text to quote.
            paginaAnterior = std::move(ultimaRespuesta);
            ultimaRespuesta = paginaAnterior;
            ctx.pump();
        }
    } catch (const CorridaCancelada&) {
        throw;
    } catch (const std::exception& e) {
        ctx.mEventos.add("No se encontraron productos");
        // Only account 1 logs the masked address and the quoted reply. Other accounts log just the
        // heading and the error text.
        if (cuenta == 1) {
            ctx.mEventos.add(urlSinSecretos(ultimaUrl));
            ctx.mEventos.add(text::citaRespuesta(ultimaRespuesta));
        }
        ctx.mEventos.add(e.what());
        return false;
    }
    // An empty shop, or one whose every product row failed to insert, ends here as false.
    if (productos == 0) {
        ctx.mEventos.add("No se encontraron productos");
        return false;
    }
    return resultado;
}

bool TemArtWooCmIndv(EngineContext& ctx, int cuenta, int TiendaID, const std::string& SKUBuscar,
                     std::string& ProdTiendaID) {
    const WooCommerceSettings& cfg = ctx.stores.wooCommerce.at(cuenta - 1);
    bool resultado = true;
    int encontrados = 0;
    // With an empty SKU nothing is sent, ProdTiendaID stays as it was, and the "not found" line
    // below is logged.
    if (!SKUBuscar.empty()) {
        ctx.pump();
        const std::string respuesta =
            ctx.requests.GetGenerico(urlRelevo(cfg, "articulo_consulta_individual.php", {{"clave", SKUBuscar}}));
        // The look-up always goes through the relay, whatever EsOauth says. Only the variation
        // request below depends on it.
        const std::optional<JsonValue> json = JsonValue::tryParse(respuesta);
        const JsonValue* p = nullptr;
        std::string id;
        try {
            // The reply must be an object holding a "product" object. Anything else leaves p null,
            // and the function returns false without logging a line.
            if (json && json->isObject()) {
                p = &json->object("product");
                id = p->text("id");
            }
        } catch (const JsonError&) {
            p = nullptr;
        }
        if (!p) return false;
        try {
            ctx.pump();
            // The id is handed back before any row is written, so a caller still learns it when
            // the insert below fails.
            ProdTiendaID = id;
            Filas filas(ctx, TiendaID);
            filas.producto(id, p->has("parent_id") ? p->text("parent_id") : std::string(), *p);
            encontrados = 1;
            if (p->array("variations").size() > 0) {
                if (cfg.EsOauth == "S")
                    variaciones(ctx, filas, id, ctx.requests.GetGenerico(urlRelevo(cfg, "v1/variantes_1.php", {{"P", id}})));
                else {
                    idEnRuta(id);
                    // The direct form asks only the first page of up to 100 variations. It does
                    // not run the repeat and total-page loop of variacionesDirectas.
                    variaciones(ctx, filas, id,
                                ctx.requests.GetGenerico(
                                    urlDirecta(cfg, "wp-json/wc/v3/products/" + id + "/variations?per_page=100&page=1&")));
                }
            }
        } catch (const CorridaCancelada&) {
            throw;
        } catch (const FalloAcceso&) {
            ctx.mEventos.add(kFalloAcceso);
            resultado = false;
        } catch (const JsonError&) {
            ctx.mEventos.add(kFalloAcceso);
            resultado = false;
        } catch (const std::exception& e) {
            ctx.mEventos.add(std::string("PS. Pag. Art. Error:  ") + e.what());
            resultado = false;
        }
        ctx.pump();
    }
    if (encontrados == 0) {
        ctx.mEventos.add("No se encontraron productos");
        return false;
    }
    return resultado;
}

bool TempArtWooCommerce(EngineContext& ctx, int TiendaID) {
    const WooCommerceSettings& cfg = ctx.stores.wooCommerce.at(0);
    // gProceso is zeroed first, so if GenCatId throws, gProceso reads 0 rather than an earlier
    // run's number.
    ctx.gProceso = 0;
    ctx.gProceso = static_cast<int>(GenCatId(transaccionPrincipal(ctx)));
    net::HttpResponse r;
    try {
        // A transport failure is the only case this catch covers. An HTTP error status comes back
        // in r and is handled below.
        r = ctx.http.send({"GET", urlDirecta(cfg, "wc-api/v3/products?filter[limit]=1550&"),
                           {"Content-Type:application/json"}, {}});
    } catch (const net::TransportError&) {
        ctx.mEventos.add(
            "No fue posible conectarse con WooCommerce, verifique que la información capturada en el configurador "
            "sea la correcta e intente nuevamente.");
        return false;
    }
    if (r.status != 200) {
        std::string error;
        const std::optional<JsonValue> json = JsonValue::tryParse(r.body);
        // A body that is not JSON is quoted after the "Error 1001 - " prefix. A JSON body without
        // a readable "message" leaves the problem text empty.
        if (!json) {
            error = "Error 1001 - " + text::citaRespuesta(r.body);
        } else {
            try {
                error = text::citaRespuesta(json->text("message"));
            } catch (const JsonError&) {
                error.clear();
            }
            // These two exact shop texts, compared after quoting, are replaced by one Spanish line
            // about an invalid client id or secret.
            if (error == "invalid client_id or client_secret." ||
                error == "The following parameters are required: grant_type, client_id, client_secret. Missing "
                         "parameters: client_id, client_secret")
                error = "Client_id o Secret no válidos.";
        }
        ctx.mEventos.add("Error al solicitar el acceso: Código: " + std::to_string(r.status) + ".\r Problema: " + error);
        return false;
    }
    // This parse is outside any try, so an unreadable 200 reply propagates to the caller.
    const JsonValue json = JsonValue::parse(r.body);
    db::Query q(transaccionPrincipal(ctx),
                "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, PROCESO) "
                "VALUES (-1, :ID_PRINCIPAL, NULL, :SKU, :TIENDA, :PROCESO)");
    // Each product gets its own try, so one refused insert drops only that product. The function
    // returns true even when no row was written.
    for (const JsonValue& p : json.array("products").items()) {
        try {
            q.setParam("ID_PRINCIPAL", p.trimmed("id"));
            q.setParam("SKU", p.trimmed("sku"));
            q.setParam("TIENDA", TiendaID);
            q.setParam("PROCESO", ctx.gProceso);
            q.execute();
        } catch (const std::exception&) {
            // A product that cannot be stored is left out, as the loader always did.
        }
    }
    return true;
}

}  // namespace sorvex::engine::woocommerce
