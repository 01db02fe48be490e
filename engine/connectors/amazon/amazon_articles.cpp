/*
 * Pushes local changes of Amazon listings through the relay: one run patches changed plain
 * articles, the other patches changed variant groups. ArticulosAmazon and VariantesAmazon each
 * build a one-shot pusher whose run() starts with valida and then walks what the stock queue
 * (ColaSaldos) or the variant query lists. Each article or variant is handed to the queue with
 * anota before its patch goes out. It is marked with enviado only after a 200 reply carrying
 * "sku", and confirma runs once, at the end of a run that did not fail. enviaParche leaves its
 * status and body in ctx.requests, where rechazado and skuAceptado read them.
 */
#include "engine/connectors/amazon/amazon_articles.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/connectors/amazon/amazon_relay.h"
#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/stock_queue.h"
#include "engine/core/article_data.h"
#include "engine/core/engine.h"
#include "engine/core/settings_checks.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/transacciones.h"

namespace sorvex::engine::amazon {

namespace {

using connectors::JsonValue;

// Total starts of the article push when the failure text holds "Connection timeout"; the variant
// push never retries.
constexpr int kIntentos = 3;

// The account values Validaciones gives.
struct Cuenta {
    int precioId = 0, idTienda = 0, almacenId = 0;
    std::string opcionAlm;
};

// Both pushes call this at each start, so a retried article push reads the account again; the two
// error texts are discarded here.
Cuenta valida(EngineContext& ctx) {
    Inicializar_Transacciones(*ctx.trTrans, "S");
    Cuenta c;
    std::string error, error2;
    // Its findings are lines of the event log; the pushes go on with what it read.
    Validaciones(ctx, "AM", c.precioId, c.idTienda, c.almacenId, c.opcionAlm, error, error2);
    return c;
}

// Sends one line to both the visible event list and the store log.
void ambas(EngineContext& ctx, const std::string& linea) {
    ctx.mEventos.add(linea);
    addStoreLog(ctx.gLogEvento, linea);
}

// A refused patch (any status but 200): reported with the listing's id and the patch; the pending
// change stays. 429 (too many requests) was not applied either. `nombre` comes quoted for a line.
void rechazado(EngineContext& ctx, const std::string& nombre, const std::string& idTienda, const std::string& parche) {
    // The status and the body are what the last relay call left in ctx.requests.
    const long status = ctx.requests.gRespuestaPost;
    if (status == 429) {
        ctx.mEventos.add("  El artículo " + nombre + " no se actualizó. - 429");
        return;
    }
    const std::string& cuerpo = ctx.requests.gRespuesta;
    // The default quotes the whole body. A JSON object with a text "message" replaces it, and a
    // missing or non-text message keeps the default.
    std::string texto = "  Error 1001 - " + text::citaRespuesta(cuerpo);
    if (const auto r = JsonValue::tryParse(cuerpo); r && r->isObject()) {
        try {
            texto = text::citaRespuesta(r->text("message"));
        } catch (const connectors::JsonError&) {
        }
    }
    // With an empty store id the refusal leaves no line at all.
    if (idTienda.empty()) return;
    texto = "  Error en el artículo " + nombre + "\r" + texto;
    // The report is four "\r"-separated parts. For example, a 400 gives "  Código: 400.", then the
    // problem text, then the quoted id, then the raw patch JSON.
    const std::string reporte = "  Código: " + std::to_string(status) + ".\r Problema: " + texto +
                                "\r ID: " + text::citaRespuesta(idTienda) + "\r JSon: " + parche;
    ctx.mEventos.add("--Error al solicitar el acceso a Amazon: " + reporte);
    addStoreLog(ctx.gLogEvento, "Error al solicitar el acceso a Amazon: " + reporte);
}

// The "sku" of a 200 reply; JsonError when the reply is not JSON or lacks it.
std::string skuAceptado(const std::string& cuerpo) { return JsonValue::parse(cuerpo).text("sku"); }

// Counters are members because run() resets them at each start and reports them after the loop
// ends.
class PushArticulos {
public:
    // a_ refers to ctx.stores.amazon, so the settings must outlive the pusher; the cut-off is
    // copied.
    PushArticulos(EngineContext& ctx, const db::Timestamp& corte) : ctx_(ctx), corte_(corte), a_(ctx.stores.amazon) {}

