/*
 * Pushes every article linked to the Linio account to Seller Center as a product. ArticulosLinio
 * runs the account check and lists the article ids from the category table. For each article it
 * gathers price, units and key through DatosProcesarArt. It chooses ProductUpdate when the link
 * row already holds a store SKU, and ProductCreate otherwise. The XML body goes to a signed
 * address, and errorRespuesta decides whether the reply accepted the action. Only then does
 * ProcesarArticulos record the link. All work runs in ctx.trTrans, which is committed at the end
 * or after a failure.
 */
#include "engine/connectors/linio/linio_articles.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/number_text.h"
#include "engine/connectors/linio/linio_api.h"
#include "engine/core/engine.h"
#include "engine/core/event_log.h"
#include "engine/core/listing_links.h"
#include "engine/core/store_log.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/ebay_api.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::linio {

using connectors::JsonError;
using connectors::JsonValue;
using db::Decimal;

namespace {

const char* const kDeclaracion = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A line for the event log and the store log.
void anota(EngineContext& ctx, const std::string& linea) {
    // Lines written through anota reach both the event log and the store log that GuardaLog saves;
    // lines added straight to mEventos reach only the event log.
    ctx.mEventos.add(linea);
    addStoreLog(ctx.gLogEvento, linea);
}

// Only the value is escaped; every call here passes a literal tag name.
std::string elemento(const char* nombre, const std::string& valor) {
    return std::string("<") + nombre + ">" + EscapaXml(valor) + "</" + nombre + ">";
}

// Rounds half up to two decimals, so 12.345 becomes "12.35".
std::string precioTexto(const Decimal& precio) { return precio.roundHalfUp(2).toString(); }

// A negative amount becomes Decimal(), so a negative stock is neither sent nor recorded as
// negative.
Decimal sinNegativos(const Decimal& d) { return d.isNegative() ? Decimal() : d; }

// The shortest text of a count: "7.9", "7".
std::string unidadesTexto(const Decimal& unidades) { return connectors::textoDecimal(sinNegativos(unidades)); }

// The assembled document passes through LimpiarCadena before it is sent.
std::string una(std::string xml) {
    LimpiarCadena(xml);
    return xml;
}

// Only a non-empty IMAGEN row for this article and this store counts; FIRST 1 makes the result
// just whether one exists.
bool tieneImagen(db::Transaction& tr, int articuloId, int tiendaId) {
    db::Query q(tr, "SELECT FIRST 1 IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID "
                    "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND (IMAGEN <> '' AND IMAGEN IS NOT NULL)");
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("TIENDA_LINEA_ID", tiendaId);
    q.execute();
    return q.next();
}

// The store SKU of the link row the gatherer found ("" when none).
std::string skuEnTienda(db::Transaction& tr, int articuloEnviadoId) {
    // A zero or negative id means the gatherer found no link row, and no query runs.
    if (articuloEnviadoId <= 0) return {};
    db::Query q(tr, "SELECT ID_TIENDA FROM ZELTAR_ARTICULOS_ENVIADOS WHERE ARTICULO_ENVIADO_ID = :ID");
    q.setParam("ID", articuloEnviadoId);
    q.execute();
    // The SKU is trimmed, so a blank value counts as empty and the article is created instead of
    // updated.
    return q.next() ? text::trim(q.field(0).asString()) : std::string();
}

// "" when Seller Center accepted `accion`; otherwise the error text.
std::string errorRespuesta(const std::string& cuerpo, const std::string& accion) {
    // Text that is not JSON, and a JsonError from a missing Head, both fall through to the "Error
    // 1001" line with the quoted body.
    const std::optional<JsonValue> j = JsonValue::tryParse(cuerpo);
    try {
        if (j && j->isObject()) {
            // Acceptance needs the echoed RequestAction to equal the action sent; a success reply
            // for another action is not treated as accepted.
            if (const JsonValue* ok = j->find("SuccessResponse"); ok && ok->isObject())
                if (ok->object("Head").text("RequestAction") == accion) return {};
            if (const JsonValue* er = j->find("ErrorResponse"); er && er->isObject())
                return text::citaRespuesta(er->object("Head").text("ErrorMessage"));
        }
    } catch (const JsonError&) {
    }
    return "  Error 1001 - " + text::citaRespuesta(cuerpo);
}

}  // namespace

