#pragma once
// The order pull every store shares: the frame of one store account's document run. The store
// supplies the fetching (count, pages, since-id or offset paging) and the mapping of one order; this
// routine owns the transaction, the run values, the per-order savepoint and the run's end.
//
// One run (OrderPull::run), in this order:
//   1. The main transaction ctx.trTrans is rolled back and started afresh (Inicializar_Transacciones
//      "N"); with PullOptions::bitacoraTienda the store log ctx.gLogEvento is emptied. Marker
//      `inicio`. The process id is drawn from GEN_CATALOGO_ID: it is the PROCESO_ID of every row
//      the run stages (stage()).
//   2. The account check: PullConfig::verificar, by default Validaciones with the account's store
//      code (it writes its own start and settings lines and gives the store row id, price list and
//      stock warehouses). A check that returns False, or leaves a non-empty (trimmed) error text,
//      ends the run before any request; False counts as a missing setting (error text "S").
//   3. Marker `validado`. The salesperson (VENDEDOR_ID of the account's configured customer, 0 when
//      it has none) and the shipping method (the first VIAS_EMBARQUE row, 0 when none) are read; the
//      period's dates come from ctx.fechaIni(lTipo) / ctx.fechaFin(lTipo).
//   4. The store's fetch (the `recorrer` argument of run()) requests the orders and hands each one
//      that has a key to orden(key, convert):
//        - the savepoint "GUARDAR" is set; marker `guardar`;
//        - an order that already has a processed mark for this store row (EscritorDocumentos::
//          YaProcesada) is passed over without a line; the writer does not check again when
//          `convert` writes it (EscritorDocumentos::OrdenRevisada);
//        - otherwise `convert` maps and writes it and says how it ended: Escrito (the created count
//          grows), Rechazado (rolled back to "GUARDAR"; the store wrote its own lines, or none);
//        - any std::exception from it is an order failure: the line "Error al procesar documento " +
//          key (quoted, text::citaRespuesta) + ": " + text (PullOptions::codigoDePaso adds "  --" + the marker), and a rollback to
//          "GUARDAR"; the run goes on with the next order;
//        - marker `ordenTerminada` (not after a failure); ctx.pump().
//      The store pumps after every page itself (ctx.pump()).
//   5. Run end: the single commit, then "Se crearon N documento(s)" (with bitacoraTienda: the line,
//      GuardaLog of the store log, then the commit); right after the commit PullConfig::trasConfirmar
//      (the buyer messages); marker `finCorrida`. When N >= 1 and ctx.mail.gNOTIFICA_DOCTOS is "S",
//      the notices of the account's document type and the platform are mailed in a transaction of
//      their own; marker `avisos`. Nothing before the commit is durable; a failure of the notices
//      does not undo the commit nor what trasConfirmar did.
//
// Run failure: any std::exception out of steps 1-5 other than an order failure (a reply that cannot
// be read, a page request that failed, a lost database connection, a failed commit).
//   - An attempt that had not committed is rolled back first; when it had written documents, the
//     event log gets kIntentoNoGuardado after their "Documento creado" lines and before anything
//     else of the run (the next attempt's lines or the failure line); with bitacoraTienda the store
//     log gets it too, after the count line when the commit itself failed. A committed attempt (the
//     notices failed) adds nothing.
//   - A text containing "Connection lost due" starts the run again from step 1 while attempts are
//     left (PullOptions::intentos, counting the first).
//   - Otherwise one line: text "S" gives PullTexts::sinConfiguracion; a text containing
//     "Connection timeout" gives PullTexts::tiempoAgotado; any other text "Error al sincronizar
//     Pedidos: " + text, or with codigoDePaso "Error al sincronizar Pedidos: COD: " + marker + " - " +
//     ctx.requests.gUltimoPaso + " - " + text (PullConfig::lineaFalloCorrida replaces this rule, and
//     PullConfig::lineaFalloTienda gives the store log a text of its own for it).
//   - With PullOptions::correoFallo, Mailer::NotificaFalloCorrida(text) (the failure mail, or the
//     no-mail-account line).
//   - The main transaction is rolled back (a failure of that rollback is ignored): nothing of the run
//     stays. With bitacoraTienda the store log is then saved (GuardaLog) and committed; after a
//     committed attempt (the notices failed) the row that attempt saved is completed instead
//     (CompletaLog), so the run keeps one store-log row holding each of its lines once.
// run() never throws a std::exception. CorridaCancelada (ctx.pump() once the program is closing) is
// not one and passes through to the driver: the caller must not catch it either.
//
// Lines go to the event log ctx.mEventos through linea(), which with bitacoraTienda also appends
// them to the store log. Window thread only; one run at a time per EngineContext.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/document_writer.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::connectors {