    ResultadoPush run() {
        ResultadoPush r;
        // For example, timeouts on starts 1 and 2 followed by success give intentos 3 and ok true.
        // A timeout on start 3, or any other error on any start, is reported and ends the loop
        // with ok false.
        for (int intento = 1;; ++intento) {
            r.intentos = intento;
            // Resetting here means a retried push reports only its last start's numbers.
            procesados_ = modificados_ = 0;
            try {
                una();
                r.ok = true;
                break;
            } catch (const std::exception& e) {
                const std::string error = e.what();
                if (error.find("Connection timeout") != std::string::npos && intento < kIntentos) continue;
                ctx_.mEventos.add("M-Error al sincronizar artículos: " + error);
                addStoreLog(ctx_.gLogEvento, "Error al sincronizar artículos: " + error);
                // Rolling back and starting again leaves the context with an open transaction for
                // whoever runs next.
                try {
                    if (ctx_.trTrans->isActive()) ctx_.trTrans->rollback();
                    ctx_.trTrans->start();
                } catch (const std::exception&) {
                    // Without the database the next store's run reports it.
                }
                break;
            }
        }
        r.procesados = procesados_;
        r.modificados = modificados_;
        return r;
    }

private:
    // Emptying the store log first means it holds only this start's lines.
    void una() {
        ctx_.gLogEvento.clear();
        cuenta_ = valida(ctx_);
        // The queue lists the ids of the store's articles changed since corte_.
        const std::vector<int> articulos = cola_.modificados(*ctx_.trTrans, cuenta_.idTienda, corte_);
        for (int64_t articulo : articulos) {
            uno(articulo);
            ++procesados_;
            ctx_.pump();
        }
        // Every listed article counts as processed, even one skipped inside uno for missing data,
        // variant type or no update.
        if (articulos.empty()) {
            ctx_.mEventos.add("No se encontraron artículos modificados en el período seleccionado.");
            addStoreLog(ctx_.gLogEvento, "No se encontraron artículos modificados en el período seleccionado. ");
        } else {
            ambas(ctx_, "artículos procesados " + std::to_string(procesados_) + ".");
            // Always 0, because this push only patches listings that exist.
            ambas(ctx_, "Se crearon 0 artículos");
            ambas(ctx_, "Se modificaron " + std::to_string(modificados_) + " artículos .");
        }
        // Reached only when no article threw, so a failed start leaves every enviado of that start
        // unconfirmed.
        cola_.confirma(*ctx_.trTrans);
    }

    // The article is registered with the queue before any check, whether or not a patch follows.
    void uno(int64_t articulo) {
        cola_.anota(*ctx_.trTrans, static_cast<int>(articulo), cuenta_.idTienda);
        std::string nombre;
        {
            db::Query q(*ctx_.trTrans, "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
            q.setParam("ARTICULO_ID", articulo);
            q.execute();
            // With no row the name stays empty and the lines read without it.
            if (q.next()) nombre = text::citaRespuesta(q.field(0).asString());  // for the lines only
        }
        ambas(ctx_, textoInicioCorrida(ctx_.horaEstacion()) + ": Procesando artículo " + nombre);

        DatosArticuloEntrada e;
        e.OpcionAlm = cuenta_.opcionAlm;
        e.Tienda = "AM";
        e.IdTienda = cuenta_.idTienda;
        e.AlmacenId = cuenta_.almacenId;
        e.PrecioID = cuenta_.precioId;
        e.ArticuloID = static_cast<int>(articulo);
        e.RolclaveID = a_.RolClaveID;
        e.TipoStock = a_.TipoStock;
        e.cuenta = opcionesCuentaArticulos(ctx_.stores, "AM");
        DatosArticuloResultado s;
        // DatosProcesarArtV2 fills s, including whether the listing exists, its product type and
        // its store id, and returns false when required data is missing.
        if (!DatosProcesarArtV2(ctx_, e, s)) {
            ctx_.mEventos.add("  El artículo " + nombre +
                              " no cuenta con los datos requeridos para su envió, verifique su información.");
            return;
        }
        ctx_.mEventos.add(" Clave: " + text::citaRespuesta(s.ClaveArticulos));

        if (s.gEsVariante == "S") {
            // Variants go through the variant push.
            ctx_.mEventos.add(" El artículo " + nombre + " es de tipo variante.");
            return;
        }
        // Only listings that already exist ("Update") and have a product type get a patch; any
        // other article is skipped with no line.
        if (s.TipoEnvio != "Update" || text::trimView(s.glogistic_type).empty()) return;

        DatosParche d;
        d.tipoProducto = s.glogistic_type;
        // Each switch drops a field from the patch. "NO" on SincTitulo or AgregaNotas keeps the
        // title or description, and "S" on PrecioEnTienda or StockTienda leaves price or stock to
        // the store.
        if (a_.SincTitulo != "NO") d.titulo = s.NombreArt;
        if (a_.PrecioEnTienda != "S") d.precio = s.PrecioArt;
        if (a_.AgregaNotas != "NO") d.descripcion = s.NotasArt;
        if (a_.StockTienda != "S") d.unidades = s.UnidadesArt;
        const std::string parche = parcheAmazon(d);
        // The patch is addressed by the article's key (the SKU on Amazon).
        enviaParche(ctx_, s.ClaveArticulos, parche);

        if (ctx_.requests.gRespuestaPost != 200) {
            // The pending stock change of the article stays for the next run.
            rechazado(ctx_, nombre, s.IDProdEnTienda, parche);
            return;
        }
        try {
            // Only the exception matters. A 200 without a readable "sku" is not counted, stays
            // pending, and puts the raw reply in the store log.
            skuAceptado(ctx_.requests.gRespuesta);
            ambas(ctx_, "  El artículo " + nombre + " se actualizo correctamente.");
            ++modificados_;
            cola_.enviado(static_cast<int>(articulo), cuenta_.idTienda);
        } catch (const std::exception&) {
            ambas(ctx_, "  Detalle al actualizar el artículo " + nombre + ".");
            addStoreLog(ctx_.gLogEvento, "     Respuesta: " + text::citaRespuesta(ctx_.requests.gRespuesta));
        }
    }

    EngineContext& ctx_;
    db::Timestamp corte_;
    const AmazonSettings& a_;
    Cuenta cuenta_;
    int procesados_ = 0, modificados_ = 0;
    // Built from ctx_, which is declared above it and so is already bound.
    connectors::ColaSaldos cola_{ctx_};
};

// Runs a single attempt; paso_ holds the last step reached so the failure line can name it.
class PushVariantes {
public:
    PushVariantes(EngineContext& ctx, const db::Timestamp& corte) : ctx_(ctx), corte_(corte), a_(ctx.stores.amazon) {}

