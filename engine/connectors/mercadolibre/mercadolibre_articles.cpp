/*
 * Pushes changed articles from the local database to Mercado Libre for one account.
 * ArticulosMercadoLibre updates or creates items. CatalogosMercadoLibre updates catalogue or
 * duplicate listings. Both entry points check the account, then build a push object whose run
 * reads the rows changed since the cut-off, gathers each article's data through
 * DatosProcesarArtV2, sends a PUT or POST and writes progress and error lines to ctx.mEventos.
 * BaseML holds the shared state (context, account settings, the validation loaded at the start of
 * each attempt, result counters) and reruns a whole attempt after a connection time-out. The
 * article push also keeps a stock queue and a store log, and takes its per-account wording and
 * behaviour from kCuentas.
 */
#include "engine/connectors/mercadolibre/mercadolibre_articles.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/connectors/common/stock_queue.h"
#include "engine/connectors/mercadolibre/mercadolibre_account.h"
#include "engine/connectors/mercadolibre/mercadolibre_listing.h"
#include "engine/core/article_data.h"
#include "engine/core/article_identity.h"
#include "engine/core/engine.h"
#include "engine/core/event_log.h"
#include "engine/core/listing_links.h"
#include "engine/core/store_log.h"
#include "engine/core/store_workers.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/plain_id.h"