class OrderPull;

// The line of a failed attempt whose written documents were rolled back (event log, and store log).
inline constexpr std::string_view kIntentoNoGuardado =
    "Los documentos de este intento no se guardaron; se crearán en la siguiente sincronización.";

// The store account whose orders are pulled.
struct PullAccount {
    std::string tienda;      // store code ("S2", "M", ...): the default account check's argument
    int64_t clienteId = 0;   // the account's configured customer: the run's salesperson comes from it
    std::string tipoDocto;   // the account's document type as stored: the notices
};

struct PullTexts {
    std::string plataforma;  // "Shopify", "Mercado Libre": the notices' platform name
    // A failed settings check (error text "S").
    std::string sinConfiguracion = "No fue posible sincronizar documentos, revise su configuración.  ";
    // A run failure whose text contains "Connection timeout".
    std::string tiempoAgotado;
};

// Step markers the routine sets (empty: that step leaves the marker as it is). The store sets its own
// markers with paso(); the current one reaches the user in the failure lines (codigoDePaso).
struct PullMarkers {
    std::string inicio;          // run start: process id and account check
    std::string validado;        // the check passed: salesperson and shipping method
    std::string guardar;         // an order's savepoint is set: the processed check
    std::string ordenTerminada;  // an order ended, written or passed over
    std::string finCorrida;      // commit and the count line done
    std::string avisos;          // notices done
};

struct PullOptions {
    int intentos = 1;             // run starts in all on a failure containing "Connection lost due"
    bool bitacoraTienda = false;  // lines also go to the store log, which GuardaLog saves at the end
    bool correoFallo = false;     // a failed run mails NotificaFalloCorrida
    bool codigoDePaso = false;    // failure lines carry the step marker (see the top of this file)
    // The notices are mailed at the run's end (step 5). False for the stores that mail none: with
    // notices on, their rows stay queued.
    bool avisos = true;
    // Without bitacoraTienda: the count line "Se crearon N documento(s)" closes the run, after the
    // notices' lines, instead of following the commit.
    bool cuentaTrasAvisos = false;
};

struct PullConfig {
    PullAccount cuenta;
    PullTexts textos;
    PullMarkers marcadores;
    PullOptions opciones;
    // The account check; sets the run's store row id (and what else the store needs) and returns
    // False or a non-empty `error` to end the run. Empty: Validaciones(cuenta.tienda).
    std::function<bool(OrderPull&, std::string& error)> verificar;
    // Replaces the run-failure line for texts other than "S" and time-outs.
    std::function<std::string(OrderPull&, const std::string& error)> lineaFalloCorrida;
    // With bitacoraTienda: the store log's own text of the line lineaFalloCorrida gives (empty: the
    // store log gets the same line as the event log).
    std::function<std::string(OrderPull&, const std::string& error)> lineaFalloTienda;
    // The document writer's Mercado Libre description look-up (article creation); none: empty.
    DescripcionArticuloML* descripciones = nullptr;
    // What may happen only once the orders are durable (a message to the buyer): called once, right
    // after the commit of step 5 and before the notices, by the attempt that committed; never by an
    // attempt that failed before its commit. A failure of the notices afterwards does not undo it.
    // It must not throw.
    std::function<void(OrderPull&)> trasConfirmar;
};

// How orden() left one order.
enum class DesenlaceOrden {
    YaProcesada,  // it had its processed mark already: passed over, `convert` not called
    Escrita,      // written and counted
    Rechazada,    // `convert` rolled it back (FinOrden::Rechazado)
    Fallida,      // an order failure: its line, rolled back
};

// How one order's conversion ended (an order failure is an exception instead).
enum class FinOrden {
    Escrito,    // document and processed mark written: counted
    Rechazado,  // not written: rolled back to "GUARDAR" (the store wrote the reasons, or nothing)
};