    ResultadoPush run() {
        ResultadoPush r;
        r.intentos = 1;
        // Without a linked account there is nothing to patch, and nothing to say.
        if (text::trimView(a_.RefreschToken).empty()) return r;
        try {
            todas();
            r.ok = true;
        } catch (const std::exception& e) {
            ctx_.mEventos.add("Error al sincronizar artículos variantes: COD: " + paso_ + " - " + e.what());
            // The mail note is only a line; this push sends nothing.
            if (text::trimView(ctx_.mail.gSMTP).empty())
                ctx_.mEventos.add("No se ha configurado una cuenta para el envío de notificaciones.");
        }
        // grupos_ counts every group entered, including one a failure interrupted.
        r.procesados = grupos_;
        r.modificados = modificados_;
        return r;
    }

private:
    // atributos names the variant in the lines, clave is the article key, and amId is the Amazon
    // id that receives the patch.
    struct Variante {
        int64_t articulo = 0;
        std::string atributos, clave, amId;
    };

    void todas() {
        paso_ = "2000";
        // Committing first keeps work done before this push apart from anything a failure here
        // leaves open.
        if (ctx_.trTrans->isActive()) ctx_.trTrans->commit();
        cuenta_ = valida(ctx_);
        // The reference is taken after valida, which reinitializes the transactions.
        db::Transaction& tr = *ctx_.trTrans;

        paso_ = "2001";
        std::vector<int64_t> lista;
        {
            // GROUP BY collapses the function's rows to one per group, and only the group id is
            // kept.
            db::Query q(tr,
                        "SELECT VARIANTE_ENC_ID, NOMBRE_VARIANTE FROM ZELTAR_VARIANTES_MODIFICADOS_AM(:TIENDA_ID, :FECHA) "
                        "GROUP BY VARIANTE_ENC_ID, NOMBRE_VARIANTE");
            q.setParam("TIENDA_ID", cuenta_.idTienda);
            q.setParam("FECHA", corte_);
            q.execute();
            while (q.next()) lista.push_back(q.field(0).asInt());
        }
        for (int64_t grupo : lista) {
            ++grupos_;
            std::string tipo;
            paso_ = "2002";
            {
                db::Query q(tr, "SELECT AM_ID, LOGISTIC_TYPE FROM ZELTAR_VARIANTES_AM_ENC WHERE VARIANTE_ENC_ID = :ID");
                q.setParam("ID", grupo);
                q.execute();
                // The product type stays empty when the group has no header row.
                if (q.next()) tipo = text::trim(q.field(1).asString());
            }
            paso_ = "2005";
            std::vector<Variante> variantes;
            {
                // All variants of the group are read into memory before any patch goes out.
                db::Query q(tr,
                            "SELECT D.VARIANTE_DET_ID, D.ARTICULO_ID, D.CLAVE_ARTICULO, D.AM_ID, D.ATRIBUTOS, A.NOMBRE "
                            "FROM ZELTAR_VARIANTES_AM_DET D JOIN ARTICULOS A ON A.ARTICULO_ID = D.ARTICULO_ID "
                            "WHERE D.VARIANTE_ENC_ID = :ID");
                q.setParam("ID", grupo);
                q.execute();
                while (q.next())
                    variantes.push_back({q.field(1).asInt(), text::trim(q.field(4).asString()),
                                         text::trim(q.field(2).asString()), text::trim(q.field(3).asString())});
            }
            // A variant without an Amazon id is not linked and gets no patch.
            for (const Variante& v : variantes)
                if (!v.amId.empty()) una(v, tipo);
            paso_ = "2009";
            ctx_.pump();
        }
        {
            // The catalogue rows of this run and store are removed only after every group was
            // patched without an exception.
            db::Query q(tr, "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO AND TIENDA = :TIENDA");
            q.setParam("PROCESO", ctx_.gProceso);
            q.setParam("TIENDA", cuenta_.idTienda);
            q.execute();
        }
        paso_ = "2029";
        // The queue is confirmed only here, so a failure anywhere above leaves all pending stock
        // changes for the next run.
        cola_.confirma(tr);
        if (lista.empty()) {
            ctx_.mEventos.add("No se encontraron variantes con cambios en el periodo indicado.");
        } else {
            ctx_.mEventos.add("Variantes procesadas " + std::to_string(grupos_) + ".");
            ctx_.mEventos.add("Se crearon 0 variantes.");
            ctx_.mEventos.add("Se modificaron " + std::to_string(modificados_) + " variantes.");
        }
    }

