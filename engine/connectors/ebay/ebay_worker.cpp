/*
 * Runs the eBay article push. It first downloads the seller's listings into a temporary table and
 * then walks every article configured for the account. An article that has a listing id is
 * revised, and one without an id is created, but only when the whole seller list was read. Every
 * call goes through the member ConsumoAPIEbay, which keeps the reply body in
 * ctx.requests.gRespuesta; the reply readers parse that field, not the returned value. Each
 * article's outcome is written to both the event log and the store log, and the store log is saved
 * and the transaction committed once at the end, also after a failure.
 */
#include "engine/connectors/ebay/ebay_worker.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "engine/connectors/ebay/ebay_replies.h"
#include "engine/connectors/ebay/ebay_requests.h"
#include "engine/core/article_data.h"
#include "engine/core/engine.h"
#include "engine/core/event_log.h"
#include "engine/core/listing_links.h"
#include "engine/core/settings_checks.h"
#include "engine/core/store_log.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"

namespace sorvex::engine::ebay {

namespace {

// Suffixes added after an article's quoted name in the success lines.
constexpr const char* kCreado = " se creó correctamente.";
constexpr const char* kActualizado = " se actualizo correctamente.";

// Starts the transaction only when it is not already running, so each operation can call it first
// whatever state an earlier step left.
void activa(db::Transaction& tr) {
    if (!tr.isActive()) tr.start();
}

// A line for both logs.
void anota(EngineContext& ctx, const std::string& linea) {
    ctx.mEventos.add(linea);
    addStoreLog(ctx.gLogEvento, linea);
}

// Returns the account's picture addresses for one article. Rows whose IMAGEN is empty or null are
// left out, so an empty result means the article has no usable picture.
std::vector<std::string> imagenesArticulo(db::Transaction& tr, int articuloId, int tiendaId) {
    db::Query q(tr,
                "SELECT IMAGEN "
                "FROM ZELTAR_IMAGENES_ARTICULOS "
                "WHERE ARTICULO_ID = :ARTICULO_ID "
                "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                "AND (IMAGEN <> '' AND IMAGEN IS NOT NULL) ");
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("TIENDA_LINEA_ID", tiendaId);
    q.execute();
    std::vector<std::string> out;
    while (q.next()) out.push_back(q.field("IMAGEN").asString());
    return out;
}

}  // namespace

// Clears the stored body before the call, so if the call throws, readers of gRespuesta see an
// empty reply rather than the previous one. The body and status are then stored for the
// DocumentoEbay readers that follow.
RespuestaEbay EbayWorker::ConsumoAPIEbay(const std::string& Body, const std::string& Metodo) {
    ctx_.requests.gRespuesta.clear();
    RespuestaEbay r = sorvex::ConsumoAPIEbay(ctx_.requests.client(), Body, Metodo);
    ctx_.requests.gRespuesta = r.cuerpo;
    ctx_.requests.gRespuestaPost = r.estado;
    return r;
}

// The first request, for page 0, is read only for TotalNumberOfPages. Pages 1 through that count
// are then requested with the same `ahora`, so every page uses the same window. With zero pages no
// row is written and the result stays true.
bool EbayWorker::TempArteBay(int TiendaID) {
    bool resultado = true;
    ctx_.requests.gRespuesta.clear();
    db::Transaction& tr = *ctx_.trTrans;
    try {
        activa(tr);
        ctx_.gProceso = static_cast<int>(GenCatId(tr));
        const std::string& token = ctx_.stores.ebay.Access_token;
        const auto ahora = std::chrono::system_clock::now();
        // The first request only tells how many pages there are.
        ConsumoAPIEbay(SolicitudGetSellerList(token, 0, ahora), "GetSellerList");
        // A second id is drawn after the first request. The rows are tagged with this one, and it
        // is the value left in ctx.gProceso.
        ctx_.gProceso = static_cast<int>(GenCatId(tr));

        int paginas = 0;
        {
            DocumentoEbay doc(ctx_.requests.gRespuesta);
            const auto respuesta = GetSellerListResponse::GetGetSellerListResponse(doc);
            respuesta.PaginationResult().TotalNumberOfEntries();
            paginas = respuesta.PaginationResult().TotalNumberOfPages();
        }
        db::Query ins(tr,
                      "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, PROCESO) "
                      "VALUES (:PRODUCTO_TEMP_ID, :ID_PRINCIPAL, :ID_SECUNDARIO, :SKU, :TIENDA, :PROCESO); ");
        for (int p = 1; p <= paginas; ++p) {
            ConsumoAPIEbay(SolicitudGetSellerList(token, p, ahora), "GetSellerList");
            DocumentoEbay doc(ctx_.requests.gRespuesta);
            const auto items = GetSellerListResponse::GetGetSellerListResponse(doc).ItemArray();
            // A page without its item list is an error reply: it yields no row, and the later pages are
            // still read so their listings are revised. The list is incomplete, though: an article whose
            // listing was on that page must not be listed a second time.
            if (!items.nodo().presente()) {
                resultado = false;
                continue;
            }
            // A failed insert is logged with its reason and the next item is tried. Such a failure
            // does not set the result to false, so only an unreadable page or an exception outside
            // the loop makes the list count as incomplete.
            for (int i = 0; i < items.Count(); ++i) {
                try {
                    const auto item = items.Items(i);
                    ins.setParam("PRODUCTO_TEMP_ID", -1);
                    ins.setParam("ID_PRINCIPAL", text::trim(item.ItemID()));
                    ins.setNull("ID_SECUNDARIO");
                    ins.setParam("SKU", text::trim(item.SKU()));
                    ins.setParam("TIENDA", TiendaID);
                    ins.setParam("PROCESO", ctx_.gProceso);
                    ins.execute();
                } catch (const std::exception& e) {
                    ctx_.mEventos.add(std::string("Error en tabla temporal: ") + e.what());
                }
            }
        }
    } catch (const std::exception& e) {
        ctx_.mEventos.add(std::string("Error: ") + e.what());
        resultado = false;
    }
    return resultado;
}

// Validaciones fills the price list, store, warehouse and warehouse option. A non-blank Error is
// thrown, so it ends the push through the catch below, which still saves the log and commits.
bool EbayWorker::ArticuloseBay() {
    const EbaySettings& cfg = ctx_.stores.ebay;
    ctx_.gLogEvento.clear();
    int PrecioID = 0, IdTienda = 0, AlmacenId = 0;
    std::string OpcionAlm, Error, Error2;
    int procesados = 0, creados = 0, modificados = 0;
    db::Transaction& tr = *ctx_.trTrans;
    try {
        activa(tr);
        Validaciones(ctx_, "E", PrecioID, IdTienda, AlmacenId, OpcionAlm, Error, Error2);
        if (!text::trimView(Error).empty()) throw std::runtime_error(Error);

        // Without the whole seller list an article's listing may be missing from the snapshot, and
        // creating it again would list it twice: new listings wait for a run whose download succeeded.
        const bool listaCompleta = TempArteBay(IdTienda);

        // One entry per category row of the store; an article in several category rows is
        // processed once per row.
        std::vector<int> articulos;
        {
            db::Query q(tr,
                        "SELECT A.ZELTAR_CATEGORIA_ARTICULO_ID, A.ARTICULO_ID, A.TIENDA_LINEA_ID, A.CLAVE_CATEGORIA CATEGORIA "
                        "FROM ZELTAR_CATEGORIAS_ARTICULOS A "
                        "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
            q.setParam("TIENDA_LINEA_ID", IdTienda);
            q.execute();
            while (q.next()) articulos.push_back(static_cast<int>(q.field("ARTICULO_ID").asInt()));
        }

        const std::string token = text::trim(cfg.Access_token);
        for (const int articuloId : articulos) {
            std::string nombre, descripcion;
            {
                db::Query q(tr,
                            "SELECT NOMBRE, NOTAS_VENTAS AS NOTA "
                            "FROM ARTICULOS "
                            "WHERE ARTICULO_ID = :ARTICULO_ID ");
                q.setParam("ARTICULO_ID", articuloId);
                q.execute();
                if (q.next()) {
                    nombre = q.field("NOMBRE").asString();
                    // With AgregaNotas "NV" the description is the sales notes; otherwise it
                    // repeats the name. An article with no ARTICULOS row keeps both values empty.
                    descripcion = cfg.AgregaNotas == "NV" ? q.field("NOTA").asString() : nombre;
                }
            }
            const std::string nombreLinea = text::citaRespuesta(nombre);  // the name as a line shows it
            anota(ctx_, textoInicioCorrida(ctx_.horaEstacion()) + ": Procesando artículo " + nombreLinea);

            // The article's pictures for this account; without one nothing is sent, unless the account
            // does not synchronise pictures.
            const std::vector<std::string> imagenes = imagenesArticulo(tr, articuloId, IdTienda);
            const bool errorImagen = cfg.NoSincImg != "S" && imagenes.empty();
            if (errorImagen) anota(ctx_, "  Debe asignar al menos una imagen al artículo.");

            if (!errorImagen) {
                DatosArtEntrada entrada;
                entrada.OpcionAlm = OpcionAlm;
                entrada.Tienda = "E";
                entrada.IdTienda = IdTienda;
                entrada.AlmacenId = AlmacenId;
                entrada.PrecioID = PrecioID;
                entrada.ArticuloID = articuloId;
                entrada.RolClaveID = 0;
                entrada.TipoStock = cfg.TipoStock;
                entrada.gProceso = ctx_.gProceso;
                DatosArtResultado datos;
                DatosProcesarArt(ctx_, entrada, datos);

                DatosPublicacion pub;
                pub.articulo = nombre;
                pub.descripcion = descripcion;
                pub.clave = datos.ClaveArticulos;
                pub.idEnTienda = text::trim(datos.IDProdEnTienda);
                pub.precio = datos.PrecioArt;
                // Negative stock is replaced here, and not only in FormatoUnidades, because
                // pub.unidades is also what ProcesarArticulos records after a successful reply.
                pub.unidades = datos.UnidadesArt.isNegative() ? db::Decimal() : datos.UnidadesArt;

                // The order of the branches matters. An article with neither an id nor a key is
                // skipped first. An article that has an id but no token matches none of the
                // branches, so nothing is sent or logged, yet it still counts as processed.
                if (pub.idEnTienda.empty() && text::trimView(pub.clave).empty()) {
                    // Listings are found again by the article's key: one listed without it would be
                    // listed anew at every run.
                    anota(ctx_, "  El artículo " + nombreLinea + " no cuenta con una clave principal.");
                } else if (!pub.idEnTienda.empty() && !token.empty()) {
                    // The listing exists: revise it. Whatever the answer, it is not listed again in
                    // this run; a failed revise is tried again by the next run.
                    pub.imagenes = imagenes;
                    const RespuestaEbay r = ConsumoAPIEbay(
                        SolicitudReviseItem(pub, cfg.Access_token, cfg.NoSincDesc == "S", cfg.NoSincImg == "S"),
                        "ReviseItem");
                    // A non-empty error means the call itself failed. The line carries the HTTP
                    // status, and the blank line that follows goes to the event log only.
                    if (!r.error.empty()) {
                        const std::string texto =
                            "  Error al solicitar el acceso a eBay: " + std::string("  Código: ") +
                            std::to_string(r.estado) + "." + "\r" + " Problema: " + "  Error en el artículo " +
                            nombreLinea + "\r" + r.error + "\r";
                        anota(ctx_, texto);
                        ctx_.mEventos.add("");
                    } else if (r.estado == 200) {
                        DocumentoEbay doc(ctx_.requests.gRespuesta);
                        const auto respuesta = ReviseItemResponse::GetReviseItemResponse(doc);
                        const std::string itemId = respuesta.ItemID();
                        const std::string errorRespuesta = text::citaRespuesta(respuesta.Errors().LongMessage());
                        if (!itemId.empty()) {
                            // Passes "S" when the data step found an earlier sent record
                            // (ARTICULO_ENVIADO_ID > 0), and "N" otherwise.
                            ProcesarArticulos(ctx_, datos.ARTICULO_ENVIADO_ID > 0 ? "S" : "N", IdTienda, articuloId,
                                              itemId, pub.unidades);
                            anota(ctx_, "  El artículo " + nombreLinea + kActualizado);
                        } else if (!errorRespuesta.empty()) {
                            // The event log gets the article's name with the message; the store
                            // log gets the message alone.
                            ctx_.mEventos.add("  Error en el artículo " + nombreLinea + "\r" + errorRespuesta);
                            addStoreLog(ctx_.gLogEvento, errorRespuesta);
                        }
                        ++modificados;
                    }
                } else if (pub.idEnTienda.empty() && !listaCompleta) {
                    anota(ctx_, "  El artículo " + nombreLinea +
                                    " no se publicó: no fue posible leer las publicaciones de eBay, se intentará en la "
                                    "siguiente sincronización.");
                } else if (pub.idEnTienda.empty()) {
                    pub.imagenes = imagenes;
                    const RespuestaEbay r = ConsumoAPIEbay(SolicitudAddItem(pub, cfg.Access_token), "AddItem");
                    if (!r.error.empty()) {
                        anota(ctx_, "  Ocurrió un error al conectarse con eBay inténtelo nuevamente mas tarde: " + r.error);
                    } else {
                        std::string itemId, errorRespuesta;
                        {
                            // The same reply body is parsed twice, once through the success view
                            // for ItemID and once through the error view for the first message.
                            // Either value may be empty.
                            DocumentoEbay doc(ctx_.requests.gRespuesta);
                            itemId = RepExitosaEbay::GetAddItemResponse(doc).ItemID();
                        }
                        {
                            DocumentoEbay doc(ctx_.requests.gRespuesta);
                            errorRespuesta =
                                text::citaRespuesta(RepErrorEbay::GetAddItemResponseEr(doc).Errors().LongMessage());
                        }
                        if (!itemId.empty()) {
                            // A new listing is always recorded with "N", since it had no earlier
                            // sent record.
                            ProcesarArticulos(ctx_, "N", IdTienda, articuloId, itemId, pub.unidades);
                            anota(ctx_, "  El artículo " + nombreLinea + kCreado);
                            ++creados;
                        } else if (!errorRespuesta.empty()) {
                            ctx_.mEventos.add("  Error en el artículo " + nombreLinea + "\r" + errorRespuesta);
                            addStoreLog(ctx_.gLogEvento, errorRespuesta);
                        }
                    }
                }
            }
            // Counts every article row, including those skipped for missing pictures or key. The
            // total is zero only when the store has no configured articles.
            ++procesados;
            // Lets the window process its events after each article.
            ctx_.pump();
        }

        if (procesados == 0) {
            anota(ctx_, "No se encontraron artículos con cambios en el periodo indicado.");
        } else {
            anota(ctx_, "artículos procesados " + std::to_string(procesados) + ".");
            anota(ctx_, "Se crearon " + std::to_string(creados) + " artículos");
            anota(ctx_, "Se modificaron " + std::to_string(modificados) + " artículos .");
        }
        // Saves the store log once, under kind "A", then commits everything the push wrote,
        // including the temporary seller-list rows.
        GuardaLog(ctx_, ctx_.gLogEvento, ctx_.gProcesoLog, IdTienda, "A");
        if (tr.isActive()) tr.commit();
        return true;
    } catch (const std::exception& e) {
        anota(ctx_, std::string("Error al sincronizar artículos: ") + e.what());
        try {
            GuardaLog(ctx_, ctx_.gLogEvento, ctx_.gProcesoLog, IdTienda, "A");
            if (tr.isActive()) tr.commit();
        } catch (const std::exception& e2) {
            ctx_.mEventos.add(std::string("Error al sincronizar artículos: ") + e2.what());
            try {
                if (tr.isActive()) tr.rollback();
            } catch (const std::exception&) {
            }
        }
        return false;
    }
}

// Reads the first error's message from the GetTokenStatus reply. An empty message returns the
// stored token as it stands, untrimmed; otherwise the message is left in Error and the empty text
// is returned.
std::string EbayWorker::ValidaTokenEbay(std::string& Error) {
    Error.clear();
    try {
        ConsumoAPIEbay(SolicitudGetTokenStatus(ctx_.stores.ebay.Access_token), "GetTokenStatus");
        DocumentoEbay doc(ctx_.requests.gRespuesta);
        Error = text::citaRespuesta(GetTokenStatusResponse::GetGetTokenStatusResponse(doc).Errors().LongMessage());
        return Error.empty() ? ctx_.stores.ebay.Access_token : std::string();
    } catch (const std::exception& e) {
        ctx_.avisar(std::string("Error: ") + e.what());
        return {};
    }
}

}  // namespace sorvex::engine::ebay
