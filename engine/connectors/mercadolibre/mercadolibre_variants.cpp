/*
 * Pushes price, stock and status changes of variation groups to their Mercado Libre listings for
 * one account. VariantesMercadoLibre checks the account, then PushVariantesML::run commits any
 * open work, starts a transaction and runs the account validation. It stops quietly when the token
 * is blank; otherwise it walks every group changed since the cut-off date. Each group reads its
 * listing, gathers per-article figures, and builds one "variations" body for a PUT to
 * items/<listing>. A location stock update may also be sent. Only when both requests succeed are
 * the group's articles marked sent in the stock queue, which is settled once after all groups. r_
 * carries the step code, statement count and totals, and run returns them even after a failure.
 */
#include "engine/connectors/mercadolibre/mercadolibre_variants.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/stock_queue.h"
#include "engine/connectors/mercadolibre/mercadolibre_account.h"
#include "engine/connectors/mercadolibre/mercadolibre_listing.h"
#include "engine/core/article_data.h"
#include "engine/core/store_workers.h"
#include "platform/net/http_client.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/plain_id.h"

namespace sorvex::engine::mercadolibre {

namespace {

// Separates the parts of an error line.
constexpr char CR = '\r';
// Zero, used as the floor for units and as the starting maximum price.
const db::Decimal kCero(0, 0);

// The one text the accounts word differently.
constexpr std::string_view kErrorInterno[3] = {"  Error interno, el producto será reenviado.",
                                               "  Error interno, el producto será reenviado .",
                                               "  Error interno, el producto será reenviado ."};

bool contiene(const std::string& texto, std::string_view parte) { return texto.find(parte) != std::string::npos; }

// A variation id goes into the body as a JSON number when it is a plain number, else as a JSON
// string, so a stray text can neither break the body nor add members; Mercado Libre refuses a bad
// id with its own message.
std::string idVariacion(const std::string& id) {
    // At most 18 digits always fits an int64. Examples: "123" goes in as 123, while "0123" and
    // "12a" go in as JSON strings. A lone "0" stays a number.
    const bool numero = !id.empty() && id.size() <= 18 && id.find_first_not_of("0123456789") == std::string::npos &&
                        (id.size() == 1 || id[0] != '0');
    return numero ? id : CuerpoML::cadena(id);
}

class PushVariantesML {
public:
    // s_ binds the dereferenced account; VariantesMercadoLibre rejects an absent account before
    // this point.
    PushVariantesML(EngineContext& ctx, int cuenta) : ctx_(ctx), cuenta_(cuenta), s_(*cuentaML(ctx, cuenta)) {}

    // Returns r_ with whatever counts were reached, even when a group's exception ended the run.
    ResultadoVariantesML run(const db::Timestamp& corte) {
        try {
            corre(corte);
        } catch (const CorridaCancelada&) {
            // A cancelled run propagates unlogged and unmailed.
            throw;
        } catch (const std::exception& e) {
            // The transaction stays as it is: neither committed nor rolled back here.
            ctx_.mEventos.add("Error al sincronizar artículos variantes: COD: " + r_.paso + " - " + e.what());
            ctx_.mailer.NotificaFalloCorrida(e.what());
        }
        return r_;
    }

private:
    db::Transaction& tr() { return *ctx_.trTrans; }
    const std::string& token() const { return s_.Access_token; }
    void paso(const char* marca) { r_.paso = marca; }
    // Every executed query counts toward r_.sentencias.
    void ejecuta(db::Query& q) {
        q.execute();
        ++r_.sentencias;
    }

