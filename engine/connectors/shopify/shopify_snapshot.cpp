/*
 * Copies one Shopify shop's products and locations into ZELTAR_PRODUCTOS_TEMP through one reused
 * INSERT held by FilasSnapshot. TempArtShopify pages through the whole catalogue by since_id, and
 * TempArtShopifyInd fetches products by exact title. Both hand each reply to leeProductos, which
 * filters variants by SKU length and writes one row each. TempAlmacenesShopify writes one row per
 * location. Every reply passes through ctx.requests (gRespuestaPost the status, gRespuesta the
 * body), so each step reads what the request just before it left there, and ctx.pump() runs after
 * each variant, product and page.
 */
#include "engine/connectors/shopify/shopify_snapshot.h"

#include <cstdint>
#include <optional>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/shopify/shopify_api.h"
#include "platform/net/http_client.h"
#include "platform/text/characters.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"

namespace sorvex::engine::shopify {

namespace {

using connectors::JsonValue;

// Logged on a transport failure; the retry path appends " R<k>" to it and the title look-up "
// IND1" or " IND2".
const std::string kSinConexion =
    "No fue posible conectarse con Shopify, verifique que la información capturada en el configurador sea la "
    "correcta e intente nuevamente.";
// The leading spaces are part of the logged text; the quoted SKU follows the colon.
const std::string kSkuLargo = "  El SKU excede el tamaño máximo de 20 caracteres para la clave: ";
const std::string kNoRegistrada =
    "La variante no se encuentra registrada, descargue nuevamente las variantes a sincronizar.";

// A GET whose reply lands in ctx.requests (status and body, whatever the status).
void obtener(EngineContext& ctx, const std::string& url, std::vector<std::string> cabeceras) {
    // Cleared first so a request that throws leaves an empty body, which the caller then fails to
    // parse; in that case the status keeps its previous value.
    ctx.requests.gRespuesta.clear();
    const net::HttpResponse r = ctx.http.send({"GET", url, std::move(cabeceras), {}});
    ctx.requests.gRespuestaPost = r.status;
    ctx.requests.gRespuesta = r.body;
}

// Example: a 401 with body Unauthorized gives "Error al solicitar el acceso: Código: 401.\r
// Problema: Unauthorized".
std::string lineaAcceso(const EngineContext& ctx) {
    return "Error al solicitar el acceso: Código: " + std::to_string(ctx.requests.gRespuestaPost) + ".\r" +
           " Problema: " + text::citaRespuesta(ctx.requests.gRespuesta);
}

// The trimmed text of a member; null, true and false read as empty text. Missing: JsonError.
std::string valor(const JsonValue& v, std::string_view nombre) {
    // Numbers come back as text through asText, so a weight of 1.5 is stored as "1.5" and an id of
    // 7 as "7".
    const JsonValue& m = v.member(nombre);
    if (m.isNull() || m.isBool()) return {};
    return std::string(text::trim(m.asText()));
}

// Binds one prepared INSERT to the active transaction for the object's lifetime. Each row method
// sets all thirteen parameters before execute, so no value bound for an earlier row carries into
// the next. PRODUCTO_TEMP_ID is always sent as -1.
class FilasSnapshot {
public:
    FilasSnapshot(EngineContext& ctx, int tienda)
        : ctx_(ctx),
          tienda_(tienda),
          ins_(transaccionActiva(ctx),
               "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, PROCESO, "
               "ES_VARIANTE, NOMBRE_VARIANTE, ID_AUXILIAR, ENC_VARIANTE, OPCION1, OPCION2, OPCION3, OPCION4) "
               "VALUES (-1, :ID_PRINCIPAL, :ID_SECUNDARIO, :SKU, :TIENDA, :PROCESO, :ES_VARIANTE, :NOMBRE_VARIANTE, "
               ":ID_AUXILIAR, :ENC_VARIANTE, :OPCION1, :OPCION2, :OPCION3, :OPCION4)") {}

    void variante(const JsonValue& v, const std::string& sku, const std::string& tituloProducto) {
        const std::string titulo = valor(v, "title");
        ins_.setParam("ID_PRINCIPAL", valor(v, "product_id"));
        ins_.setParam("ID_SECUNDARIO", valor(v, "id"));
        ins_.setParam("SKU", sku);
        ins_.setParam("TIENDA", tienda_);
        ins_.setParam("PROCESO", ctx_.gProceso);
        // Only the exact title "Default Title" gives N; "Rojo / M" gives S.
        ins_.setParam("ES_VARIANTE", titulo == "Default Title" ? "N" : "S");
        ins_.setParam("NOMBRE_VARIANTE", titulo);
        ins_.setParam("ID_AUXILIAR", valor(v, "inventory_item_id"));
        ins_.setParam("ENC_VARIANTE", tituloProducto);
        ins_.setParam("OPCION1", valor(v, "inventory_policy"));
        ins_.setParam("OPCION2", valor(v, "weight"));
        ins_.setParam("OPCION3", valor(v, "price"));
        ins_.setParam("OPCION4", valor(v, "compare_at_price"));
        ins_.execute();
    }