namespace sorvex::engine::mercadolibre {

namespace {

// Separates the lines inside the multi-line error blocks that go to the event and store logs.
constexpr char CR = '\r';
// Zero with scale zero, used to clamp negative unit counts and to test for stock above zero.
const db::Decimal kCero(0, 0);

// What the article push of one account does or says otherwise (the creation step included).
struct CuentaArticulosML {
    bool categoriaAntes;        // the category check runs before the gatherer (else only before a creation)
    bool topeUnidades;          // category "MLM73759" publishes one unit at most
    bool tituloSinVentas;       // a listing without sales gets its own title back
    std::string_view sinEnvioAntes, sinEnvioDespues;  // the line for an empty send type (none when empty)
    // When set, a 429 answer to an item update adds a "no se actualizó. - 429" line; otherwise the
    // article is skipped silently.
    bool linea429;
    bool idYJson;               // " ID: " and " JSon: " in the item-update failure block
    // When set, a creation may go ahead with no images; otherwise an empty image list stops it.
    bool creaSinImagenes;
    // Event line added once an article fails the category or image check in articuloUno.
    std::string_view verifique;
    std::string_view eventoActualiza;   // event-log head of a refused item update
    std::string_view bitacoraActualiza; // store-log head of a refused item update
    // Head of the "processed N." line written at the end of a run with at least one row.
    std::string_view procesados;
    std::string_view falloCorrida;      // event-log head of a failed run
    // Text placed between " Problema: " and the quoted name when a creation is refused.
    std::string_view cabezaCreacion;
    // Event-log head of a refused creation; its store-log head is fixed in crea.
    std::string_view eventoCreacion;
    // These three texts are copied into the rejection texts that MapeaRechazoML uses for item
    // updates.
    std::string_view invalidosCabeza, invalidosCategoria, validacionCategoria;
    // Copied into the update rejection texts as is; its effect lies inside MapeaRechazoML.
    bool reintentoNoJsonConserva;
};

// Shared by account 1 (validacionCategoria) and by both category texts of account 3.
constexpr std::string_view kCategoriaAcento = "  Categoría, tipo de propiedad alfanumérica valor enviado: ";

// One row per account, indexed by account number minus one, with values in the field order of
// CuentaArticulosML. Account 1's empty sinEnvioAntes means it writes no line for an unknown send
// type.
const CuentaArticulosML kCuentas[3] = {
    {true, true, false, "", "", true, true, false, "  Verifique información faltante.",
     "--Error al solicitar el acceso a Mercado Libre: ",
     "Error al solicitar el acceso a Mercado Libre en actualización: ", "Artículos procesados ",
     "M-Error al sincronizar artículos: ", "Error al crear el artículo ",
     "**Error al solicitar el acceso a Mercado Libre: ", "Uno o mas campos enviados no son válidos.",
     "  Categoría, tipo de propiedad alfanumárica valor enviado: ", kCategoriaAcento, true},
    {false, false, false, "  Opción de envío no válida para el artículo ", " no fue enviado.", true, true, true,
     " Verifique información faltante.", "--Error al solicitar el acceso a Mercado Libre: ",
     "Error al solicitar el acceso a Mercado Libre: ", "Artículos procesados ", "Error al sincronizar artículos: ",
     "  Error en el artículo ", "***--Error al solicitar el acceso a Mercado Libre: ",
     "Uno o mas campos enviados no son válidos.", "  Categorìa, tipo de propiedad alfanumérica valor enviado: ",
     "  Categorìa, tipo de propiedad alfanumérica valor enviado: ", false},
    {true, false, true, "  Opción de envío no válida, el artículo ", " no fue enviado.", false, false, true,
     "  Verifique información faltante.", "///Error al solicitar el acceso a Mercado Libre: ",
     "  Error al solicitar el acceso a Mercado Libre: ", "artículos procesados ", "Error al sincronizar artículos: ",
     "  Error en el artículo ", "--*-Error al solicitar el acceso a Mercado Libre: ",
     "Uno o mas campos enviados no son válidos.", kCategoriaAcento, kCategoriaAcento, false},
};

// Only this substring in an exception message makes conReintentos start another attempt; any other
// message ends the run as a failure.
bool esTiempoAgotado(const std::string& mensaje) { return mensaje.find("Connection timeout") != std::string::npos; }

// Starts the context's transaction only when none is running, so it can be called at the start of
// a run and again in a failure handler.
void activa(EngineContext& ctx) {
    if (!ctx.trTrans->isActive()) ctx.trTrans->start();
}

// Pads to two digits: 7 gives "07", 12 gives "12". Larger numbers pass unchanged, so the year is
// reduced modulo 100 before it gets here.
std::string dos(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "dd/mm/yy hh:nn:ss: Procesando artículo " + name, with the workstation's clock.
std::string lineaProgreso(EngineContext& ctx, const std::string& nombre) {
    // Built from the workstation's clock, not the server's: hour 9, minute 7, second 2 print as
    // "09:07:02".
    const db::Timestamp t = ctx.horaEstacion();
    return dos(t.day) + "/" + dos(t.month) + "/" + dos(t.year % 100) + " " + dos(t.hour) + ":" + dos(t.minute) + ":" +
           dos(t.second) + ": Procesando artículo " + nombre;
}

// Negative stock is sent as zero units. Any value of zero or more passes through unchanged.
db::Decimal noNegativo(const db::Decimal& u) { return u.isNegative() ? kCero : u; }

// What the article push and the catalogue push read the same way for one listing row.
class BaseML {
protected:
    // s_ binds to the settings that cuentaML returns, dereferenced at once. Both entry points
    // below reject an account for which cuentaML returns nothing before constructing a push.
    BaseML(EngineContext& ctx, int cuenta)
        : ctx_(ctx), cuenta_(cuenta), s_(*cuentaML(ctx, cuenta)), tienda_(storeCode(StoreKind::MercadoLibre, cuenta)) {}

    // Every query and write of a run goes through this one transaction of the context.
    db::Transaction& tr() { return *ctx_.trTrans; }
    const std::string& token() const { return s_.Access_token; }
    // Each statement run here is counted in r_.sentencias. That count starts again at zero with
    // every attempt.
    void ejecuta(db::Query& q) {
        q.execute();
        ++r_.sentencias;
    }

    // Gives an empty name when the article row is missing.
    std::string nombreArticulo(int articulo) {
        db::Query q(tr(), "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
        q.setParam("ARTICULO_ID", articulo);
        ejecuta(q);
        return q.next() ? q.field("NOMBRE").asString() : std::string();
    }

    // The article's own price list for this key and account, else the account's.
    int listaPrecios(int articulo, const std::string& clave) {
        db::Query q(tr(),
                    "SELECT PRECIO_EMPRESA_ID FROM ZELTAR_ARTICULOS_CLAVES_DET "
                    "WHERE ARTICULO_ID = :ARTICULO_ID AND CLAVE_ARTICULO = :CLAVE_ARTICULO AND TIENDA_ID = :TIENDA_ID");
        q.setParam("ARTICULO_ID", articulo);
        q.setParam("CLAVE_ARTICULO", clave);
        q.setParam("TIENDA_ID", v_.IdMercadoLibre);
        ejecuta(q);
        const int64_t lista = q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
        return lista >= 1 ? static_cast<int>(lista) : v_.PrecioID;
    }

    // The gatherer's common input comes from the validation v_ and the settings s_. Callers then
    // add the key and category, or the catalogue flag and id, before calling DatosProcesarArtV2.
    DatosArticuloEntrada entrada(int articulo, int lista) const {
        DatosArticuloEntrada e;
        e.OpcionAlm = v_.OpcionAlm;
        e.Tienda = tienda_;
        e.IdTienda = v_.IdMercadoLibre;
        e.AlmacenId = v_.AlmacenId;
        e.PrecioID = lista;
        e.ArticuloID = articulo;
        e.RolclaveID = s_.RolClaveID;
        e.TipoStock = s_.TipoStock;
        e.gProceso = ctx_.gProceso;
        e.cuenta = opcionesCuentaArticulos(ctx_.stores, tienda_);
        return e;
    }

    // Runs the push, again while it fails with "Connection timeout" (kIntentosArticulos starts in all);
    // any other failure, or a time-out at the bound, goes to `falla`.
    template <class Corre, class Falla>
    ResultadoPushML conReintentos(Corre corre, Falla falla) {
        for (int intento = 1; intento <= kIntentosArticulos; ++intento) {
            r_ = ResultadoPushML{};
            r_.intentos = intento;
            try {
                corre();
                return r_;
            } catch (const CorridaCancelada&) {
                throw;
            } catch (const std::exception& e) {
                if (esTiempoAgotado(e.what()) && intento < kIntentosArticulos) continue;
                falla(e.what());
                return r_;
            }
        }
        return r_;
    }

    // Written when DatosProcesarArtV2 reports that the article lacks the data needed to send it.
    void lineaNoDatos(const std::string& nombre) {
        ctx_.mEventos.add("  El artículo " + nombre +
                          " no cuenta con los datos requeridos para su envió, verifique su información.");
    }

    // The remaining fields are state shared by one push across all its attempts and articles.
    EngineContext& ctx_;
    int cuenta_;
    // Refers to the account's settings held by the context, not a copy.
    MercadoLibreSettings& s_;
    std::string tienda_;
    // Reloaded at the start of each attempt by ValidacionesMercadoLibre; it supplies the store id,
    // warehouse and default price list.
    ValidacionML v_;
    // Counters for the current attempt: statements, rows processed, items created and items
    // modified.
    ResultadoPushML r_;
};

// ---- The article push -----------------------------------------------------------------------------

class PushArticulosML : BaseML {
public:
    // c_ selects the account's row of kCuentas. Update rejections use that row's texts. Creation
    // rejections use fixed texts with no resend (reintenta false) and images allowed.
    PushArticulosML(EngineContext& ctx, int cuenta) : BaseML(ctx, cuenta), c_(kCuentas[cuenta - 1]) {
        rechazo_.invalidosCabeza = std::string(c_.invalidosCabeza);
        rechazo_.invalidosCategoria = std::string(c_.invalidosCategoria);
        rechazo_.validacionCategoria = std::string(c_.validacionCategoria);
        rechazo_.reintentoNoJsonConserva = c_.reintentoNoJsonConserva;
        creacion_.invalidosCabeza = "Uno o mas campos enviados no son válidos. ";
        creacion_.reintenta = false;
        creacion_.imagenes = true;
        creacion_.cerrado = false;
    }

    // A time-out starts the run again, as it stands: nothing committed or rolled back.
    ResultadoPushML run(const db::Timestamp& corte) {
        // Each attempt runs corre in full; falla runs once, after the last attempt fails.
        return conReintentos([&] { corre(corte); }, [&](const std::string& m) { falla(m); });
    }

private:
    // Order matters here: the store log is cleared, the transaction is started and the validation
    // is loaded before anything else. With a blank token the attempt ends with zero counts, and
    // neither the store log nor the queue is saved.
    void corre(const db::Timestamp& corte) {
        ctx_.gLogEvento.clear();
        activa(ctx_);
        v_ = ValidacionesMercadoLibre(ctx_, cuenta_);
        if (text::trimView(token()).empty()) return;

        // The queue of pending stock changes for this store is recovered before any article is
        // read, so anota and enviado below work on it.
        cola_.recupera(v_.IdMercadoLibre);
        // All changed rows are read into memory first. The per-article work that follows runs many
        // more queries on the same transaction.
        std::vector<std::pair<int, std::string>> filas;
        {
            db::Query q(tr(),
                        "SELECT ARTICULO_ID, CLAVE_ARTICULO "
                        "FROM ZELTAR_ARTICULOS_MODIFICADOS_ML(:TIENDA_ID, :FECHA_HORA) "
                        "GROUP BY ARTICULO_ID, CLAVE_ARTICULO ");
            q.setParam("TIENDA_ID", v_.IdMercadoLibre);
            q.setParam("FECHA_HORA", corte);
            ejecuta(q);
            while (q.next())
                filas.emplace_back(static_cast<int>(q.field("ARTICULO_ID").asInt()),
                                   q.field("CLAVE_ARTICULO").isNull() ? std::string()
                                                                      : q.field("CLAVE_ARTICULO").asString());
        }
        // Every row counts as processed whether it was sent, skipped or refused. ctx_.pump() runs
        // between articles.
        for (const auto& [articulo, clave] : filas) {
            articuloUno(articulo, clave);
            ++r_.procesados;
            ctx_.pump();
        }
        // The three summary lines go through registraML only when at least one row was processed.
        // With none, a single line goes to the event and store logs.
        if (r_.procesados > 0) {
            registraML(ctx_, std::string(c_.procesados) + std::to_string(r_.procesados) + ".");
            registraML(ctx_, "Se crearon " + std::to_string(r_.creados) + " artículos");
            registraML(ctx_, "Se modificaron " + std::to_string(r_.modificados) + " artículos .");
        } else {
            ctx_.mEventos.add("No se encontraron artículos modificados en el período seleccionado.");
            addStoreLog(ctx_.gLogEvento, "No se encontraron artículos modificados en el período seleccionado. ");
        }
        // Last steps of a successful attempt: the store log is saved with kind "A" for this store,
        // then the queue is confirmed on the transaction.
        GuardaLog(ctx_, ctx_.gLogEvento, ctx_.gProcesoLog, v_.IdMercadoLibre, "A");
        cola_.confirma(tr());
    }

    // A failed run keeps what Mercado Libre already accepted: the store log is stored and the
    // transaction committed, for every account.
    void falla(const std::string& mensaje) {
        // The event line uses the account's head; the store-log line always uses the same fixed
        // head.
        ctx_.mEventos.add(std::string(c_.falloCorrida) + mensaje);
        addStoreLog(ctx_.gLogEvento, "Error al sincronizar artículos: " + mensaje);
        // The transaction may have ended with the failure, so it is started again before the log
        // and queue are saved.
        try {
            activa(ctx_);
            GuardaLog(ctx_, ctx_.gLogEvento, ctx_.gProcesoLog, v_.IdMercadoLibre, "A");
            cola_.confirma(tr());
        } catch (const std::exception& e) {
            ctx_.mEventos.add(std::string(c_.falloCorrida) + e.what());
            try {
                if (tr().isActive()) tr().rollback();
            } catch (const std::exception&) {
                // The connection is gone: nothing of the run stays, and the next store's run starts
                // its own transaction.
            }
        }
    }

    // The article's category key for this store, trimmed; empty when there is no row or the value
    // is null.
    std::string categoria(int articulo) {
        db::Query q(tr(),
                    "SELECT CLAVE_CATEGORIA FROM ZELTAR_CATEGORIAS_ARTICULOS "
                    "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
        q.setParam("ARTICULO_ID", articulo);
        q.setParam("TIENDA_LINEA_ID", v_.IdMercadoLibre);
        ejecuta(q);
        return q.next() && !q.field(0).isNull() ? text::trim(q.field(0).asString()) : std::string();
    }

    // Only rows with a non-empty, non-null image are returned, in query order.
    std::vector<std::string> imagenes(int articulo) {
        db::Query q(tr(),
                    "SELECT IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS "
                    "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                    "AND (IMAGEN <> '' AND IMAGEN IS NOT NULL) ");
        q.setParam("ARTICULO_ID", articulo);
        q.setParam("TIENDA_LINEA_ID", v_.IdMercadoLibre);
        ejecuta(q);
        std::vector<std::string> out;
        while (q.next()) out.push_back(q.field("IMAGEN").asString());
        return out;
    }

    // Each URL becomes an object with a "source" field, and the objects become one JSON array: two
    // URLs give an array of two objects.
    std::string fotos(const std::vector<std::string>& urls) {
        std::vector<std::string> objetos;
        for (const std::string& u : urls) objetos.push_back(CuerpoML().texto("source", u).str());
        return CuerpoML::arreglo(objetos);
    }

    // One changed row: name and price list, checks, gathering, then an update or a creation.
    // Progress lines go through registraML, while the verify, key and variant lines go to
    // mEventos.
    void articuloUno(int articulo, const std::string& clave) {
        const std::string nombre = nombreArticulo(articulo);
        const std::string nombreLinea = text::citaRespuesta(nombre);  // the name as a line shows it
        const int lista = listaPrecios(articulo, clave);
        std::string sku;
        {
            // The row's key is used as SKU only when the article has at least one key row for this
            // store. Otherwise sku stays empty and crea looks up the key by role.
            db::Query q(tr(),
                        "SELECT COUNT(*) CONTE_MULTI FROM ZELTAR_ARTICULOS_CLAVES_DET "
                        "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_ID = :TIENDA_ID");
            q.setParam("ARTICULO_ID", articulo);
            q.setParam("TIENDA_ID", v_.IdMercadoLibre);
            ejecuta(q);
            if (q.next() && q.field(0).asInt() > 0) sku = clave;
        }
        registraML(ctx_, lineaProgreso(ctx_, nombreLinea));

        const std::string clavecategoria = categoria(articulo);
        std::string error;
        // Accounts with categoriaAntes stop here on a missing category; the others check the
        // category only in crea.
        if (c_.categoriaAntes && clavecategoria.empty()) {
            error = "  El artículo no tiene una categoría asignada.";
            registraML(ctx_, error);
        }
        // The image count is checked only when image sync is on. Both checks can fail, and each
        // writes its own line.
        if (s_.NoSincImg != "S") {
            db::Query q(tr(),
                        "SELECT COUNT(*) NUM_IMAGENES FROM ZELTAR_IMAGENES_ARTICULOS "
                        "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                        "AND (IMAGEN <> '' AND IMAGEN IS NOT NULL) ");
            q.setParam("ARTICULO_ID", articulo);
            q.setParam("TIENDA_LINEA_ID", v_.IdMercadoLibre);
            ejecuta(q);
            if (!q.next() || q.field(0).asInt() == 0) {
                error = "  Debe asignar al menos una imagen al artículo.";
                registraML(ctx_, error);
            }
        }
        // A failed check skips the article before it is noted in the stock queue and before the
        // gatherer runs.
        if (!error.empty()) {
            ctx_.mEventos.add(std::string(c_.verifique));
            return;
        }

        // The article is noted in the queue before gathering; aceptado later marks it sent once
        // Mercado Libre accepts it.
        cola_.anota(tr(), articulo, v_.IdMercadoLibre);
        DatosArticuloEntrada e = entrada(articulo, lista);
        e.ClaveArticulos = sku;
        e.CategoriaArt = clavecategoria;
        DatosArticuloResultado d;
        const bool datos = DatosProcesarArtV2(ctx_, e, d);
        // The gatherer reports its own statements, added here to the attempt's total.
        r_.sentencias += d.Sentencias;
        if (!datos) {
            lineaNoDatos(nombreLinea);
            return;
        }
        ctx_.mEventos.add(" Clave: " + text::citaRespuesta(d.ClaveArticulos));
        // Only for accounts with topeUnidades: a unit count above one in category "MLM73759" is
        // lowered to one, so 5 becomes 1 and 0.5 stays.
        if (c_.topeUnidades && d.CategoriaArt == "MLM73759" && d.UnidadesArt > db::Decimal(1, 0))
            d.UnidadesArt = db::Decimal(1, 0);

        // Variants are neither updated nor created, only reported. A creation also needs
        // CrearArtEnTienda set to "S".
        const bool variante = d.gEsVariante == "S";
        if (d.TipoEnvio == "Update" && !variante)
            actualiza(articulo, nombreLinea, d);
        else if (d.TipoEnvio == "Create" && !variante && s_.CrearArtEnTienda == "S")
            crea(articulo, nombre, sku, d);
        if (variante) ctx_.mEventos.add(" El artículo " + nombreLinea + " es de tipo variante.");
        // A send type other than Update or Create gets a line only where the account has a text
        // for it.
        if (d.TipoEnvio != "Update" && d.TipoEnvio != "Create" && !c_.sinEnvioAntes.empty())
            ctx_.mEventos.add(std::string(c_.sinEnvioAntes) + nombreLinea + std::string(c_.sinEnvioDespues));
    }

    // Accepted: the link, the line, the count, and the article's queued stock changes for this account.
    // `nombre` comes quoted for a line.
    void aceptado(int articulo, const std::string& nombre, const std::string& cuerpo, const db::Decimal& unidades,
                  bool creado) {
        // The listing id is read from the answer body. ProcesarArticulos gets "N" for a new
        // listing and "S" for an update. The two writes are counted by hand because they do not go
        // through ejecuta.
        const std::string id = idRespuestaML(cuerpo);
        ProcesarArticulos(tr(), creado ? "N" : "S", v_.IdMercadoLibre, articulo, id, unidades);
        ++r_.sentencias;
        cola_.enviado(articulo, v_.IdMercadoLibre);
        ++r_.sentencias;
        if (creado) {
            registraML(ctx_, "  El artículo " + nombre + " se creó correctamente.");
            ++r_.creados;
        } else {
            registraML(ctx_, "  El artículo " + nombre + " se actualizo correctamente.");
            ++r_.modificados;
        }
    }

    // `nombre` comes quoted for a line.
    void actualiza(int articulo, const std::string& nombre, const DatosArticuloResultado& d) {
        // The listing id from the gatherer is trimmed before it is used in the location lookup and
        // the URL.
        const std::string id = text::trim(d.IDProdEnTienda);
        const UbicacionML ubicacion = UbicacionVendedorML(ctx_, id, token());
        const db::Decimal unidades = noNegativo(d.UnidadesArt);
        const bool sinVentas = d.gTieneVentasArt == "N";
        // Stock held by the store or by fulfillment is never sent. Otherwise the quantity goes to
        // the seller location when one is found, else into the item body.
        const bool stockFuera = s_.StockTienda == "S" || d.glogistic_type == "fulfillment";
        const bool enUbicacion = !stockFuera && ubicacion.encontrada;
        const bool enCuerpo = !stockFuera && !ubicacion.encontrada;

        CuerpoML c;
        if (c_.tituloSinVentas && sinVentas) c.texto("title", d.gTittleOrigen);
        if (sinVentas) c.texto("category_id", d.CategoriaArt);
        // The price is left out when the store keeps its own prices or the article has an offer.
        if (s_.PrecioEnTienda != "S" && d.gTieneOferta != "S") c.numero("price", precioML(d.PrecioArt));
        if (sinVentas) c.texto("buying_mode", "buy_it_now");
        if (s_.NoSincImg != "S") c.json("pictures", fotos(imagenes(articulo)));
        c.texto("currency_id", d.ClaveMoneda);
        // A paused listing is reactivated only when the quantity travels in the body and is above
        // zero.
        if (enCuerpo && d.gStatusProd == "paused" && unidades > kCero) c.texto("status", "active");
        if (enCuerpo) c.numero("available_quantity", numeroCortoML(unidades));
        const std::string cuerpo = c.str();

        // Starts at 200, so without a location update only the item answer decides.
        long estadoStock = 200;
        if (enUbicacion) {
            const net::HttpResponse stock = ActualizaUbicacionML(ctx_, ubicacion, numeroCortoML(unidades), token());
            estadoStock = stock.status;
            // A refused location update is logged, but the item PUT is still sent; it then only
            // keeps the article from being recorded as accepted.
            if (stock.status != 200) {
                const std::string bloque = "  Código: " + std::to_string(stock.status) + "." + CR +
                                           " Problema: " + "  Error en el artículo " + nombre + CR +
                                           motivoStockML(stock.body) + CR + " ID: " + text::citaRespuesta(id) + CR;
                ctx_.mEventos.add("--Error al modificar el articulo en Mercado Libre: " + bloque);
                addStoreLog(ctx_.gLogEvento, "Error al modificar el articulo en Mercado Libre: " + bloque);
            }
        }

        // The lambda lets MapeaRechazoML send the same PUT again.
        auto put = [&] { return enviaML(ctx_, "PUT", "items/" + id, token(), cuerpo); };
        const net::HttpResponse respuesta = put();
        long estado = respuesta.status;
        std::string respuestaCuerpo = respuesta.body;
        RechazoML rechazo;
        // 200 and 429 are used as they come. Any other answer is mapped, and the mapping may give
        // a new status and body.
        if (estado != 200 && estado != 429) {
            rechazo = MapeaRechazoML(respuesta, rechazo_, d.CategoriaArt, put);
            estado = rechazo.status;
            respuestaCuerpo = rechazo.cuerpo;
        }
        if (estado == 200) {
            // An accepted item whose location update failed is neither recorded, counted nor
            // marked sent in the queue.
            if (estadoStock == 200) aceptado(articulo, nombre, respuestaCuerpo, unidades, false);
            return;
        }
        // A 429 writes nothing to the store log and records nothing.
        if (estado == 429) {
            if (c_.linea429) ctx_.mEventos.add("  El artículo " + nombre + " no se actualizó. - 429");
            return;
        }
        // A rejection the mapping reports as closed gets no error block.
        if (rechazo.cerrado) return;
        std::string bloque = "  Código: " + std::to_string(estado) + "." + CR + " Problema: " + "  Error en el artículo " +
                             nombre + CR + rechazo.motivo + CR;
        // For accounts with idYJson, the block adds the quoted id and, unless the listing is
        // reported as not editable, the body that was sent.
        if (c_.idYJson) {
            bloque += " ID: " + text::citaRespuesta(id) + CR;
            if (!rechazo.noEditable) bloque += " JSon: " + cuerpo;
        }
        ctx_.mEventos.add(std::string(c_.eventoActualiza) + bloque);
        addStoreLog(ctx_.gLogEvento, std::string(c_.bitacoraActualiza) + bloque);
    }

    // Creates a listing. For accounts without categoriaAntes this is where a missing category
    // stops the article.
    void crea(int articulo, const std::string& nombreOrdaxis, const std::string& skuOverride,
              const DatosArticuloResultado& d) {
        if (!c_.categoriaAntes && text::trimView(d.CategoriaArt).empty()) {
            registraML(ctx_, "  El artículo no tiene una categoría asignada.");
            return;
        }
        int sentencias = 0;
        // Uses the row's key when one was found, else the article's trimmed key for the account's
        // key role. The statements of that lookup stay in the local counter.
        const std::string sku =
            skuOverride.empty() ? text::trim(claveArticuloEnRol(tr(), articulo, s_.RolClaveID, sentencias))
                                : skuOverride;
        std::string error;
        if (sku.empty()) error = "No cuenta con una clave principal.";
        const std::vector<std::string> urls = imagenes(articulo);
        // A missing image, where the account forbids it, replaces the missing-key error, so only
        // the later reason is shown.
        if (urls.empty() && !c_.creaSinImagenes) error = "Debe indicar al menos una imagen para los productos nuevos. ";
        // The gatherer's name is preferred unless it is blank, in which case the name from
        // ARTICULOS is used.
        const std::string nombre = text::trimView(d.NombreArt).empty() ? nombreOrdaxis : d.NombreArt;
        const db::Decimal unidades = noNegativo(d.UnidadesArt);
        if (!error.empty()) {
            ctx_.mEventos.add("  El artículo " + text::citaRespuesta(nombre) + " " + error);
            return;
        }

        // Every creation is a new, buy-it-now, "gold_special" listing, with the article's price,
        // currency and non-negative quantity.
        CuerpoML c;
        c.texto("title", nombre)
            .texto("category_id", d.CategoriaArt)
            .numero("price", precioML(d.PrecioArt))
            .texto("currency_id", d.ClaveMoneda)
            .numero("available_quantity", numeroCortoML(unidades))
            .texto("buying_mode", "buy_it_now")
            .texto("condition", "new")
            .texto("listing_type_id", "gold_special");
        // The notes go as the plain-text description unless AgregaNotas is "NO".
        if (s_.AgregaNotas != "NO") c.json("description", CuerpoML().texto("plain_text", d.NotasArt).str());
        if (!urls.empty()) c.json("pictures", fotos(urls));
        // The SKU is always sent as the SELLER_SKU attribute, which the next run's SKU search
        // relies on.
        c.json("attributes", CuerpoML::arreglo({CuerpoML().texto("id", "SELLER_SKU").texto("value_name", sku).str()}));

        // A creation without an answer may still have created the listing: retrying it now would list
        // the article twice. It is left for the next run, whose SKU search finds the listing if it was
        // made; nothing is recorded and the queued stock change stays.
        net::HttpResponse respuesta;
        try {
            respuesta = enviaML(ctx_, "POST", "items", token(), c.str());
        } catch (const net::TransportError& e) {
            registraML(ctx_, "  El artículo " + text::citaRespuesta(nombre) +
                                 " no se creó: Mercado libre no respondió (" + e.what() +
                                 "). La siguiente sincronización lo buscará antes de volver a crearlo.");
            return;
        }
        // A creation is accepted only on 201; any other status goes to the mapping.
        if (respuesta.status == 201) {
            aceptado(articulo, text::citaRespuesta(nombre), respuesta.body, unidades, true);
            return;
        }
        // No resend function is passed, so a refused creation is never sent again in this run.
        const RechazoML rechazo = MapeaRechazoML(respuesta, creacion_, d.CategoriaArt, nullptr);
        const std::string bloque = "  Código: " + std::to_string(respuesta.status) + "." + CR +
                                   " Problema: " + std::string(c_.cabezaCreacion) + text::citaRespuesta(nombre) + CR +
                                   rechazo.motivo + CR;
        ctx_.mEventos.add(std::string(c_.eventoCreacion) + bloque);
        // The store log always uses this fixed head, whatever the account.
        addStoreLog(ctx_.gLogEvento, "  Error al solicitar el acceso a Mercado Libre: " + bloque);
    }

    // Refers into the static kCuentas table, so it stays valid for the life of the push.
    const CuentaArticulosML& c_;
    TextosRechazoML rechazo_, creacion_;
    // Built after the base, so ctx_ is already bound when the queue receives it.
    connectors::ColaSaldos cola_{ctx_};
};

// ---- The catalogue and duplicate pushes -----------------------------------------------------------

class PushListadosML : BaseML {
public:
    // listados_ chooses between the catalogue rows and the duplicate rows for the whole run.
    PushListadosML(EngineContext& ctx, int cuenta, ListadosML listados) : BaseML(ctx, cuenta), listados_(listados) {}

    // A time-out starts the run again from the beginning; any other failure rolls it back.
    ResultadoPushML run(const db::Timestamp& corte) {
        // Unlike the article push, a failure keeps nothing: the transaction is rolled back and a
        // fresh one started, and nothing goes to the store log.
        return conReintentos([&] { corre(corte); }, [&](const std::string& m) {
            ctx_.mEventos.add("M-Error al sincronizar artículos: " + m);
            try {
                if (tr().isActive()) tr().rollback();
                tr().start();
            } catch (const std::exception&) {
                // The next store's run starts its own transaction.
            }
        });
    }

private:
    // Any value other than Catalogos selects the duplicate rows.
    bool catalogo() const { return listados_ == ListadosML::Catalogos; }

    // The account header line is added before the token check, so a blank token still leaves that
    // line. This run writes no store log and commits at its end.
    void corre(const db::Timestamp& corte) {
        activa(ctx_);
        v_ = ValidacionesMercadoLibre(ctx_, cuenta_);
        ctx_.mEventos.add("Catálogos Mercado libre Cuenta " + std::to_string(cuenta_) + ".");
        if (text::trimView(token()).empty()) return;

        struct Fila {
            int articulo;
            std::string clave, mlId;
        };
        std::vector<Fila> filas;
        {
            // Both sources return the same three columns and are grouped the same way.
            db::Query q(tr(), catalogo() ? "SELECT ARTICULO_ID, CLAVE_ARTICULO, ML_ID "
                                           "FROM ZELTAR_CATALOGOS_MODIFICADOS_ML(:TIENDA_ID, :FECHA_HORA) "
                                           "GROUP BY ARTICULO_ID, CLAVE_ARTICULO, ML_ID "
                                         : "SELECT ARTICULO_ID, CLAVE_ARTICULO, ML_ID "
                                           "FROM ZELTAR_DUPLICADO_MODIFICADOS_ML(:TIENDA_ID, :FECHA_HORA) "
                                           "GROUP BY ARTICULO_ID, CLAVE_ARTICULO, ML_ID ");
            q.setParam("TIENDA_ID", v_.IdMercadoLibre);
            q.setParam("FECHA_HORA", corte);
            ejecuta(q);
            // A null key or listing id is read as an empty string.
            auto texto = [&](const char* n) { return q.field(n).isNull() ? std::string() : q.field(n).asString(); };
            while (q.next())
                filas.push_back({static_cast<int>(q.field("ARTICULO_ID").asInt()), texto("CLAVE_ARTICULO"),
                                 texto("ML_ID")});
        }
        for (const Fila& f : filas) {
            // The listing id is trimmed before use in the lookup, the URL and the gatherer input.
            listado(f.articulo, f.clave, text::trim(f.mlId));
            ++r_.procesados;
            ctx_.pump();
        }
        if (r_.procesados > 0) {
            ctx_.mEventos.add("Artículos procesados " + std::to_string(r_.procesados) + ".");
            ctx_.mEventos.add("Se modificaron " + std::to_string(r_.modificados) + " artículos .");
        } else {
            ctx_.mEventos.add("No se encontraron artículos modificados en el período seleccionado.");
        }
        // The commit is skipped when no transaction is active.
        if (tr().isActive()) tr().commit();
    }

    // Only Update is handled here; a row whose send type is Create is gathered but sends nothing.
    // The key line shows the row's key, not the gatherer's.
    void listado(int articulo, const std::string& clave, const std::string& id) {
        const std::string nombre = text::citaRespuesta(nombreArticulo(articulo));  // for the lines only
        const int lista = listaPrecios(articulo, clave);
        ctx_.mEventos.add(lineaProgreso(ctx_, nombre));
        DatosArticuloEntrada e = entrada(articulo, lista);
        e.EsCatalogo = "S";
        e.IDCatalogo = id;
        DatosArticuloResultado d;
        const bool datos = DatosProcesarArtV2(ctx_, e, d);
        r_.sentencias += d.Sentencias;
        if (!datos) {
            lineaNoDatos(nombre);
            return;
        }
        ctx_.mEventos.add(" Clave: " + text::citaRespuesta(clave));
        const bool variante = d.gEsVariante == "S";
        if (d.TipoEnvio == "Update" && !variante) actualiza(articulo, nombre, id, d);
        if (variante) ctx_.mEventos.add(" El artículo " + nombre + " es de tipo variante.");
    }

    // A null cuerpo leaves out the " JSon: " part, and cabeza selects the event head.
    void lineaError(long estado, const std::string& nombre, const std::string& id, const std::string& motivo,
                    const std::string* cuerpo, std::string_view cabeza) {
        std::string linea = "  Código: " + std::to_string(estado) + "." + CR +
                            " Problema: " + "  Error en el artículo " + nombre + CR + motivo + CR +
                            " ID: " + text::citaRespuesta(id) + CR;
        if (cuerpo) linea += " JSon: " + *cuerpo;
        ctx_.mEventos.add(std::string(cabeza) + linea);
    }

    void exito(const std::string& nombre) {
        ctx_.mEventos.add("  El artículo " + nombre + " se actualizo correctamente.");
        ++r_.modificados;
    }

    // An id that fails esIdSimple is reported with status 0 and nothing is sent. The location
    // lookup runs only for catalogue rows; duplicate rows use a default-constructed UbicacionML.
    void actualiza(int articulo, const std::string& nombre, const std::string& id, const DatosArticuloResultado& d) {
        static constexpr std::string_view kError = "--Error al solicitar el acceso a Mercado Libre: ";
        static constexpr std::string_view kErrorStock = "--Error al actualizar el stock del articulo: ";
        if (!esIdSimple(id)) {
            lineaError(0, nombre, id, "Identificador de publicación no válido.", nullptr, kError);
            return;
        }
        const UbicacionML ubicacion = catalogo() ? UbicacionVendedorML(ctx_, id, token()) : UbicacionML{};
        const db::Decimal unidades = noNegativo(d.UnidadesArt);
        const bool stockFuera = s_.StockTienda == "S" || d.glogistic_type == "fulfillment";
        const bool enUbicacion = !stockFuera && ubicacion.encontrada;

        CuerpoML c;
        // The quantity goes into the body only when stock is not held outside and is not sent to a
        // location.
        if (!stockFuera && !enUbicacion) c.numero("available_quantity", numeroCortoML(unidades));
        if (s_.PrecioEnTienda != "S" && d.gTieneOferta != "S") c.numero("price", precioML(d.PrecioArt));
        const std::string cuerpo = c.str();

        long estadoStock = 200;
        std::string motivoStock;
        if (enUbicacion) {
            // The location gets the units truncated to a whole number, so 2.7 becomes "2".
            const net::HttpResponse stock = ActualizaUbicacionML(
                ctx_, ubicacion, std::to_string(unidades.toInt(db::Rounding::Truncate)), token());
            estadoStock = stock.status;
            if (stock.status != 200) motivoStock = motivoStockML(stock.body);
        }
        // With neither quantity nor price in the body, no PUT is sent at all.
        if (c.vacio()) {
            // Nothing for the item: the location update, when one went, decides.
            if (estadoStock == 200) exito(nombre);
            else lineaError(estadoStock, nombre, id, motivoStock, nullptr, kErrorStock);
            return;
        }

        auto put = [&] { return enviaML(ctx_, "PUT", "items/" + id, token(), cuerpo); };
        const net::HttpResponse respuesta = put();
        RechazoML rechazo;
        // Pre-filled with the raw answer, so 200 and 429 are used without mapping.
        rechazo.status = respuesta.status;
        rechazo.cuerpo = respuesta.body;
        if (respuesta.status != 200 && respuesta.status != 429)
            rechazo = MapeaRechazoML(respuesta, TextosRechazoML{}, d.CategoriaArt, put);
        if (rechazo.status == 200) {
            // An accepted item whose location update failed is reported under the stock head and
            // is not recorded.
            if (estadoStock != 200) {
                lineaError(estadoStock, nombre, id, motivoStock, nullptr, kErrorStock);
                return;
            }
            // A successful update is recorded with "S"; this push keeps no stock queue.
            ProcesarArticulos(tr(), "S", v_.IdMercadoLibre, articulo, idRespuestaML(rechazo.cuerpo), unidades);
            exito(nombre);
            return;
        }
        if (rechazo.cerrado) return;
        if (rechazo.status == 429) {
            ctx_.mEventos.add("  El artículo " + nombre + " no se actualizó. - 429");
            return;
        }
        // The body is shown unless the listing is reported as not editable.
        lineaError(rechazo.status, nombre, id, rechazo.motivo, rechazo.noEditable ? nullptr : &cuerpo, kError);
    }

    ListadosML listados_;
};

}  // namespace

// An account for which cuentaML returns nothing throws before any state is touched.
ResultadoPushML ArticulosMercadoLibre(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte) {
    if (!cuentaML(ctx, cuenta)) throw std::invalid_argument("Cuenta de Mercado Libre fuera de rango.");
    return PushArticulosML(ctx, cuenta).run(FechaCorte);
}

// Same account check as ArticulosMercadoLibre; listados selects catalogue or duplicate rows.
ResultadoPushML CatalogosMercadoLibre(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte,
                                      ListadosML listados) {
    if (!cuentaML(ctx, cuenta)) throw std::invalid_argument("Cuenta de Mercado Libre fuera de rango.");
    return PushListadosML(ctx, cuenta, listados).run(FechaCorte);
}

}  // namespace sorvex::engine::mercadolibre
