/*
 * Builds this run's snapshot of the shop's catalogue in ZELTAR_PRODUCTOS_TEMP from the relay's
 * paged product list. TempArtPrestaShop takes a fresh process id, asks conteoProductos once for
 * the total, then requests page after page, using the count of products already seen in replies as
 * the next offset. Each new product id becomes one row, flagged by esVariante. The last reply's
 * body and status are left in ctx.requests. Rows go into ctx.trTrans and are not committed here;
 * committing is the caller's job.
 */
#include "engine/connectors/prestashop/prestashop_catalogue.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/prestashop/prestashop_relay.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"
#include "platform/text/characters.h"

namespace sorvex::engine::prestashop {

using connectors::JsonValue;

namespace {

// "S" when the product's associations hold a non-empty combinations array.
std::string esVariante(const JsonValue& producto) {
    // A product with no associations object is never a variant.
    const JsonValue* asoc = producto.find("associations");
    if (!asoc || !asoc->isObject()) return "N";
    const JsonValue* comb = asoc->find("combinations");
    // An associations object with an empty or missing combinations array also gives "N".
    return comb && comb->isArray() && !comb->items().empty() ? "S" : "N";
}

// The shop's product count from the relay; nullopt when it cannot be read (the page lines then go
// without a page count).
std::optional<size_t> conteoProductos(EngineContext& ctx, const std::string& tienda) {
    // Any exception, whether from the request or from reading the reply, becomes nullopt, so a
    // failed count only shortens the page lines and never stops the download.
    try {
        const net::HttpResponse r =
            ctx.http.get(urlRelay("conteoArticulos.php", {{"Tienda", tienda}}), {"Content-Type:application/json"});
        if (r.status != 200) return std::nullopt;
        const std::optional<JsonValue> j = JsonValue::tryParse(r.body);
        const JsonValue* productos = j && j->isObject() ? j->find("products") : nullptr;
        if (!productos || !productos->isArray()) return std::nullopt;
        // The length of the products array is the total; for example, 150 entries give 150.
        return productos->size();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool TempArtPrestaShop(EngineContext& ctx, int TiendaID) {
    db::Transaction& tr = *ctx.trTrans;
    // The id is drawn on the main transaction and kept in ctx.gProceso, so every row of this
    // download is stamped with it and code that runs later can find this run's rows.
    ctx.gProceso = static_cast<int>(GenCatId(tr));
    const std::string tienda = valorTienda(ctx.stores.prestaShop);

    const std::optional<size_t> conteo = conteoProductos(ctx, tienda);
    // Only the first page sets the divisor for the page count; later pages, even short ones, do
    // not change it.
    size_t porPagina = 0;  // the products of the first page
    // Holds the ids already stored. It drops duplicates across pages and detects a page that
    // brings nothing new.
    std::set<std::string> vistos;
    // The next offset. It counts every product in the replies, including duplicates and rejected
    // references. For example, pages of 3 over 5 products give offsets 0, 3 and then 5.
    size_t leidos = 0;
    // The loop has no condition of its own; it ends only through the returns on "[]", a failure,
    // or a page with no new id.
    for (int pagina = 1;; ++pagina) {
        net::HttpResponse r;
        try {
            r = ctx.http.get(urlRelay("datosArt.php", {{"Tienda", tienda}, {"ini", std::to_string(leidos)}}),
                             {"Content-Type:application/json"});
        } catch (const std::exception&) {
            ctx.mEventos.add("No fue posible conectarse con PrestaShop, verifique que la información capturada en el "
                             "configurador sea la correcta e intente nuevamente.");
            return false;
        }
        // The raw reply and its status are kept in ctx.requests before they are checked, so a
        // failed page leaves them there.
        ctx.requests.gRespuesta = r.body;
        ctx.requests.gRespuestaPost = r.status;
        if (r.status != 200) {
            ctx.mEventos.add("Error al solicitar el acceso: Código: " + std::to_string(r.status) + ".\r Problema: " +
                             text::citaRespuesta(r.body));
            return false;
        }
        // Only the exact text "[]" ends the loop cleanly. Because this return comes before the
        // page line, an empty catalogue logs no "Página" line.
        if (r.body == "[]") return true;
        // A reply that is not JSON throws here, and the exception leaves TempArtPrestaShop.
        const JsonValue respuesta = JsonValue::parse(r.body);
        if (pagina == 1) porPagina = respuesta.array("products").size();
        std::string lineaPagina = "Página: " + std::to_string(pagina);
        if (conteo && porPagina > 0) {
            // Ceiling division kept no lower than the current page. With a count of 150 and a
            // first page of 100, (150+99)/100 gives 2. If the relay keeps paging past that, page 3
            // shows "3 de 3".
            const size_t paginas = std::max((*conteo + porPagina - 1) / porPagina, static_cast<size_t>(pagina));
            lineaPagina += " de " + std::to_string(paginas);
        }
        ctx.mEventos.add(lineaPagina);
        bool nuevo = false;
        for (const JsonValue& producto : respuesta.array("products").items()) {
            // The counter moves on before any skip, so duplicates and over-long references still
            // advance the offset.
            ++leidos;
            std::string referencia;
            try {
                referencia = producto.trimmed("reference");
                const std::string id = producto.trimmed("id");
                // A repeated id is skipped without setting nuevo, so a page made only of repeats
                // ends the download.
                if (!vistos.insert(id).second) continue;
                // nuevo is set before the length check, so a page of new products whose references
                // are all rejected still asks for the next page.
                nuevo = true;
                // A length of 20 is accepted and 21 is rejected with a logged line; the product's
                // id stays in vistos.
                if (text::CuentaCaracteres(referencia) > 20) {
                    ctx.mEventos.add("  El SKU excede el tamaño máximo de 20 caracteres para la clave: " +
                                     text::citaRespuesta(referencia));
                    continue;
                }
                std::string titulo;
                // A missing or null meta_title leaves the name empty. The same title is written as
                // both NOMBRE_VARIANTE and ENC_VARIANTE.
                if (const JsonValue* t = producto.find("meta_title"); t && !t->isNull()) titulo = text::trim(t->asText());
                db::Query q(tr,
                            "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, "
                            "PROCESO, ES_VARIANTE, NOMBRE_VARIANTE, ID_AUXILIAR, ENC_VARIANTE, OPCION1, OPCION2) "
                            "VALUES (-1, :ID, :ID2, :SKU, :TIENDA, :PROCESO, :ES_VARIANTE, :NOMBRE, '', :ENC, '', '')");
                q.setParam("ID", id);
                q.setParam("ID2", id);
                q.setParam("SKU", referencia);
                q.setParam("TIENDA", TiendaID);
                q.setParam("PROCESO", ctx.gProceso);
                q.setParam("ES_VARIANTE", esVariante(producto));
                q.setParam("NOMBRE", titulo);
                q.setParam("ENC", titulo);
                q.execute();
            } catch (const std::exception& e) {
                ctx.mEventos.add("Error: " + text::citaRespuesta(referencia) + "-" + e.what());
            }
            // The continue statements above skip this call, so only products that were written or
            // that failed reach it.
            ctx.pump();
        }
        // A page of products already read: the relay does not page any further.
        if (!nuevo) return true;
    }
}

}  // namespace sorvex::engine::prestashop