    void corre(const db::Timestamp& corte) {
        paso("2000");
        // Commits any work left open before this push starts its own transaction.
        if (tr().isActive()) tr().commit();
        tr().start();
        v_ = ValidacionesMercadoLibre(ctx_, cuenta_);
        // With a blank token the run ends with zero counts and logs no summary line.
        if (text::trimView(token()).empty()) return;
        // The validation may leave the transaction inactive, so it is restarted here.
        if (!tr().isActive()) tr().start();

        paso("2001");
        struct Grupo {
            int id;
            std::string nombre;
        };
        std::vector<Grupo> grupos;
        {
            // Groups whose variants changed since the cut-off's date, the time dropped. GROUP BY
            // yields each group once, however many of its rows changed.
            db::Query q(tr(),
                        "SELECT VARIANTE_ENC_ID, NOMBRE_VARIANTE NOMBRE "
                        "FROM ZELTAR_VARIANTES_MODIFICADOS_ML(:TIENDA_ID, :FECHA_HORA) "
                        "GROUP BY VARIANTE_ENC_ID, NOMBRE_VARIANTE ");
            q.setParam("TIENDA_ID", v_.IdMercadoLibre);
            q.setParam("FECHA_HORA", corte.dateOnly());
            ejecuta(q);
            while (q.next())
                grupos.push_back({static_cast<int>(q.field("VARIANTE_ENC_ID").asInt()),
                                  q.field("NOMBRE").isNull() ? std::string() : text::trim(q.field("NOMBRE").asString())});
        }
        for (const Grupo& g : grupos) {
            ++r_.procesados;
            grupo(g.id, text::citaRespuesta(g.nombre));  // the name goes into lines only
            // Lets the UI process events between groups.
            ctx_.pump();
        }

        {
            // Runs after all groups, for this process and this store only.
            db::Query q(tr(), "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO AND TIENDA = :TIENDA ");
            q.setParam("PROCESO", ctx_.gProceso);
            q.setParam("TIENDA", v_.IdMercadoLibre);
            ejecuta(q);
        }
        paso("2029");
        // The stock queue is settled once, after every group.
        cola_.confirma(tr());
        if (r_.procesados > 0) {
            ctx_.mEventos.add("Variantes procesadas " + std::to_string(r_.procesados) + ".");
            // This push only updates listings, so the created count is always 0.
            ctx_.mEventos.add("Se crearon 0 variantes.");
            ctx_.mEventos.add("Se modificaron " + std::to_string(r_.modificados) + " variantes.");
        } else {
            ctx_.mEventos.add("No se encontraron variantes con cambios en el periodo indicado.");
        }
    }

    struct Fila {
        int articulo;
        std::string mlId;
    };

    // The articles of a group. A null ML_ID becomes empty: the article is still queued and later
    // marked sent, but gets no variation entry.
    std::vector<Fila> filas(int grupoId) {
        db::Query q(tr(),
                    "SELECT A.VARIANTE_DET_ID, A.VARIANTE_ENC_ID, A.ARTICULO_ID, A.CLAVE_ARTICULO, A.ML_ID,"
                    "B.NOMBRE AS ARTICULO "
                    "FROM ZELTAR_VARIANTES_ML_DET A "
                    "INNER JOIN ARTICULOS B ON (B.ARTICULO_ID = A.ARTICULO_ID) "
                    "WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID ");
        q.setParam("VARIANTE_ENC_ID", grupoId);
        ejecuta(q);
        std::vector<Fila> out;
        while (q.next())
            out.push_back({static_cast<int>(q.field("ARTICULO_ID").asInt()),
                           q.field("ML_ID").isNull() ? std::string() : text::trim(q.field("ML_ID").asString())});
        return out;
    }