// One staged order row (ZELTAR_DOCTOS_DET_TEMP), as written and as read back.
struct FilaPreparada {
    int64_t articuloId = 0;
    db::Decimal precioUnitario;
    db::Decimal unidades;
    db::Decimal totalPartida;
    db::Decimal comisionTienda;
    std::string skuVenta{};       // at most 20 characters; empty writes NULL
    std::string claveArticulo{};  // read back: the article's first CLAVE_ARTICULO ("" when none)
};

// How one run ended (the workers return False whatever it is; tests read it).
struct ResultadoPull {
    bool ok = false;       // the run reached its end
    int creados = 0;       // documents written and committed
    int intentos = 0;      // run starts made
    std::string error;     // the run failure's text
};

class OrderPull {
public:
    using Recorrido = std::function<void(OrderPull&)>;
    using Conversion = std::function<FinOrden(OrderPull&)>;

    OrderPull(EngineContext& ctx, PullConfig config);
    ~OrderPull();
    OrderPull(const OrderPull&) = delete;
    OrderPull& operator=(const OrderPull&) = delete;

    // The whole run (see the top of this file).
    ResultadoPull run(int lTipo, const Recorrido& recorrer);

    // ---- for the store's fetch and conversion ----
    // One order with its key (the processed mark's ID_TIENDA); see step 4.
    DesenlaceOrden orden(const std::string& clave, const Conversion& convertir);
    // The order-failure line alone, for a failure the store catches before orden() (no rollback).
    void falloOrden(const std::string& clave, const std::string& error);
    // "dd/mm/yy hh:nn:ss: Procesando venta " + key (quoted, text::citaRespuesta), with the workstation clock.
    void lineaProgreso(const std::string& clave);
    // One line to the event log (and the store log with bitacoraTienda).
    void linea(const std::string& texto);

    void paso(std::string marcador) { paso_ = std::move(marcador); }
    const std::string& paso() const { return paso_; }

    // The writer of this run: notices by ctx.mail.gNOTIFICA_DOCTOS, the workstation clock.
    EscritorDocumentos& escritor();
    // Stages one mapped line of an order under this run's process id and store row id.
    void stage(const std::string& clave, const FilaPreparada& fila);
    // The order's staged rows of this run, in the order the database gives them.
    std::vector<FilaPreparada> staged(const std::string& clave);
    // The salesperson of a sales document whose customer is `clienteId`: the run's salesperson when it
    // is not 0, otherwise that customer's own (0 when none).
    int64_t vendedorPara(int64_t clienteId);

    EngineContext& ctx() { return ctx_; }
    db::Transaction& tr() { return *ctx_.trTrans; }
    const PullConfig& config() const { return config_; }

    // Run values, valid from the step that sets them.
    int lTipo() const { return lTipo_; }
    int64_t procesoId() const { return procesoId_; }
    int tiendaLineaId = 0;  // the account's ZELTAR_TIENDAS_LINEA row (set by the account check)
    int precioId = 0;
    int almacenId = 0;
    std::string opcionAlmacen;
    int64_t vendedorId() const { return vendedorId_; }
    int64_t viaEmbarqueId() const { return viaEmbarqueId_; }
    const std::string& fechaIni() const { return fechaIni_; }  // "yyyy-mm-dd"
    const std::string& fechaFin() const { return fechaFin_; }  // "yyyy-mm-dd"
    int creados() const { return creados_; }

private:
    void runOnce(const Recorrido& recorrer);
    // After a failed attempt: its rollback and, when it wrote documents, the line that they are gone.
    void descartaIntento();
    // Rolls the main transaction back when it is active; a failed rollback is ignored.
    void deshaz();
    void falloCorrida(const std::string& error);
    void marca(const std::string& marcador) {
        if (!marcador.empty()) paso_ = marcador;
    }

    EngineContext& ctx_;
    PullConfig config_;
    std::unique_ptr<EscritorDocumentos> escritor_;
    int lTipo_ = 0;
    int64_t procesoId_ = 0;
    int64_t vendedorId_ = 0;
    int64_t viaEmbarqueId_ = 0;
    std::string fechaIni_, fechaFin_;
    int creados_ = 0;
    bool confirmado_ = false;  // this attempt's commit went through
    int64_t logGuardado_ = 0;  // the store-log row this attempt saved before its commit (0: none)
    std::string paso_;
};

}  // namespace sorvex::engine::connectors