    // Location rows reuse the variant columns: SKU "ALM" tells them apart, and the six columns
    // with no location meaning are set to NULL.
    void ubicacion(const JsonValue& l) {
        ins_.setParam("ID_PRINCIPAL", valor(l, "id"));
        ins_.setNull("ID_SECUNDARIO");
        ins_.setParam("SKU", "ALM");
        ins_.setParam("TIENDA", tienda_);
        ins_.setParam("PROCESO", ctx_.gProceso);
        ins_.setParam("ES_VARIANTE", "N");
        ins_.setParam("NOMBRE_VARIANTE", valor(l, "name"));
        for (const char* c : {"ID_AUXILIAR", "ENC_VARIANTE", "OPCION1", "OPCION2", "OPCION3", "OPCION4"})
            ins_.setNull(c);
        ins_.execute();
    }

private:
    // Read at each execute, so every row takes the gProceso current at that moment.
    EngineContext& ctx_;
    // Store row id written to TIENDA on every row.
    int tienda_;
    db::Query ins_;
};

// Reads the products of a page or a title look-up, one row per variant with a SKU of at most 20
// characters. `porVariante` runs for every variant read (since_id, the product id found); a failure
// with one variant is logged and the next one follows.
template <typename F>
void leeProductos(EngineContext& ctx, FilasSnapshot& filas, const JsonValue& respuesta, F porVariante,
                  std::string* Error2 = nullptr) {
    for (const JsonValue& producto : respuesta.array("products").items()) {
        // A product with no "variants" member is passed over without a row or a line.
        if (const JsonValue* variantes = producto.find("variants")) {
            const std::string tituloProducto = valor(producto, "title");
            for (const JsonValue& v : variantes->items()) {
                // Declared outside the try so the error line can still quote it; it is empty when
                // reading "sku" itself failed.
                std::string sku;
                try {
                    sku = valor(v, "sku");
                    // Counts characters, not bytes: a 20-character SKU holding two two-byte
                    // letters (22 bytes) is kept.
                    if (text::CuentaCaracteres(sku) <= 20) {
                        // Called before the row is written, so if the callback throws (for
                        // example, product_id missing) the variant gets no row and the failure is
                        // logged instead.
                        porVariante(v, true);
                        filas.variante(v, sku, tituloProducto);
                    } else {
                        ctx.mEventos.add(kSkuLargo + text::citaRespuesta(sku));
                        porVariante(v, false);
                    }
                } catch (const CorridaCancelada&) {
                    throw;
                } catch (const std::exception& e) {
                    ctx.mEventos.add("Error: " + text::citaRespuesta(sku) + "-" + e.what());
                    // Only the title look-up passes Error2, and it receives the word Error, not
                    // the exception text.
                    if (Error2) *Error2 = "Error";
                }
                ctx.pump();
            }
        }
        ctx.pump();
    }
}

}  // namespace

bool TempArtShopify(EngineContext& ctx, int TiendaID, const std::string& URLTienda, const std::string& TokenTienda) {
    db::Transaction& tr = transaccionActiva(ctx);
    ctx.gProceso = 0;
    // A new snapshot id drawn on the active transaction; every row this run writes carries it.
    ctx.gProceso = static_cast<int>(GenCatId(tr));

    // The count request sits outside any try, so a transport failure here propagates to the
    // caller.
    ctx.requests.GetGenericoShopify(URLTienda + "/products/count.json", TokenTienda);
    // Only a 200 reply is parsed; any other status or an unparsable body fails the whole snapshot
    // instead of reading as zero products.
    const std::optional<JsonValue> conteo =
        ctx.requests.gRespuestaPost == 200 ? JsonValue::tryParse(ctx.requests.gRespuesta) : std::nullopt;
    if (!conteo || !conteo->isObject() || !conteo->has("count")) return false;
    int64_t cuantos = 0;
    try {
        cuantos = conteo->id("count");
    } catch (const connectors::JsonError&) {
        return false;
    }

    // The loop runs n = 0..m, so m + 1 pages are asked: a count of 0 gives m = 1 and two requests,
    // while 100 or 150 gives m = 2 and three requests.
    const int64_t m = cuantos / 100 + 1;
    // The largest product id seen so far; each page asks for the products after it.
    int64_t sinceId = 0;
    const std::vector<std::string> cabeceras = {"Content-Type:application/json",
                                                "X-Shopify-Access-Token:" + TokenTienda, "Accept-Encoding: identity"};
    FilasSnapshot filas(ctx, TiendaID);
    try {
        for (int64_t n = 0; n <= m; ++n) {
            const std::string url = URLTienda + "/products.json?since_id=" + std::to_string(sinceId) + "&limit=100";
            try {
                obtener(ctx, url, cabeceras);
            } catch (const net::TransportError&) {
                // Counts as a page received but unreadable: the retries follow.
                ctx.mEventos.add(kSinConexion);
                // Forcing 200 gets past the refusal check below; the body that obtener cleared
                // then fails to parse and starts the retries.
                ctx.requests.gRespuestaPost = 200;
            }
            if (ctx.requests.gRespuestaPost != 200) {
                ctx.mEventos.add(lineaAcceso(ctx));
                return false;
            }
            ctx.mEventos.add("Página: " + std::to_string(n) + " de " + std::to_string(m));
            std::optional<JsonValue> pagina = JsonValue::tryParse(ctx.requests.gRespuesta);
            // Up to six more requests while the reply is not a JSON object (unparsable text, or a
            // parsed array such as "[]"), so seven in all. A retry that fails on the transport or
            // gets another status ends the run at once.
            for (int k = 1; k <= 6 && !(pagina && pagina->isObject()); ++k) {
                ctx.mEventos.add(std::to_string(k) + ".Reintento...");
                try {
                    obtener(ctx, url, cabeceras);
                } catch (const net::TransportError&) {
                    ctx.mEventos.add(kSinConexion + " R" + std::to_string(k));
                    ctx.mEventos.add("Respuesta: " + text::citaRespuesta(ctx.requests.gRespuesta));
                    return false;
                }
                if (ctx.requests.gRespuestaPost != 200) {
                    ctx.mEventos.add(lineaAcceso(ctx));
                    return false;
                }
                pagina = JsonValue::tryParse(ctx.requests.gRespuesta);
            }
            if (!(pagina && pagina->isObject())) return false;

            // The callback also runs for skipped long-SKU variants, so their product ids still
            // move since_id. A variant without a numeric product_id is logged by leeProductos and
            // gets no row.
            leeProductos(ctx, filas, *pagina, [&](const JsonValue& v, bool) {
                const int64_t productoId = v.id("product_id");
                if (productoId > sinceId) sinceId = productoId;
            });
            ctx.pump();
        }
    } catch (const CorridaCancelada&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TempAlmacenesShopify(EngineContext& ctx, int TiendaID, const std::string& URLTienda,
                          const std::string& TokenTienda) {
    try {
        // Unlike the product pages, a transport failure here is not retried.
        obtener(ctx, URLTienda + "/locations.json", cabecerasShopify(TokenTienda));
    } catch (const net::TransportError&) {
        ctx.mEventos.add(kSinConexion);
        return false;
    }
    if (ctx.requests.gRespuestaPost != 200) {
        ctx.mEventos.add("Error al solicitar el acceso a shopify: Código: " +
                         std::to_string(ctx.requests.gRespuestaPost) + ".");
        return false;
    }
    // parse, not tryParse: an unparsable 200 body raises to the caller.
    const JsonValue respuesta = JsonValue::parse(ctx.requests.gRespuesta);
    FilasSnapshot filas(ctx, TiendaID);
    for (const JsonValue& l : respuesta.array("locations").items()) {
        filas.ubicacion(l);
        ctx.pump();
    }
    return true;
}

bool TempArtShopifyInd(EngineContext& ctx, int TiendaID, const std::string& NombreProd, const std::string& URLTienda,
                       const std::string& TokenTienda, std::string& IDProdTienda, std::string& Error2) {
    Error2.clear();
    IDProdTienda.clear();
    bool resultado = true;
    // Percent-encoding keeps the plus sign from reading as a space: "Taza 2+1 ñ" becomes
    // Taza%202%2B1%20%C3%B1.
    const std::string url = URLTienda + "/products.json?title=" + net::percentEncode(NombreProd);
    FilasSnapshot filas(ctx, TiendaID);
    // Both passes run whatever the first did. A failing pass leaves resultado false, and Error2
    // keeps its text even if the other pass succeeds. Two successful passes write each row twice.
    for (int pasada = 0; pasada < 2; ++pasada) {
        try {
            obtener(ctx, url, cabecerasShopify(TokenTienda));
        } catch (const net::TransportError&) {
            ctx.mEventos.add(kSinConexion + " IND1");
            Error2 = kSinConexion + " IND2";
            resultado = false;
            continue;
        }
        if (ctx.requests.gRespuestaPost != 200) {
            Error2 = kNoRegistrada;
            ctx.mEventos.add("Error al solicitar el acceso: " + Error2);
            resultado = false;
            continue;
        }
        // Unlike the page loop, this body is parsed once with parse and not retried.
        const JsonValue respuesta = JsonValue::parse(ctx.requests.gRespuesta);
        leeProductos(
            ctx, filas, respuesta,
            [&](const JsonValue& v, bool conFila) {
                // Set only for variants that got a row, so the last such variant's product id
                // wins; a product whose SKUs are all too long leaves IDProdTienda empty.
                if (conFila) IDProdTienda = valor(v, "product_id");
            },
            &Error2);
    }
    return resultado;
}

}  // namespace sorvex::engine::shopify
