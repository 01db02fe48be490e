/*
 * Runs one store account's order pull inside the main transaction. run() repeats runOnce() while
 * the failure text reports a lost connection and attempts are left; any other failure is reported
 * once through falloCorrida(). runOnce() resets the run values, checks the account, reads the
 * salesperson, shipping method and dates, then hands control to the store's traversal, which
 * passes each order to orden(). orden() sets the savepoint "GUARDAR" so that a rejected or failing
 * order is undone on its own while the others wait for the single commit. stage() and staged()
 * share the staging table, keyed by store row, order key and this attempt's process id.
 */
#include "engine/connectors/common/order_pull.h"

#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/settings_checks.h"
#include "engine/core/store_log.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"
#include "shared/transacciones.h"

namespace sorvex::engine::connectors {

namespace {

// Set again at every orden(), so a rollback to it undoes only the current order's work.
const char* const kGuardar = "GUARDAR";

// A run failure raised by the routine itself (the account check's error text).
class FalloVerificacion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool contiene(const std::string& texto, const char* parte) { return texto.find(parte) != std::string::npos; }

}  // namespace

OrderPull::OrderPull(EngineContext& ctx, PullConfig config) : ctx_(ctx), config_(std::move(config)) {}

OrderPull::~OrderPull() = default;

ResultadoPull OrderPull::run(int lTipo, const Recorrido& recorrer) {
    lTipo_ = lTipo;
    ResultadoPull resultado;
    // A value below 1 still makes one attempt; with 3, failures on attempts 1 and 2 start again
    // and a failure on attempt 3 is reported.
    const int intentos = config_.opciones.intentos < 1 ? 1 : config_.opciones.intentos;
    for (int intento = 1;; ++intento) {
        resultado.intentos = intento;
        try {
            runOnce(recorrer);
            resultado.ok = true;
            resultado.creados = creados_;
            return resultado;
        } catch (const std::exception& e) {
            const std::string error = e.what();
            // Runs before the retry test, so the "not kept" line comes before the next attempt's
            // lines.
            descartaIntento();
            // Only this text retries; "S", time-outs and every other failure end the run at once.
            if (contiene(error, "Connection lost due") && intento < intentos) continue;
            resultado.error = error;
            falloCorrida(error);
            return resultado;
        }
    }
}

void OrderPull::runOnce(const Recorrido& recorrer) {
    // Each attempt starts clean: a new writer is built on the current transaction, and the created
    // count covers only this attempt's documents.
    escritor_.reset();
    creados_ = 0;
    confirmado_ = false;
    logGuardado_ = 0;
    procesoId_ = 0;
    vendedorId_ = 0;
    viaEmbarqueId_ = 0;
    tiendaLineaId = 0;
    precioId = 0;
    almacenId = 0;
    opcionAlmacen.clear();
    if (!ctx_.trTrans) throw db::Error("No hay conexión con la base de datos.");
    Inicializar_Transacciones(tr(), "N");
    // Clearing it keeps lines left by an earlier run out of this run's store-log row.
    if (config_.opciones.bitacoraTienda) ctx_.gLogEvento.clear();

    marca(config_.marcadores.inicio);
    // A new id on every attempt, so staged rows of a rolled-back attempt are never read back as
    // this attempt's.
    procesoId_ = GenCatId(tr());
    std::string error;
    bool ok;
    if (config_.verificar) {
        ok = config_.verificar(*this, error);
    } else {
        std::string error2;
        ok = Validaciones(ctx_, config_.cuenta.tienda, precioId, tiendaLineaId, almacenId, opcionAlmacen, error, error2);
    }
    // A check that could not finish counts as a missing setting: nothing is requested.
    if (!ok) error = "S";
    if (!text::trimView(error).empty()) throw FalloVerificacion(text::trim(error));

    marca(config_.marcadores.validado);
    {
        db::Query q(tr(), "SELECT VENDEDOR_ID FROM CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID");
        q.setParam("CLIENTE_ID", config_.cuenta.clienteId);
        q.execute();
        // With no matching customer the salesperson stays 0, and vendedorPara() then uses each
        // order's own customer.
        if (q.next()) vendedorId_ = q.field(0).asInt();
    }
    {
        db::Query q(tr(), "SELECT FIRST 1 VIA_EMBARQUE_ID FROM VIAS_EMBARQUE");
        q.execute();
        if (q.next()) viaEmbarqueId_ = q.field(0).asInt();
    }
    fechaIni_ = ctx_.fechaIni(lTipo_).dateString();
    fechaFin_ = ctx_.fechaFin(lTipo_).dateString();

    // Order failures are caught inside orden(); anything else thrown here, such as a failed page,
    // reaches run() as a run failure.
    recorrer(*this);

    const std::string cuenta = "Se crearon " + std::to_string(creados_) + " documento(s)";
    if (config_.opciones.bitacoraTienda) {
        linea(cuenta);
        // Saved before the commit so the store-log row becomes durable with the documents; its id
        // lets falloCorrida() complete this row instead of adding a second one.
        logGuardado_ = GuardaLog(ctx_, ctx_.gLogEvento, ctx_.gProcesoLog, tiendaLineaId, "D");
    }
    if (tr().isActive()) tr().commit();
    // From here a failure rolls nothing of the run back and adds no "not kept" line.
    confirmado_ = true;
    if (config_.trasConfirmar) config_.trasConfirmar(*this);
    // The count line is written exactly once: before the store-log save, here, or after the
    // notices at the end.
    if (!config_.opciones.bitacoraTienda && !config_.opciones.cuentaTrasAvisos) linea(cuenta);
    marca(config_.marcadores.finCorrida);

    if (config_.opciones.avisos && creados_ >= 1 && ctx_.mail.gNOTIFICA_DOCTOS == "S") {
        // The main transaction was committed, so the notices get a fresh transaction; their
        // failure cannot undo the documents.
        Inicializar_Transacciones(tr(), "N");
        std::string errorAvisos;  // a notice that failed stays for the next run; nothing to report
        ctx_.mailer.EnviaNotificaciones(tr(), tiendaLineaId, config_.cuenta.tipoDocto, config_.textos.plataforma,
                                        errorAvisos);
        if (tr().isActive()) tr().commit();
    }
    if (config_.opciones.cuentaTrasAvisos && !config_.opciones.bitacoraTienda) linea(cuenta);
    marca(config_.marcadores.avisos);
}

void OrderPull::deshaz() {
    try {
        if (ctx_.trTrans && ctx_.trTrans->isActive()) ctx_.trTrans->rollback();
    } catch (const std::exception&) {
        // The connection may be gone: what was not committed is lost either way.
    }
}

void OrderPull::descartaIntento() {
    if (confirmado_) return;  // its documents are durable; what failed came after the commit
    deshaz();
    // The attempt's "Documento creado" lines stand in the event log for documents that are gone, and
    // the store log may already hold its count line: both say they were not kept.
    if (creados_ > 0) linea(std::string(kIntentoNoGuardado));
}

void OrderPull::falloCorrida(const std::string& error) {
    std::string texto;
    // Order matters: "S" and time-outs keep their fixed texts even when lineaFalloCorrida is set.
    if (error == "S") {
        texto = config_.textos.sinConfiguracion;
    } else if (contiene(error, "Connection timeout")) {
        texto = config_.textos.tiempoAgotado;
    } else if (config_.lineaFalloCorrida) {
        texto = config_.lineaFalloCorrida(*this, error);
    } else if (config_.opciones.codigoDePaso) {
        // paso_ is the last marker set; with an empty gUltimoPaso this reads "COD: 124 -  -
        // Connection lost due ...".
        texto = "Error al sincronizar Pedidos: COD: " + paso_ + " - " + ctx_.requests.gUltimoPaso + " - " + error;
    } else {
        texto = "Error al sincronizar Pedidos: " + error;
    }
    // The event log and the store log get different texts only when both callbacks are set and the
    // failure is neither "S" nor a time-out; otherwise linea() sends one text to both.
    if (config_.lineaFalloTienda && config_.lineaFalloCorrida && error != "S" && !contiene(error, "Connection timeout")) {
        ctx_.mEventos.add(texto);
        if (config_.opciones.bitacoraTienda) addStoreLog(ctx_.gLogEvento, config_.lineaFalloTienda(*this, error));
    } else {
        linea(texto);
    }
    if (config_.opciones.correoFallo) ctx_.mailer.NotificaFalloCorrida(error);
    // The lines are held in memory rather than in the transaction, so they outlive this rollback.
    deshaz();
    if (config_.opciones.bitacoraTienda && ctx_.trTrans) {
        try {
            Inicializar_Transacciones(tr(), "N");
            // After the commit the run's row holds every line but the failure's: it is completed, so
            // each line is stored once.
            if (confirmado_ && logGuardado_ != 0)
                CompletaLog(ctx_, logGuardado_, ctx_.gLogEvento);
            else
                GuardaLog(ctx_, ctx_.gLogEvento, ctx_.gProcesoLog, tiendaLineaId, "D");
            if (tr().isActive()) tr().commit();
        } catch (const std::exception&) {
            // The store log cannot be saved without the database; the event log keeps the lines.
        }
    }
}

DesenlaceOrden OrderPull::orden(const std::string& clave, const Conversion& convertir) {
    // Set before the processed check, so everything the conversion writes can be undone.
    tr().savepoint(kGuardar);
    marca(config_.marcadores.guardar);
    DesenlaceOrden desenlace = DesenlaceOrden::YaProcesada;
    try {
        // An order that was already processed keeps the YaProcesada outcome: no line, no count and
        // no conversion.
        if (!escritor().YaProcesada(tiendaLineaId, clave)) {
            // Tells the writer the check is done, so writing this order does not repeat it;
            // OlvidaRevision() clears this after the conversion and after a failure, so a second
            // document and the next order are checked again.
            escritor().OrdenRevisada(tiendaLineaId, clave);  // one check per order
            const FinOrden fin = convertir(*this);
            escritor().OlvidaRevision();
            if (fin == FinOrden::Escrito) {
                ++creados_;
                desenlace = DesenlaceOrden::Escrita;
            } else {
                // Undoes the rows this order staged and anything the conversion wrote.
                tr().rollbackToSavepoint(kGuardar);
                desenlace = DesenlaceOrden::Rechazada;
            }
        }
        marca(config_.marcadores.ordenTerminada);
    } catch (const std::exception& e) {
        escritor().OlvidaRevision();
        // The line is logged before the rollback; `ordenTerminada` is not set, so the marker still
        // shows the failing step.
        falloOrden(clave, e.what());
        tr().rollbackToSavepoint(kGuardar);
        desenlace = DesenlaceOrden::Fallida;
    }
    // Runs for every outcome; CorridaCancelada is not a std::exception, so it passes the catch
    // above and leaves the run.
    ctx_.pump();
    return desenlace;
}

void OrderPull::falloOrden(const std::string& clave, const std::string& error) {
    // The key is the store's: quoted, so an order key of a megabyte leaves room for the reason.
    std::string texto = "Error al procesar documento " + text::citaRespuesta(clave) + ": " + error;
    if (config_.opciones.codigoDePaso) texto += "  --" + paso_;
    linea(texto);
}

void OrderPull::lineaProgreso(const std::string& clave) {
    // The workstation clock comes from the context at each call, not from the run's start.
    linea(textoInicioCorrida(ctx_.horaEstacion()) + ": Procesando venta " + text::citaRespuesta(clave));
}

void OrderPull::linea(const std::string& texto) {
    ctx_.mEventos.add(texto);
    if (config_.opciones.bitacoraTienda) addStoreLog(ctx_.gLogEvento, texto);
}

EscritorDocumentos& OrderPull::escritor() {
    // Built on first use after each attempt's reset; the clock lambda holds the context pointer,
    // so it reads the time when it is called.
    if (!escritor_) {
        OpcionesEscritor opciones;
        opciones.notificaDoctos = ctx_.mail.gNOTIFICA_DOCTOS;
        opciones.descripciones = config_.descripciones;
        EngineContext* ctx = &ctx_;
        opciones.reloj = [ctx] { return ctx->horaEstacion(); };
        escritor_ = std::make_unique<EscritorDocumentos>(tr(), ctx_.mEventos, std::move(opciones));
    }
    return *escritor_;
}

void OrderPull::stage(const std::string& clave, const FilaPreparada& fila) {
    db::Query q(tr(),
                "INSERT INTO ZELTAR_DOCTOS_DET_TEMP (DOCTOS_DET_ID, TIENDA_LINEA_ID, PROCESO_ID, ID_TIENDA, ARTICULO_ID, "
                "PRECIO_UNITARIO, UNIDADES, TOTAL_PARTIDA, COMISION_TIENDA, SKU_VENTA) "
                "VALUES (-1, :TIENDA_LINEA_ID, :PROCESO_ID, :ID_TIENDA, :ARTICULO_ID, :PRECIO_UNITARIO, :UNIDADES, "
                ":TOTAL_PARTIDA, :COMISION_TIENDA, :SKU_VENTA)");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    // Passed as text, in the same form staged() filters on.
    q.setParam("PROCESO_ID", std::to_string(procesoId_));
    q.setParam("ID_TIENDA", clave);
    q.setParam("ARTICULO_ID", fila.articuloId);
    // Rounded to the columns' decimals (6, units 5), as the database would store them.
    q.setParam("PRECIO_UNITARIO", fila.precioUnitario.roundHalfEven(6));
    q.setParam("UNIDADES", fila.unidades.roundHalfEven(5));
    q.setParam("TOTAL_PARTIDA", fila.totalPartida.roundHalfEven(6));
    q.setParam("COMISION_TIENDA", fila.comisionTienda.roundHalfEven(6));
    // An empty SKU is stored as NULL rather than as an empty string.
    if (fila.skuVenta.empty())
        q.setNull("SKU_VENTA");
    else
        q.setParam("SKU_VENTA", fila.skuVenta);
    q.execute();
}

std::vector<FilaPreparada> OrderPull::staged(const std::string& clave) {
    db::Query q(tr(),
                "SELECT D.ARTICULO_ID, D.PRECIO_UNITARIO, D.UNIDADES, D.TOTAL_PARTIDA, D.COMISION_TIENDA, D.SKU_VENTA, "
                "(SELECT FIRST 1 C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C WHERE C.ARTICULO_ID = D.ARTICULO_ID) "
                "FROM ZELTAR_DOCTOS_DET_TEMP D "
                "WHERE D.TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND D.ID_TIENDA = :ID_TIENDA AND D.PROCESO_ID = :PROCESO_ID");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    q.setParam("ID_TIENDA", clave);
    q.setParam("PROCESO_ID", std::to_string(procesoId_));
    q.execute();
    std::vector<FilaPreparada> filas;
    while (q.next()) {
        FilaPreparada f;
        f.articuloId = q.field(0).asInt();
        f.precioUnitario = q.field(1).asDecimal();
        f.unidades = q.field(2).asDecimal();
        f.totalPartida = q.field(3).asDecimal();
        f.comisionTienda = q.field(4).asDecimal();
        f.skuVenta = q.field(5).asString();
        f.claveArticulo = q.field(6).asString();
        filas.push_back(std::move(f));
    }
    return filas;
}

int64_t OrderPull::vendedorPara(int64_t clienteId) {
    // The account customer's salesperson overrides the buyer's: with it set, every customer gets
    // it; with 0, the buyer's own is used, and 0 when the customer has none.
    if (vendedorId_ != 0) return vendedorId_;
    db::Query q(tr(), "SELECT VENDEDOR_ID FROM CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID");
    q.setParam("CLIENTE_ID", clienteId);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

}  // namespace sorvex::engine::connectors