    // A variant gets only price and stock, with the product type of its group; title and
    // description are never sent.
    void una(const Variante& v, const std::string& tipo) {
        paso_ = "2006";
        DatosVarianteEntrada e;
        e.OpcionAlm = cuenta_.opcionAlm;
        e.Tienda = "AM";
        e.ClaveArticulos = v.clave;
        e.IdTienda = cuenta_.idTienda;
        e.AlmacenId = cuenta_.almacenId;
        e.PrecioID = cuenta_.precioId;
        e.ArticuloID = static_cast<int>(v.articulo);
        e.TipoStock = a_.TipoStock;
        DatosVarianteResultado s;
        // The variant is registered with the queue before its data is gathered;
        // DatosProcesarVariante's result is not checked.
        cola_.anota(*ctx_.trTrans, static_cast<int>(v.articulo), cuenta_.idTienda);
        DatosProcesarVariante(ctx_, e, s);

        paso_ = "2007";
        DatosParche d;
        d.tipoProducto = tipo;
        if (a_.PrecioEnTienda != "S") d.precio = s.PrecioArt;
        if (a_.StockTienda != "S") d.unidades = s.UnidadesArt;
        const std::string parche = parcheAmazon(d);
        enviaParche(ctx_, v.amId, parche);
        if (ctx_.requests.gRespuestaPost != 200) {
            // The quoted attributes stand as the name in the refusal lines.
            rechazado(ctx_, text::citaRespuesta(v.atributos), v.amId, parche);
            return;
        }
        // A 200 reply that cannot be read ends the variant push.
        skuAceptado(ctx_.requests.gRespuesta);
        ambas(ctx_, "  El artículo " + text::citaRespuesta(v.atributos) + " se actualizo correctamente.");
        ++modificados_;
        cola_.enviado(static_cast<int>(v.articulo), cuenta_.idTienda);
        // This marker stays until the next variant or group step replaces it.
        paso_ = "2007-1_2";
    }

    EngineContext& ctx_;
    db::Timestamp corte_;
    const AmazonSettings& a_;
    Cuenta cuenta_;
    std::string paso_;
    int grupos_ = 0, modificados_ = 0;
    connectors::ColaSaldos cola_{ctx_};
};

}  // namespace

// Each call builds a fresh pusher, so counters and queue start empty.
ResultadoPush ArticulosAmazon(EngineContext& ctx, const db::Timestamp& fechaCorte) {
    return PushArticulos(ctx, fechaCorte).run();
}

// Same as above for variants; the returned intentos is always 1.
ResultadoPush VariantesAmazon(EngineContext& ctx, const db::Timestamp& fechaCorte) {
    return PushVariantes(ctx, fechaCorte).run();
}

}  // namespace sorvex::engine::amazon