    // Each group's failure adds one line and returns. Only an exception other than a transport
    // error ends the whole run.
    void grupo(int grupoId, const std::string& nombre) {
        std::string error;
        std::string listado;
        {
            db::Query q(tr(), "SELECT ML_ID FROM ZELTAR_VARIANTES_ML_ENC WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID ");
            q.setParam("VARIANTE_ENC_ID", grupoId);
            ejecuta(q);
            // With no header row or a null ML_ID, the listing id stays empty.
            if (q.next() && !q.field(0).isNull()) listado = text::trim(q.field(0).asString());
        }
        paso("2002");
        db::Decimal maximo = kCero;
        paso("2003");

        // The listing and its user product's stock; a transport failure of either read is the group's
        // error. Only a plain listing id goes into a path.
        UbicacionML item;
        if (!esIdSimple(listado)) {
            error = " El producto " + nombre + " no tiene un identificador de publicación válido.";
        } else {
            try {
                // A transport failure becomes this group's error. Other exceptions reach run.
                item = UbicacionVendedorML(ctx_, listado, token());
            } catch (const net::TransportError& e) {
                error = e.what();
            }
        }
        if (error.empty() && item.status == "closed")
            error = " El producto " + nombre + " se encuentra en estatus cerrado.";
        else if (error.empty() && item.status == "under_review")
            error = " El producto " + nombre + " se encuentra se encuentra en revisión.";
        if (!error.empty()) {
            ctx_.mEventos.add(error);
            return;
        }

        paso("2004");
        paso("2005");
        const bool full = item.logisticType == "fulfillment";
        const bool stockTienda = s_.StockTienda == "S";
        const bool precioTienda = s_.PrecioEnTienda == "S";
        // The price is sent only for a listing with oferta 'N', and only if it is fulfillment or
        // its price is not kept in the store.
        const bool conPrecio = item.oferta == 'N' && (full || !precioTienda);
        // Stock goes to the user product's location, instead of available_quantity, when the
        // listing is not fulfillment, the store does not keep stock, and the location was found.
        const bool enUbicacion = !full && !stockTienda && item.encontrada;
        const std::vector<Fila> detalle = filas(grupoId);

        struct Entrada {
            std::string id;
            std::string cantidad;  // empty: no available_quantity
            bool activa = false;
        };
        std::vector<Entrada> entradas;
        std::string cantidadUbicacion;
        // Every article is queued before any request, including those without a variation id.
        for (const Fila& f : detalle) cola_.anota(tr(), f.articulo, v_.IdMercadoLibre);
        for (const Fila& f : detalle) {
            if (f.mlId.empty()) continue;
            paso("2006");
            DatosVarianteMLEntrada e;
            e.OpcionAlm = v_.OpcionAlm;
            e.IdTienda = v_.IdMercadoLibre;
            e.AlmacenId = v_.AlmacenId;
            e.PrecioID = v_.PrecioID;
            e.ArticuloID = f.articulo;
            e.TipoStock = s_.TipoStock;
            DatosVarianteMLResultado d;
            DatosProcesarVarianteML(ctx_, e, d);
            r_.sentencias += d.Sentencias;
            // Negative stock is sent as 0.
            const db::Decimal unidades = d.UnidadesArt.isNegative() ? kCero : d.UnidadesArt;
            // All variations get one price: the highest discounted price among them.
            if (d.PrecioDesctoArt > maximo) maximo = d.PrecioDesctoArt;
            paso("2007");
            Entrada en{idVariacion(f.mlId)};
            if (!full && !stockTienda && !enUbicacion) {
                en.cantidad = numeroCortoML(unidades);
                // A paused listing is reactivated only if this variation has units.
                en.activa = item.status == "paused" && unidades > kCero;
            }
            entradas.push_back(en);
            // Each variation overwrites it, so the last variation with an id sets the location
            // quantity.
            if (enUbicacion) cantidadUbicacion = numeroCortoML(unidades);
            paso("2008");
        }

        paso("2009");
        std::string cuerpo;
        bool envia = false;
        if (entradas.empty()) {
            error = " La variante " + nombre + " no cuenta con artículos configurados.";
        } else {
            if (precioTienda) {
                maximo = kCero;
                try {
                    // With the price kept in the store, the listing's own price text replaces the
                    // maximum. Text that does not parse gives 0, which is refused below.
                    maximo = db::Decimal::parse(text::trim(item.precio));
                } catch (const std::exception&) {
                    maximo = kCero;
                }
            }
            if (!(maximo > kCero)) {
                error = "  El precio del producto " + nombre + " es incorrecto. Indique un valor mayor a 0. .";
            } else {
                const std::string precio = precioML(maximo);
                std::vector<std::string> objetos;
                for (const Entrada& en : entradas) {
                    CuerpoML o;
                    o.json("id", en.id);
                    if (conPrecio) o.numero("price", precio);
                    if (!en.cantidad.empty()) o.numero("available_quantity", en.cantidad);
                    if (en.activa) o.texto("status", "active");
                    // A status change alone does not trigger a send; only a price or a quantity
                    // does.
                    envia = envia || conPrecio || !en.cantidad.empty();
                    objetos.push_back(o.str());
                }
                // The body is {"variations":[{...},...]}, one object per entry.
                cuerpo = CuerpoML().json("variations", CuerpoML::arreglo(objetos)).str();
            }
        }
        paso("2010");
        if (!error.empty()) {
            ctx_.mEventos.add(error);
            return;
        }
        paso("2013");

        // Stays 200 when no location update is needed, so it never blocks the group.
        long estadoStock = 200;
        if (enUbicacion && !cantidadUbicacion.empty()) {
            const net::HttpResponse stock = ActualizaUbicacionML(ctx_, item, cantidadUbicacion, token());
            estadoStock = stock.status;
            if (stock.status != 200)
                ctx_.mEventos.add("***-***Error al actualizar el stock del articulo: " + std::string("  Código: ") +
                                  std::to_string(stock.status) + "." + CR + " Problema: " + "  Error en el artículo " +
                                  nombre + CR + motivoStockML(stock.body) + "   -  " + CuerpoUbicacionML(item, cantidadUbicacion) +
                                  CR);
        }

        long estado = 200;
        if (envia) {
            // The PUT goes to items/<listing>, with the id already checked by esIdSimple.
            const net::HttpResponse respuesta = enviaML(ctx_, "PUT", "items/" + listado, token(), cuerpo);
            paso("2014");
            paso("2015");
            estado = respuesta.status;
            // 429 is not logged, but it is still not 200, so the group is not marked sent.
            if (estado != 200 && estado != 429) {
                ctx_.mEventos.add("***-***Error al solicitar el acceso a Mercado libre: " + std::string("  Código: ") +
                                  std::to_string(estado) + "." + CR + " Problema: " + "  Error en el artículo " +
                                  nombre + CR + motivo(respuesta.body) + "   -  " + cuerpo + CR);
            }
        }
        // When either request fails, the queue entries stay unsent and modificados does not grow.
        if (estado != 200 || estadoStock != 200) return;

        paso("2022");
        paso("2027");
        for (const Fila& f : detalle) {
            cola_.enviado(f.articulo, v_.IdMercadoLibre);
            // Each article marked sent counts as one statement.
            ++r_.sentencias;
        }
        ctx_.mEventos.add("La variante " + nombre + " se actualizo correctamente.");
        ++r_.modificados;
        paso("2028");
    }