std::string XmlCreaProducto(const std::string& sellerSku, const std::string& nombre, const Decimal& precio,
                            const Decimal& unidades) {
    // Besides the article's SKU, name, price and units, the creation sends the fixed values
    // written here, and ProductId repeats the SellerSku. Quantity is truncated to whole units, so
    // 7.9 units are sent as 7.
    return una(std::string(kDeclaracion) + "<Request><Product>" + elemento("SellerSku", sellerSku) + "<ParentSku></ParentSku>" +
               elemento("Status", "active") + elemento("Name", nombre) + elemento("Variation", "active") +
               elemento("PrimaryCategory", "18458") + elemento("Categories", "18460") +
               elemento("Description", "Description") + elemento("Brand", "Nautica") +
               elemento("Price", precioTexto(precio)) + elemento("ShipmentType", "dropshipping") +
               elemento("ProductId", sellerSku) + "<ProductData>" + elemento("PackageWeight", "1.0") +
               elemento("PackageWidth", "1.0") + elemento("PackageLength", "1.0") + elemento("PackageHeight", "1.0") +
               elemento("ConditionType", "Nuevo") + elemento("ProductionCountry", "Mexico") + "</ProductData>" +
               elemento("Quantity", std::to_string(sinNegativos(unidades).toInt(db::Rounding::Truncate))) +
               "</Product></Request>");
}

std::string XmlEditaProducto(const std::string& sellerSku, const std::string& nombre, const Decimal& precio,
                             const Decimal& unidades) {
    // An update sends only name, description, quantity and price for the SKU. Its quantity uses
    // the shortest decimal text, so 7.9 units go as "7.9" where creation would send 7.
    return una(std::string(kDeclaracion) + "<Request><Product>" + elemento("SellerSku", sellerSku) +
               elemento("Name", nombre) + elemento("Description", "Description") +
               elemento("Quantity", unidadesTexto(unidades)) + elemento("Price", precioTexto(precio)) +
               "</Product></Request>");
}