    // The reason of a refused variations update.
    std::string motivo(const std::string& cuerpo) const {
        // A body that is not a JSON object keeps this default. A missing or null message gives an
        // empty reason, and a message that is not text keeps the default.
        std::string m = "Respuesta incorrecta.";
        if (const auto r = connectors::JsonValue::tryParse(cuerpo); r && r->isObject()) {
            try {
                const connectors::JsonValue* msg = r->find("message");
                m = msg && !msg->isNull() ? msg->asText() : std::string();
            } catch (const connectors::JsonError&) {
                m = "Respuesta incorrecta.";
            }
        }
        if (contiene(m, "Validation error")) m = "  La variante no permite un stock con 0 existencias.";
        if (contiene(m, "[status:inactive, has_bids:false]"))
            m = "  La variante se encuentra inactiva, verifique su estatus en Mercado libre.";
        // Indexed by account: account 1 takes the first entry.
        if (contiene(m, "Unexpected internal")) m = std::string(kErrorInterno[cuenta_ - 1]);
        if (contiene(m, "Error getting resource"))
            m = "  No se pudo obtener accesos a la variante, verifique en Mercado Libre que la variante exista dentro "
                "del artículo.";
        return text::citaRespuesta(m);
    }

    EngineContext& ctx_;
    int cuenta_;
    MercadoLibreSettings& s_;
    ValidacionML v_;
    ResultadoVariantesML r_;
    // Initialized from ctx_, which is declared earlier and so is already bound.
    connectors::ColaSaldos cola_{ctx_};
};

}  // namespace

ResultadoVariantesML VariantesMercadoLibre(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte) {
    // An account that cuentaML does not find is refused before any transaction work.
    if (!cuentaML(ctx, cuenta)) throw std::invalid_argument("Cuenta de Mercado Libre fuera de rango.");
    return PushVariantesML(ctx, cuenta).run(FechaCorte);
}

}  // namespace sorvex::engine::mercadolibre