ResultadoPushLinio ArticulosLinio(EngineContext& ctx) {
    ResultadoPushLinio r;
    const LinioSettings& cfg = ctx.stores.linio;
    db::Transaction& tr = *ctx.trTrans;
    // The store log saved by this push holds its own lines only (eBay's push runs just before).
    ctx.gLogEvento.clear();
    try {
        // The transaction is started only when it is not already active.
        if (!tr.isActive()) tr.start();
        const ResultadoValidacionLinio v = ValidacionesLinio(ctx);
        if (!v.leido) return r;  // a missing setting ("S") does not end the push

        // The ids are collected and this cursor closed before any per-article query or request
        // runs on the same transaction.
        std::vector<int> articulos;
        {
            db::Query q(tr, "SELECT ARTICULO_ID FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
            q.setParam("TIENDA_LINEA_ID", v.IdLinio);
            q.execute();
            while (q.next()) articulos.push_back(static_cast<int>(q.field(0).asInt()));
        }
        for (const int articuloId : articulos) {
            std::string nombre;
            {
                db::Query q(tr, "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
                q.setParam("ARTICULO_ID", articuloId);
                q.execute();
                if (q.next()) nombre = q.field(0).asString();
            }
            const std::string nombreLinea = text::citaRespuesta(nombre);  // the name as a line shows it
            ctx.mEventos.add(textoInicioCorrida(ctx.horaEstacion()) + ": Procesando artículo " + nombreLinea);

            // With NoSincImg "S" the picture check is skipped. Otherwise an article with no
            // picture for this store is reported and still counted as processed, with no request
            // sent.
            if (cfg.NoSincImg != "S" && !tieneImagen(tr, articuloId, v.IdLinio)) {
                anota(ctx, "  Debe asignar al menos una imagen al artículo.");
            } else {
                // DatosProcesarArt fills datos for store "L" and key role 0; the loop then reads
                // PrecioArt, UnidadesArt, ClaveArticulos and ARTICULO_ENVIADO_ID.
                DatosArtEntrada entrada;
                entrada.OpcionAlm = v.OpcionAlm;
                entrada.Tienda = "L";
                entrada.IdTienda = v.IdLinio;
                entrada.AlmacenId = v.AlmacenId;
                entrada.PrecioID = v.PrecioID;
                entrada.ArticuloID = articuloId;
                entrada.RolClaveID = 0;
                entrada.TipoStock = cfg.TipoStock;
                entrada.gProceso = ctx.gProceso;
                DatosArtResultado datos;
                DatosProcesarArt(ctx, entrada, datos);

                const std::string sku = skuEnTienda(tr, datos.ARTICULO_ENVIADO_ID);
                // An article whose link row holds a SKU is updated under that SKU; any other is
                // created under its key.
                const bool actualiza = !sku.empty();
                if (!actualiza && text::trimView(datos.ClaveArticulos).empty()) {
                    // A product is found again by the article's key: one created without it would be
                    // created anew at every run.
                    anota(ctx, "  El artículo " + nombreLinea + " no cuenta con una clave principal.");
                } else {
                    const std::string accion = actualiza ? "ProductUpdate" : "ProductCreate";
                    const std::string sellerSku = actualiza ? sku : datos.ClaveArticulos;
                    const std::string cuerpo =
                        actualiza ? XmlEditaProducto(sellerSku, nombre, datos.PrecioArt, datos.UnidadesArt)
                                  : XmlCreaProducto(sellerSku, nombre, datos.PrecioArt, datos.UnidadesArt);
                    // The address carries no parameters of the action's own, only a fresh
                    // timestamp per article; the product XML travels in the body.
                    const net::HttpResponse resp = ctx.http.post(urlLinio(cfg, accion, {}, timestampLinio()), cuerpo,
                                                                 {"Content-Type:application/xml; charset=UTF-8"});
                    const Decimal enviadas = sinNegativos(datos.UnidadesArt);
                    // A non-200 status raises neither counter and leaves the link as it was.
                    if (resp.status != 200) {
                        ctx.mEventos.add("Error al solicitar el acceso a Linio.");
                    } else if (const std::string error = errorRespuesta(resp.body, accion); !error.empty()) {
                        ctx.mEventos.add("  Error al solicitar el acceso a Linio: " + std::string("  Código: ") +
                                         std::to_string(resp.status) + "." + "\r" +
                                         " Problema: " + "  Error en el artículo " + nombreLinea + "\r" + error + "\r");
                    } else if (actualiza) {
                        // "S" marks an update and "N" a creation; both record the SKU sent and the
                        // units clamped at zero.
                        ProcesarArticulos(ctx, "S", v.IdLinio, articuloId, sellerSku, enviadas);
                        ctx.mEventos.add("  El artículo " + nombreLinea + " se actualizo correctamente.");
                        ++r.modificados;
                    } else {
                        ProcesarArticulos(ctx, "N", v.IdLinio, articuloId, sellerSku, enviadas);
                        anota(ctx, "  El artículo " + nombreLinea + " se creó correctamente.");
                        ++r.creados;
                    }
                }
            }
            // Counted for every listed article, including those stopped by a missing picture or
            // key or refused by the store.
            ++r.procesados;
            ctx.pump();
        }

        // Linio is the last store of an article run: the run's snapshot goes.
        {
            // Deletes this process's snapshot rows whatever each article's outcome.
            db::Query q(tr, "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO");
            q.setParam("PROCESO", ctx.gProceso);
            q.execute();
        }
        // With no listed article at all, only the "no changes" line is written.
        if (r.procesados >= 1) {
            ctx.mEventos.add("artículos procesados " + std::to_string(r.procesados) + ".");
            ctx.mEventos.add("Se crearon " + std::to_string(r.creados) + " artículos");
            ctx.mEventos.add("Se modificaron " + std::to_string(r.modificados) + " artículos .");
        } else {
            ctx.mEventos.add("No se encontraron artículos con cambios en el periodo indicado.");
        }
        // The store log is saved inside the same transaction, just before its commit.
        GuardaLog(ctx, ctx.gLogEvento, ctx.gProcesoLog, v.IdLinio, "A");
        if (tr.isActive()) tr.commit();
        r.ok = true;
    } catch (const std::exception& e) {
        ctx.mEventos.add(std::string("Error al sincronizar artículos: ") + e.what());
        // What the store accepted before the failure is recorded; the failed article's link is as it was.
        try {
            // A failing commit here is swallowed; r.ok stays false, so the caller sees the push as
            // unfinished.
            if (tr.isActive()) tr.commit();
        } catch (const std::exception&) {
        }
    }
    return r;
}

}  // namespace sorvex::engine::linio
