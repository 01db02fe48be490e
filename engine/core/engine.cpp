/*
 * Runs the store synchronisation service. Conectar attaches with Conexion.ini beside the program
 * and opens four transactions on one attachment. FormShow checks the database and metadata
 * versions and loads the settings. VerificaEventos then queues due runs as pending ZELTAR_LOG
 * rows, and tEjecutaEventoTimer runs the oldest due row as a document or article run. Each run is
 * held by a Corrida guard, visits the store workers in kOrdenCuentas order on trTrans, and, unless
 * cancelled or cut, stores its event log through trTransLog. A lost attachment is reported once,
 * the cut run's lines are carried into the next stored log, and reattaching is retried with
 * growing pauses.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "shared/conexion_ini.h"
#include "shared/gencatid.h"
#include "shared/transacciones.h"

namespace sorvex::engine {

namespace fs = std::filesystem;

namespace {

// The highest VERSION_DB must be at least this. A lower value, or no row at all, stops start-up.
constexpr int kVersionOrdaxis = 1257;
// The ZELTAR_VERSION value must match this exactly: Verifica_Tabla refuses both a lower and a
// higher value.
constexpr int kVersionMetadatos = 107;

// The order in which both drivers visit the store accounts.
constexpr std::array<std::pair<StoreKind, int>, 15> kOrdenCuentas{{
    {StoreKind::Amazon, 1},
    {StoreKind::MercadoLibre, 1},
    {StoreKind::MercadoLibre, 2},
    {StoreKind::MercadoLibre, 3},
    {StoreKind::WooCommerce, 1},
    {StoreKind::WooCommerce, 2},
    {StoreKind::WooCommerce, 3},
    {StoreKind::WooCommerce, 4},
    {StoreKind::Shopify, 1},
    {StoreKind::Shopify, 2},
    {StoreKind::Shopify, 3},
    {StoreKind::Magento, 1},
    {StoreKind::PrestaShop, 1},
    {StoreKind::Ebay, 1},
    {StoreKind::Linio, 1},
}};

// Blanks and control characters off both ends, as the settings values are compared.
std::string recorta(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// Parses a whole decimal int. One leading '+' is allowed, which std::from_chars itself refuses.
// Trailing text or overflow fails, and valor is written only on success. "+72" gives 72, while
// "72h", "" and "+-5" give false.
bool enteroDeTexto(std::string_view s, int& valor) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // Once the '+' is gone, from_chars would accept "-5", so a sign pair is refused here.
        if (!s.empty() && s.front() == '-') return false;
    }
    if (s.empty()) return false;
    int n = 0;
    const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || fin != s.data() + s.size()) return false;
    valor = n;
    return true;
}

// The driver's message on one line, without its closing full stop: it goes inside a sentence.
std::string enUnaLinea(std::string_view mensaje) {
    // "Timeout.\r\n" becomes "Timeout. - ", and then "Timeout" once the trailing dots, blanks and
    // dashes are cut.
    std::string out;
    for (char c : mensaje) {
        if (c == '\r') continue;
        if (c == '\n')
            out += " - ";
        else
            out += c;
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ' || out.back() == '-')) out.pop_back();
    return out;
}

// Used on cleanup paths: a null or inactive transaction is left alone, and a failing rollback is
// swallowed so the caller's own handling goes on.
void rollbackSilencioso(db::Transaction* tr) {
    try {
        if (tr && tr->isActive()) tr->rollback();
    } catch (const std::exception&) {
    }
}

}  // namespace

// Blanks are trimmed first, so " 48 " reads as 48.
bool horasEnteras(std::string_view texto, int& horas) { return enteroDeTexto(recorta(texto), horas); }

int diasDeHoras(int horas) {
    // ceil(horas / 24) for either sign; the four-decimal rounding before it never lands on a whole day.
    const int q = horas / 24;
    // Integer division truncates toward zero. 72 gives 3, and 50 gives 2 with remainder 2, so 3.
    // -30 gives -1 with remainder -6, which stays -1.
    return (horas % 24 > 0) ? q + 1 : q;
}

// Day/month/two-digit-year stamp that opens each run's lines and each connection line.
std::string textoInicioCorrida(const db::Timestamp& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d", t.day, t.month, t.year % 100, t.hour, t.minute,
                  t.second);
    return buf;
}

std::string textoFechaHora(const db::Timestamp& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return buf;
}

std::string textoFecha(const db::Timestamp& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.day, t.month, t.year);
    return buf;
}

// Marks a run as working for as long as the driver runs: no second run starts, and messages meant for
// the user go to the event log.
class Engine::Corrida {
public:
    // corridaRegistrada_ starts false for each run. Log and UpdateLog set it once the run's text
    // is stored, which tells finCorridaConexion whether the lines still need carrying.
    explicit Corrida(Engine& e) : e_(e) {
        e_.corridaEnCurso_ = true;
        e_.ctx_.gCorridaActiva = true;
        e_.corridaRegistrada_ = false;
    }
    // Runs on every exit from the driver, exceptions included, so the busy flags are always
    // cleared. A throw from finCorridaConexion is dropped so it cannot leave the destructor.
    ~Corrida() {
        try {
            e_.finCorridaConexion();
        } catch (...) {
        }
        e_.corridaEnCurso_ = false;
        e_.ctx_.gCorridaActiva = false;
    }
    // Not copyable, so the flags are set and cleared exactly once per run.
    Corrida(const Corrida&) = delete;
    Corrida& operator=(const Corrida&) = delete;

private:
    Engine& e_;
};

Engine::Engine(ui::UiServices& ui, CargaAjustes ObtenerDatosTienda, Options options)
    : ctx_(ui, options.http), ObtenerDatosTienda_(std::move(ObtenerDatosTienda)), options_(std::move(options)) {}

Engine::~Engine() = default;

fs::path Engine::archivoConexion() const { return options_.carpetaPrograma / "Conexion.ini"; }

void Engine::notificar() {
    if (onEstado) onEstado();
}

// The new log opens with the count of cut runs dropped for space, then the kept cut runs' lines,
// then the connection lines. lineasDeCortadas_ marks where the cut runs end. A run that is cut in
// turn then carries its connection lines and its own lines, but not the older runs again.
void Engine::limpiarEventos() {
    ctx_.mEventos.clear();
    if (onEventosLimpiados) onEventosLimpiados();
    // What the runs the loss cut wrote, and what happened to the connection since, open this run's log.
    if (cortadasOmitidas_ > 0)
        ctx_.mEventos.add(std::to_string(cortadasOmitidas_) + std::string(textos::kCortadasOmitidas));
    for (const auto& corrida : cortadas_)
        for (const auto& linea : corrida) ctx_.mEventos.add(linea);
    lineasDeCortadas_ = ctx_.mEventos.lines().size();
    for (const auto& linea : arrastre_) ctx_.mEventos.add(linea);
}

// Called once a stored log holds everything carried, so nothing is stored twice.
void Engine::olvidaArrastre() {
    cortadas_.clear();
    cortadasOmitidas_ = 0;
    arrastre_.clear();
    lineasDeCortadas_ = 0;
}

// ------------------------------------------------------------------------------------------------
// Start-up

bool Engine::Conectar() {
    const fs::path archivo = archivoConexion();
    std::error_code ec;
    if (!fs::exists(archivo, ec)) return false;  // no file, no attempt: the version check ends the program
    try {
        const ConexionValues valores = LeeConexion(archivo);
        ctx_.connection = db::Connection::attach(engineConnectionSpec(valores));
        // trTrans does the runs' work and the settings reads, trTransLog the queue and log rows,
        // and trMetadatos the version check.
        ctx_.trTrans = std::make_unique<db::Transaction>(*ctx_.connection);
        ctx_.trTransLog = std::make_unique<db::Transaction>(*ctx_.connection);
        ctx_.trMetadatos = std::make_unique<db::Transaction>(*ctx_.connection);
        // Read-only: the scheduler's reads and the server clock keep it open between ticks.
        ctx_.trTransDcotos = std::make_unique<db::Transaction>(
            *ctx_.connection, db::TxOptions{db::Isolation::ReadCommitted, true, 5});
        estado_.empresa = valores.empresa;
        estado_.usuario = valores.usuario;
        notificar();
        return true;
    } catch (const std::exception&) {
        // Reset in reverse order of creation, so no transaction outlives the connection it was
        // opened on.
        ctx_.trTransDcotos.reset();
        ctx_.trMetadatos.reset();
        ctx_.trTransLog.reset();
        ctx_.trTrans.reset();
        ctx_.connection.reset();
        falloDeArranque(std::string(textos::kNoConecta), true);
        return false;
    }
}

// Compares the highest VERSION_DB with VERSION_ORDAXIS. Any exception, including having no
// connection, gives the failure text instead of the low-version text. Either failure ends start-up
// through falloDeArranque, shown as information.
bool Engine::VerificaVersionQdx(int VERSION_ORDAXIS) {
    std::string_view fallo;
    try {
        if (!ctx_.connected()) throw std::runtime_error("Sin conexión");
        Inicializar_Transacciones(*ctx_.trMetadatos, "S");
        int64_t version = 0;
        {
            db::Query q(*ctx_.trMetadatos, "SELECT MAX(VERSION_DB) VERSION FROM VERSIONES_DB");
            q.execute();
            if (q.next()) version = q.field("VERSION").asInt();
        }
        if (version < VERSION_ORDAXIS) fallo = textos::kVersionOrdaxisBaja;
        Inicializar_Transacciones(*ctx_.trMetadatos, "N");
    } catch (const std::exception&) {
        fallo = textos::kVersionOrdaxisFalla;
    }
    if (fallo.empty()) return true;
    falloDeArranque(std::string(fallo), false);
    return false;
}

// Leaves trTrans started for FormShow. Having no ZELTAR_VERSION row reads as 0, which counts as
// too low.
bool Engine::Verifica_Tabla() {
    std::string_view fallo;
    try {
        if (!ctx_.connected()) throw std::runtime_error("Sin conexión");
        if (!ctx_.trTrans->isActive()) ctx_.trTrans->start();
        int64_t version = 0;
        db::Query q(*ctx_.trTrans, "SELECT MAX(VERSION) VERSION FROM ZELTAR_VERSION");
        q.execute();
        if (q.next()) version = q.field("VERSION").asInt();
        if (version < kVersionMetadatos) fallo = textos::kMetadatosBajos;
        if (version > kVersionMetadatos) fallo = textos::kMetadatosAltos;
    } catch (const std::exception&) {
        fallo = textos::kMetadatosFalla;
    }
    if (fallo.empty()) return true;
    falloDeArranque(std::string(fallo), false);
    return false;
}

// A missing setting reads as an empty string, so callers see a blank value. blob selects
// VALOR_BLOB instead of VALOR.
std::string Engine::leeConfig(std::string_view nombre, bool blob) {
    db::Transaction& tr = *ctx_.trTrans;
    if (!tr.isActive()) tr.start();
    db::Query q(tr, blob ? "SELECT VALOR_BLOB FROM ZELTAR_CONFIG WHERE NOMBRE = :NOMBRE"
                         : "SELECT VALOR FROM ZELTAR_CONFIG WHERE NOMBRE = :NOMBRE");
    q.setParam("NOMBRE", nombre);
    q.execute();
    return q.next() ? q.field(0).asString() : std::string();
}

// The order matters. The version checks come before any work, and the temporary products are
// cleared and committed on their own. Settings and schedules are read next, and the schedule is
// started or stopped. Only then are the hours fields and date windows set and the queue loaded.
// Any exception ends the program through falloDeArranque.
bool Engine::FormShow() {
    if (terminando_) return false;
    // Both kinds are marked idle, so verificaTipo may queue either.
    gProcesaArtTim = "N";
    gProcesaDocTim = "N";
    estado_.lSincVisible = false;
    estado_.lSinc = "Detenido";

    if (!VerificaVersionQdx(kVersionOrdaxis)) return false;
    if (!Verifica_Tabla()) return false;

    try {
        reiniciaTrTrans();
        {
            db::Query q(*ctx_.trTrans, "DELETE FROM ZELTAR_PRODUCTOS_TEMP ");
            q.execute();
        }
        // The delete is committed by itself, before any setting is read.
        ctx_.trTrans->commit();

        reiniciaTrTrans();
        MailSettings& m = ctx_.mail;
        m.gMAILS_RECEPTOR = recorta(leeConfig("MAILS_RECEPTOR", false));
        m.gSMTP = recorta(leeConfig("SERVIDOR_SMTP", false));
        m.gCORREO = recorta(leeConfig("MAIL_EMISOR", false));
        m.gPUERTO = recorta(leeConfig("PUERTO", false));
        m.gPASS = recorta(leeConfig("PASS_EMISOR", false));
        int n = 0;
        // A blank or non-numeric SSL or TLS setting reads as 0.
        m.gSSL = enteroDeTexto(recorta(leeConfig("SSL", false)), n) ? n : 0;
        n = 0;
        m.gTLS = enteroDeTexto(recorta(leeConfig("TLS", false)), n) ? n : 0;
        ctx_.gEnviaSoloArtModif = leeConfig("ENVIA_SOLO_MODIF", false);
        // "A" fills the article frequency id and time, "P" the document ones. With no row both
        // stay 0, and verificaTipo later reports the missing time or hours.
        for (const char* tipo : {"A", "P"}) {
            db::Query q(*ctx_.trTrans, "SELECT FRECUENCIA_ID, OPCION, TIEMPO FROM ZELTAR_FRECUENCIAS WHERE TIPO = :TIPO");
            q.setParam("TIPO", tipo);
            q.execute();
            int id = 0, tiempo = 0;
            if (q.next()) {
                id = static_cast<int>(q.field("FRECUENCIA_ID").asInt());
                tiempo = static_cast<int>(q.field("TIEMPO").asInt());
            }
            (tipo[0] == 'A' ? ctx_.gFrecuenciaArtID : ctx_.gFrecuenciaDocID) = id;
            (tipo[0] == 'A' ? ctx_.stores.gTiempoArt : ctx_.stores.gTiempoPed) = tiempo;
        }

        estado_.tGrabaEjecuciones = true;

        // Only the exact value "S" starts the automatic schedule; anything else, including a
        // missing setting, stops it.
        if (leeConfig("INICIO_ATM", false) == "S")
            Iniciar();
        else
            Detener();

        m.gNOTIFICA_DOCTOS = recorta(leeConfig("NOTIFICA_DOCTOS", false));
        m.gASUNTO = recorta(leeConfig("ASUNTO_DOCTOS", true));
        m.gMENSAJE = recorta(leeConfig("MENSAJE_DOCTOS", true));
        m.gCC = recorta(leeConfig("CC_DOCTOS", true));

        // The hours fields come from the ini file. A missing file gives empty text, which
        // horasDeCampo below replaces with "72".
        estado_.eDiasArticulosT = OptieneIni("1");
        estado_.eDiasArticulosM = OptieneIni("2");

        // The automatic and manual windows start the same. With "72" hours each runs from 3 days
        // before the server time up to that time.
        const int dias = diasDeHoras(horasDeCampo(estado_.eDiasArticulosT));
        const db::Timestamp fin = ctx_.horaServidor();
        const db::Timestamp inicio = fin.addDays(-dias);
        ctx_.dbdtpFechaIni = inicio;
        ctx_.dbdtpFechaFin = fin;
        ctx_.dbdtpFechaIniMan = inicio;
        ctx_.dbdtpFechaFinMan = fin;

        reabrirCola();
    } catch (const std::exception& e) {
        // A half-started engine would sit there without its schedules: the failure ends it as the
        // checks do, so a service manager sees it and nobody waits for runs that never come.
        falloDeArranque(e.what(), true);
        return false;
    }
    notificar();
    return true;
}

// terminando_ is set first, so the timer, the buttons and baseDisponible refuse to start anything.
// Only trTrans is rolled back here, and a failing disconnect is ignored.
void Engine::cierraConexion() {
    terminando_ = true;
    estado_.tGrabaEjecuciones = false;
    estado_.tEjecutaEvento = false;
    rollbackSilencioso(ctx_.trTrans.get());
    try {
        if (ctx_.connection) ctx_.connection->disconnect();
    } catch (const std::exception&) {
    }
}

// Stamped with the workstation clock, since the server may be what is away. Besides going to
// stderr and the current log, the line is kept in arrastre_ so the next run's log opens with it.
void Engine::anotaConexion(std::string_view texto) {
    const std::string linea = textoInicioCorrida(ctx_.horaEstacion()) + ": " + std::string(texto);
    std::fprintf(stderr, "%s\n", linea.c_str());
    std::fflush(stderr);
    arrastre_.push_back(linea);
    ctx_.mEventos.add(linea);
}

// Does nothing while the attachment has no lost error. The first call of an outage announces it
// and resets the retry state, so the first reattach is due at once. Every call detaches, ignoring
// errors.
void Engine::notaPerdida() {
    if (!ctx_.connection || !ctx_.connection->lostError()) return;
    if (!conexionPerdida_) {
        conexionPerdida_ = true;
        intentosFallidos_ = 0;
        proximoIntento_ = {};
        anotaConexion(std::string(textos::kConexionPerdida) + enUnaLinea(ctx_.connection->lostError()->what()) +
                      std::string(textos::kSeReconectara));
    }
    try {
        ctx_.connection->disconnect();
    } catch (const std::exception&) {
    }
}

// Acts only when the attachment was lost. If the run's log was not stored, its lines from
// lineasDeCortadas_ onward become one carried cut run.
void Engine::finCorridaConexion() {
    if (!ctx_.connection || !ctx_.connection->lostError()) return;
    if (!corridaRegistrada_) {
        // The cut run's own lines (with the connection's lines it opened with) are carried; only the
        // last few runs, so an outage that cuts run after run cannot grow the next stored log without end.
        const auto& lineas = ctx_.mEventos.lines();
        // std::min guards against a log shorter than the marker.
        const size_t desde = std::min(lineasDeCortadas_, lineas.size());
        cortadas_.emplace_back(lineas.begin() + static_cast<std::ptrdiff_t>(desde), lineas.end());
        arrastre_.clear();
        // Keeps at most kCorridasArrastradas cut runs. Each dropped run is only counted, for the
        // opening line of the next log.
        while (cortadas_.size() > kCorridasArrastradas) {
            cortadas_.pop_front();
            ++cortadasOmitidas_;
        }
    }
    notaPerdida();
}

// Returns true when attached. Otherwise it reattaches only after a noted loss and outside a run. A
// reattach already under way is polled without waiting. A new one starts when porBoton is set or
// the retry time has come, and is waited on for up to one second. A failure lengthens the pause; a
// success clears the retry state and writes a restored line.
bool Engine::baseDisponible(bool porBoton) {
    if (terminando_ || !ctx_.connection) return false;
    notaPerdida();
    if (ctx_.connected()) return true;
    // Not while a run is below us in the call stack (this comes from its event pump): on a new
    // attachment it would go on in fresh transactions, its first part gone with the old one.
    if (!conexionPerdida_ || corridaEnCurso_) return false;
    db::Connection& conexion = *ctx_.connection;
    bool vuelta = false;
    try {
        if (conexion.reconnecting()) {
            vuelta = conexion.finishReconnect(std::chrono::milliseconds(0));
        } else if (porBoton || ctx_.ui.now() >= proximoIntento_) {
            conexion.startReconnect(kPlazoIntento);
            // A database that is there answers within this; one that is not holds the window no longer.
            vuelta = conexion.finishReconnect(std::chrono::milliseconds(1000));
        }
    } catch (const std::exception&) {
        // Still away: said once already. The next attempt waits a pause that grows up to the
        // producer's tick.
        ++intentosFallidos_;
        // The pause doubles with each failure after the first, up to a cap. Failures 1, 2 and 3
        // wait kPausaPrimera, then twice and four times it, unless kPausaMaxima is smaller.
        auto pausa = kPausaPrimera;
        for (int i = 1; i < intentosFallidos_ && pausa < kPausaMaxima; ++i) pausa *= 2;
        proximoIntento_ = ctx_.ui.now() + std::min(pausa, kPausaMaxima);
    }
    // A reattach that neither succeeded nor threw leaves the retry time unchanged. A pending one
    // is polled on the next call.
    if (!vuelta) {
        // Only a button press tells the user; scheduled ticks stay silent.
        if (porBoton) ctx_.mEventos.add(std::string(textos::kSinBase));
        return false;
    }
    conexionPerdida_ = false;
    intentosFallidos_ = 0;
    anotaConexion(textos::kConexionRestablecida);
    return true;
}

// Rethrows a copy of the stored lost error, so a run stops at the next account boundary instead of
// going on with a dead attachment.
void Engine::sigueConectado() const {
    if (ctx_.connection && ctx_.connection->lostError()) throw *ctx_.connection->lostError();
}

void Engine::terminar() {
    cierraConexion();
    ctx_.ui.requestExit();
    notificar();
}

void Engine::falloDeArranque(const std::string& texto, bool esError) {
    // Disconnected before the message: without a display the message is where the program ends.
    cierraConexion();
    notificar();
    if (esError)
        ctx_.ui.startupError(texto);
    else
        ctx_.ui.startupInformation(texto);
    // After the message, asks the UI for a failure exit.
    ctx_.ui.requestFailureExit();
}

// ------------------------------------------------------------------------------------------------
// Scheduler and queue

bool Engine::hayPendiente(const std::string& tipo) {
    // Read-only and left open between ticks. A row with LOG_ID 0 does not count as pending.
    db::Transaction& tr = *ctx_.trTransDcotos;
    if (!tr.isActive()) tr.start();
    db::Query q(tr, "SELECT FIRST 1 LOG_ID FROM ZELTAR_LOG WHERE PROCESO = :PROCESO AND ESTATUS = 'N'");
    q.setParam("PROCESO", tipo);
    q.execute();
    return q.next() && q.field(0).asInt() != 0;
}

// Any text other than "DOC" is treated as the article kind. With an option other than "H", one row
// is queued tiempo minutes after the server time: 30 minutes at 10:00 queues 10:30. With "H", a
// row is queued for now if a configured hour matches the current hour and minute.
void Engine::verificaTipo(const std::string& tipo) {
    const bool doc = tipo == "DOC";
    // A kind is busy while its run works or while a row of it waits: deleting that row, or a queue
    // insert that failed, leaves the kind free to be queued again.
    if ((doc ? gProcesaDocTim : gProcesaArtTim) == "S") return;
    if (hayPendiente(tipo)) return;

    db::Transaction& tr = *ctx_.trTransDcotos;
    std::string opcion;
    {
        db::Query q(tr, "SELECT OPCION FROM ZELTAR_FRECUENCIAS WHERE TIPO = :TIPO ");
        q.setParam("TIPO", doc ? "P" : "A");
        q.execute();
        if (q.next()) opcion = q.field(0).asString();
    }

    // Any option other than "H", including no row, is the interval mode.
    if (opcion != "H") {
        const int tiempo = doc ? ctx_.stores.gTiempoPed : ctx_.stores.gTiempoArt;
        if (tiempo <= 0) {
            ctx_.mEventos.add(doc ? "No se ha configurado el tiempo para sincronización de documentos. Agregar desde "
                                    "el configurador en la sección Parámetros Generales."
                                  : "No se ha configurado el tiempo para sincronización de artículos. Agregar desde "
                                    "el configurador en la sección Parámetros Generales.");
            return;
        }
        GrabaEjecuciones(tipo, ctx_.horaServidor().addMinutes(tiempo));
        return;
    }

    // The hours mode uses the frequency id FormShow read. With no hours rows nothing is queued and
    // the user is told.
    const int frecuenciaId = doc ? ctx_.gFrecuenciaDocID : ctx_.gFrecuenciaArtID;
    int64_t conteo = 0;
    {
        db::Query q(tr, "SELECT COUNT(*) AS CONTEO FROM ZELTAR_FRECUENCIAS_HORAS WHERE FRECUENCIA_ID = :FRECUENCIA_ID ");
        q.setParam("FRECUENCIA_ID", frecuenciaId);
        q.execute();
        if (q.next()) conteo = q.field("CONTEO").asInt();
    }
    if (conteo == 0) {
        ctx_.mEventos.add(doc ? "No se han agregado frecuencias de hora para la sincronización de documentos. "
                                "Agréguelas desde el configurador en la sección Parámetros Generales."
                              : "No se han agregado frecuencias de hora para la sincronización de artículos. "
                                "Agréguelas desde el configurador en la sección Parámetros Generales.");
        return;
    }
    const db::Timestamp ahora = ctx_.horaServidor();
    std::vector<db::Timestamp> horas;
    {
        db::Query q(tr, "SELECT HORA FROM ZELTAR_FRECUENCIAS_HORAS WHERE FRECUENCIA_ID = :FRECUENCIA_ID ORDER BY HORA DESC ");
        q.setParam("FRECUENCIA_ID", frecuenciaId);
        q.execute();
        while (q.next()) horas.push_back(q.field(0).asTimestamp());
    }
    // Several matching hours call GrabaEjecuciones again, but it finds the row just queued and
    // adds nothing.
    for (const auto& h : horas) {
        if (h.hour == ahora.hour && h.minute == ahora.minute) GrabaEjecuciones(tipo, ahora);
    }
}

// Documents are checked before articles. A failure in either skips the rest of this tick.
void Engine::VerificaEventos() {
    if (!baseDisponible()) return;
    try {
        verificaTipo("DOC");
        verificaTipo("ART");
    } catch (const std::exception&) {
        // A lost attachment goes to notaPerdida, which reports it once per outage.
        if (ctx_.connection->lostError())
            notaPerdida();  // said once, not at every tick while the database is away
        else
            ctx_.mEventos.add("Error al generar eventos.");
    }
}

// Rolls back anything left open in trTransLog, then checks and inserts in one fresh transaction.
// If a pending row of the kind already exists, it commits and adds nothing, so this method never
// adds a second pending row. Errors roll back silently, leaving the kind free to be queued at a
// later tick.
void Engine::GrabaEjecuciones(const std::string& TipoEjec, const db::Timestamp& FechaHora) {
    if (!ctx_.connected()) return;
    db::Transaction& tr = *ctx_.trTransLog;
    try {
        if (tr.isActive()) tr.rollback();
        tr.start();
        bool pendiente = false;
        {
            db::Query q(tr,
                        "SELECT FIRST 1 LOG_ID, FECHA_HORA FROM ZELTAR_LOG "
                        "WHERE PROCESO = :PROCESO AND ESTATUS = :ESTATUS ORDER BY FECHA_HORA DESC ");
            q.setParam("PROCESO", TipoEjec);
            q.setParam("ESTATUS", "N");
            q.execute();
            pendiente = q.next() && q.field("LOG_ID").asInt() != 0;
        }
        if (pendiente) {
            tr.commit();
            return;
        }
        {
            db::Query q(tr,
                        "INSERT INTO ZELTAR_LOG (LOG_ID, FECHA_HORA, PROCESO, ESTATUS) "
                        "VALUES (-1, :FECHA_HORA, :PROCESO, :ESTATUS); ");
            q.setParam("FECHA_HORA", FechaHora);
            q.setParam("PROCESO", TipoEjec);
            q.setParam("ESTATUS", "N");
            q.execute();
        }
        tr.commit();
        reabrirCola();
    } catch (const std::exception&) {
        rollbackSilencioso(&tr);
    }
}

// Pending rows come oldest first, with ties broken by id. cola_ is replaced only after the commit,
// so on an error the old queue stays. onCola fires in both cases.
void Engine::reabrirCola() {
    if (!ctx_.connected()) return;
    db::Transaction& tr = *ctx_.trTransLog;
    try {
        if (!tr.isActive()) tr.start();
        std::vector<FilaCola> filas;
        {
            db::Query q(tr,
                        "SELECT LOG_ID, FECHA_HORA, PROCESO, ESTATUS FROM ZELTAR_LOG "
                        "WHERE ESTATUS = 'N' ORDER BY FECHA_HORA ASC, LOG_ID ASC");
            q.execute();
            while (q.next())
                filas.push_back({q.field("LOG_ID").asInt(), q.field("FECHA_HORA").asTimestamp(),
                                 q.field("PROCESO").asString()});
        }
        tr.commit();
        cola_ = std::move(filas);
    } catch (const std::exception&) {
        rollbackSilencioso(&tr);
    }
    if (onCola) onCola();
}

void Engine::tEjecutaEventoTimer() {
    // While the close question is open no run starts: the answer must not wait for a run.
    if (terminando_ || corridaEnCurso_ || preguntandoCierre_ || !baseDisponible()) return;
    estado_.tEjecutaEvento = false;
    notificar();
    try {
        reabrirCola();
        // gLogID stays 0 with an empty queue, so nothing runs. Otherwise it names the front row,
        // even when that row is not yet due.
        gLogID = 0;
        FilaCola primera;
        if (!cola_.empty()) {
            primera = cola_.front();
            gLogID = primera.LOG_ID;
        }
        // A row runs only once the server time is past its FECHA_HORA. Its gLogID makes
        // cierraCorrida update that row instead of inserting a new one. Rows with any other
        // PROCESO value are not run.
        if (gLogID > 0 && ctx_.horaServidor() > primera.FECHA_HORA) {
            if (primera.PROCESO == "ART")
                SincArtManual(ctx_.gEnviaSoloArtModif);
            else if (primera.PROCESO == "DOC")
                SincDocumentos();
        }
    } catch (const std::exception&) {
    }
    // A loss during the run is noted before finDeCorrida, which carries out a close asked for
    // during the run.
    notaPerdida();
    finDeCorrida();
    if (terminando_) return;
    // The timer is re-armed only in automatic mode. Once the engine is terminating, nothing is
    // re-armed.
    estado_.tEjecutaEvento = automatico_;
    estado_.tGrabaEjecuciones = true;
    notificar();
}

void Engine::Iniciar() {
    // With the database away the schedule still starts: the ticks attach again, and every run loads
    // the settings itself.
    if (baseDisponible()) {
        try {
            ObtenerDatosTienda_(ctx_);
        } catch (const std::exception& e) {
            ctx_.mEventos.add(e.what());
        }
    } else if (!conexionPerdida_) {
        return;
    }
    // When baseDisponible refused and no loss was noted, the method has already returned without
    // starting. The manual controls stay disabled while the schedule is automatic.
    estado_.fechasManHabilitadas = false;
    estado_.btnSincArtHabilitado = false;
    estado_.btnSincArtPerioHabilitado = false;
    estado_.btnSincDocHabilitado = false;
    estado_.horasHabilitadas = false;
    estado_.fechasHabilitadas = false;
    estado_.Label1 = textos::kAutomaticaActivada;
    estado_.tEjecutaEvento = true;
    estado_.btnIniciarVisible = false;
    estado_.menuUtileriasVisible = false;
    estado_.btnDetenerVisible = true;
    automatico_ = true;
    notificar();
}

// Only the scheduling flags change; pending queue rows are not touched.
void Engine::Detener() {
    estado_.tEjecutaEvento = false;
    estado_.fechasManHabilitadas = true;
    estado_.btnSincArtHabilitado = true;
    estado_.btnSincArtPerioHabilitado = true;
    estado_.btnSincDocHabilitado = true;
    estado_.horasHabilitadas = true;
    estado_.fechasHabilitadas = true;
    estado_.btnIniciarVisible = true;
    estado_.menuUtileriasVisible = true;
    estado_.btnDetenerVisible = false;
    estado_.Label1 = textos::kAutomaticaDetenida;
    automatico_ = false;
    notificar();
}

// Stores a run that has no queue row as a new row, already marked 'P', holding the whole event
// text. After the commit the run counts as registered and the carried lines are forgotten, since
// the text now holds them. On failure a line is added and nothing is forgotten.
void Engine::Log(const std::string& lTipo) {
    if (!ctx_.trTransLog) return;
    db::Transaction& tr = *ctx_.trTransLog;
    try {
        // Anything left open in trTransLog is discarded first, so the insert commits alone.
        if (tr.isActive()) tr.rollback();
        tr.start();
        {
            db::Query q(tr,
                        "INSERT INTO ZELTAR_LOG (LOG_ID, FECHA_HORA, PROCESO, LOG, ESTATUS) "
                        "VALUES (:LOG_ID, :FECHA_HORA, :PROCESO, :LOG, 'P' );");
            q.setParam("LOG_ID", -1);
            q.setParam("FECHA_HORA", ctx_.horaServidor());
            q.setParam("PROCESO", lTipo);
            q.setParam("LOG", ctx_.mEventos.text());
            q.execute();
        }
        tr.commit();
        corridaRegistrada_ = true;
        olvidaArrastre();
        reabrirCola();
    } catch (const std::exception&) {
        ctx_.mEventos.add("Error al crear el log de eventos. ");
        rollbackSilencioso(&tr);
    }
}

// Marks queue row gLogID as processed and stores the run's event text. Unlike Log, it keeps an
// open trTransLog transaction instead of discarding it.
void Engine::UpdateLog() {
    if (!ctx_.trTransLog) return;
    db::Transaction& tr = *ctx_.trTransLog;
    try {
        if (!tr.isActive()) tr.start();
        {
            db::Query q(tr, "UPDATE ZELTAR_LOG SET ESTATUS = 'P', LOG = :LOG WHERE (LOG_ID = :LOG_ID); ");
            q.setParam("LOG", ctx_.mEventos.text());
            q.setParam("LOG_ID", static_cast<long long>(gLogID));
            q.execute();
        }
        tr.commit();
        corridaRegistrada_ = true;
        olvidaArrastre();
        reabrirCola();
    } catch (const std::exception& e) {
        ctx_.mEventos.add(std::string("Error al crear el log de eventos: ") + e.what());
        rollbackSilencioso(&tr);
    }
}

// Removes only a still-pending row with that id; a processed row or an unknown id changes nothing.
// verificaTipo may then queue the kind again.
void Engine::Button3Click(int64_t logIdSeleccionado) {
    if (!baseDisponible()) return;
    db::Transaction& tr = *ctx_.trTransLog;
    try {
        if (tr.isActive()) tr.rollback();
        tr.start();
        {
            db::Query q(tr, "DELETE FROM ZELTAR_LOG WHERE ESTATUS = 'N' AND LOG_ID = :LOG_ID ");
            q.setParam("LOG_ID", static_cast<long long>(logIdSeleccionado));
            q.execute();
        }
        tr.commit();
        reabrirCola();
    } catch (const std::exception& e) {
        ctx_.mEventos.add(std::string("Error al limpiar log de eventos: ") + e.what());
        rollbackSilencioso(&tr);
    }
}

// ------------------------------------------------------------------------------------------------
// Run drivers

void Engine::reiniciaTrTrans() {
    // Discards any uncommitted work before starting fresh.
    db::Transaction& tr = *ctx_.trTrans;
    if (tr.isActive()) tr.rollback();
    tr.start();
}

void Engine::cierraCorrida(const std::string& tipo) {
    // A run cut by a lost connection cannot be recorded: its row stays pending and the run is made
    // again, whole, once the database is back (its transaction went with the attachment).
    if (ctx_.connection && ctx_.connection->lostError()) return;
    // gLogID > 0 means the run came from the queue.
    if (gLogID > 0)
        UpdateLog();
    else
        Log(tipo);
}

// A run that failed as a whole is recorded like any other: its row gets the event log with the
// failure, so a scheduled row is not taken again and again, and the schedule goes on.
void Engine::fallaCorrida(const std::string& tipo, const std::string& mensaje) {
    ctx_.mEventos.add("Error al ejecutar la sincronización: " + mensaje);
    // The run's uncommitted work in trTrans is discarded before the failure is stored through
    // trTransLog.
    rollbackSilencioso(ctx_.trTrans.get());
    cierraCorrida(tipo);
}

void Engine::finDeCorrida() {
    // A close asked for during a run waits until the Corrida guard has cleared corridaEnCurso_.
    if (cierrePendiente_ && !corridaEnCurso_) terminar();
}

bool Engine::activa(StoreKind kind, int cuenta) const { return ctx_.stores.enabled(storeCode(kind, cuenta)); }

// Before each account, a stop request throws CorridaCancelada and a lost attachment is rethrown.
// The check after the loop catches a loss during the last account before the run is recorded.
// Disabled accounts, and accounts without a worker, are skipped.
void Engine::ejecutaDocumentos(int lTipo) {
    for (const auto& [kind, cuenta] : kOrdenCuentas) {
        if (ctx_.gDetenerCorrida) throw CorridaCancelada{};
        sigueConectado();
        if (!activa(kind, cuenta)) continue;
        StoreWorker* w = workers_.worker(kind, cuenta);
        if (!w) continue;
        // Accounts are numbered from 1, so the settings array is indexed with cuenta - 1.
        if (kind == StoreKind::WooCommerce && ctx_.stores.wooCommerce[cuenta - 1].EsOauth == "S")
            w->DocumentosOAuth(lTipo);
        else
            w->Documentos(lTipo);
    }
    sigueConectado();
}

// The accounts' pushes share the run's transaction: a failed push may leave its work open for the next
// one's commit, but never a delete of a pending stock change, which each push makes only with its own
// commit and checks after it (stock_queue.h).
void Engine::ejecutaArticulos(const db::Timestamp& corte) {
    for (const auto& [kind, cuenta] : kOrdenCuentas) {
        if (ctx_.gDetenerCorrida) throw CorridaCancelada{};
        sigueConectado();
        if (!activa(kind, cuenta)) continue;
        StoreWorker* w = workers_.worker(kind, cuenta);
        if (!w) continue;
        // Variant steps follow the article step; for WooCommerce and Shopify they run only when
        // Articulos returned true. Magento, Ebay and Linio get std::nullopt instead of the cut.
        switch (kind) {
            case StoreKind::Amazon:
            case StoreKind::PrestaShop:
                w->Articulos(corte);
                w->Variantes(corte);
                break;
            case StoreKind::MercadoLibre:
                w->Catalogos(corte);
                w->Articulos(corte);
                w->Variantes(corte);
                w->Duplicados(corte);
                break;
            case StoreKind::WooCommerce:
                if (w->Articulos(corte)) w->Variantes(corte);
                break;
            case StoreKind::Shopify:
                if (w->Articulos(corte)) {
                    if (ctx_.stores.shopify[cuenta - 1].VariablesPar == "S")
                        w->VariantesParciales(corte);
                    else
                        w->Variantes(corte);
                }
                break;
            case StoreKind::Magento:
            case StoreKind::Ebay:
            case StoreKind::Linio:
                w->Articulos(std::nullopt);
                break;
        }
    }
    sigueConectado();
}

void Engine::SincDocumentos() {
    // The scheduled document run. It is refused while another run works or when there is no
    // attachment.
    if (corridaEnCurso_ || !ctx_.connected()) return;
    Corrida corrida(*this);
    try {
        // The manual window is refreshed from the hours field before the run.
        ActualizaFechaHora();
        estado_.btnDetenerHabilitado = false;
        limpiarEventos();
        gProcesaDocTim = "S";
        estado_.lSincVisible = true;
        estado_.lSinc = "Sincronizando Docs...";
        notificar();
        const std::string T = textoInicioCorrida(ctx_.horaEstacion());
        ctx_.mEventos.add("");
        ctx_.mEventos.add("Proceso de sincronización de documentos: " + T);
        // Every run takes its own id, so the store-log rows of different runs never share one.
        reiniciaTrTrans();
        ctx_.gProcesoLog = static_cast<int>(GenCatId(*ctx_.trTrans));
        // When the store settings do not load, no account is visited, but the run is still
        // recorded below.
        if (ObtenerDatosTienda_(ctx_)) {
            ejecutaDocumentos(1);
            estado_.lbHoraUltSinDoc = T;
            // Whatever the workers left uncommitted in trTrans is rolled back before recording.
            reiniciaTrTrans();
        }
        cierraCorrida("DOC");
    } catch (const CorridaCancelada&) {
        // A cancelled run is not recorded, so a queued row stays pending.
        rollbackSilencioso(ctx_.trTrans.get());
    } catch (const std::exception& e) {
        fallaCorrida("DOC", e.what());
    }
    // Reached after success, failure and cancellation alike.
    gProcesaDocTim = "N";
    estado_.lSincVisible = false;
    estado_.lSinc = "Detenido";
    estado_.btnDetenerHabilitado = true;
    notificar();
}

void Engine::btnSincDocClick() {
    // The button run passes lTipo 2. The Corrida sits in an inner block, so its destructor clears
    // corridaEnCurso_ before finDeCorrida, which ends the program only when no run is active.
    if (corridaEnCurso_ || terminando_ || !baseDisponible(true)) return;
    {
        Corrida corrida(*this);
        gLogID = 0;
        limpiarEventos();
        DesactivaBTN();
        try {
            reiniciaTrTrans();
            ctx_.gProcesoLog = static_cast<int>(GenCatId(*ctx_.trTrans));
            const std::string T = textoInicioCorrida(ctx_.horaEstacion());
            ctx_.mEventos.add("");
            ctx_.mEventos.add(T + ": Proceso de sincronización de documentos...");
            if (ObtenerDatosTienda_(ctx_)) {
                ejecutaDocumentos(2);
                estado_.lUltTiempoDoc = T;
                // The run is stored directly with Log as a new row, before trTrans is restarted.
                // When the settings do not load, no row is stored.
                Log("DOC");
                reiniciaTrTrans();
            }
        } catch (const CorridaCancelada&) {
            rollbackSilencioso(ctx_.trTrans.get());
        } catch (const std::exception& e) {
            fallaCorrida("DOC", e.what());
        }
        ActivaBTN();
    }
    finDeCorrida();
}

// With "S" the cut comes from the "M" hours field: 48 hours gives 2 days before the server time.
// Any other value uses a fixed early cut. The stamp here uses the server time, while the document
// runs stamp with the workstation clock.
void Engine::SincArtManual(const std::string& TipoSinc) {
    if (corridaEnCurso_ || !ctx_.connected()) return;
    Corrida corrida(*this);
    try {
        estado_.btnDetenerHabilitado = false;
        limpiarEventos();
        gProcesaArtTim = "S";
        estado_.lSincVisible = true;
        estado_.lSinc = "Sincronizando artículos...";
        notificar();
        db::Timestamp corte, actual;
        if (TipoSinc == "S") {
            CalcFecha("M", corte, actual);
        } else {
            actual = ctx_.horaServidor();
            corte = db::Timestamp::date(1900, 1, 1);
        }
        reiniciaTrTrans();
        ctx_.gProcesoLog = static_cast<int>(GenCatId(*ctx_.trTrans));
        const std::string T = textoInicioCorrida(actual);
        ctx_.mEventos.add("");
        ctx_.mEventos.add(T + ": Proceso de sincronización de artículos... ");
        // The label set afterwards depends on gLogID: a queued run sets lbHoraUltSinArt, a button
        // run sets lUltTiempoArt.
        if (ObtenerDatosTienda_(ctx_)) {
            ejecutaArticulos(corte);
            (gLogID > 0 ? estado_.lbHoraUltSinArt : estado_.lUltTiempoArt) = T;
            reiniciaTrTrans();
        }
        cierraCorrida("ART");
    } catch (const CorridaCancelada&) {
        rollbackSilencioso(ctx_.trTrans.get());
    } catch (const std::exception& e) {
        fallaCorrida("ART", e.what());
    }
    gProcesaArtTim = "N";
    estado_.lSincVisible = false;
    estado_.lSinc = "Detenido";
    estado_.btnDetenerHabilitado = true;
    notificar();
}

// The Corrida lives inside SincArtManual, so it has ended before finDeCorrida runs here. gLogID 0
// makes cierraCorrida store a new row.
void Engine::btnSincArtClick() {
    if (corridaEnCurso_ || terminando_ || !baseDisponible(true)) return;
    gLogID = 0;
    DesactivaBTN();
    SincArtManual("N");
    ActivaBTN();
    finDeCorrida();
}

void Engine::btnSincArtPerioClick() {
    if (corridaEnCurso_ || terminando_ || !baseDisponible(true)) return;
    gLogID = 0;
    DesactivaBTN();
    SincArtManual("S");
    ActivaBTN();
    finDeCorrida();
}

// Writes "72" back into an invalid field and notifies, so the screen shows the value actually
// used.
int Engine::horasDeCampo(std::string& campo) {
    int horas = 0;
    if (horasEnteras(campo, horas)) return horas;
    campo = "72";
    notificar();
    return 72;
}

// Only the manual window is moved; the automatic one keeps its FormShow value.
void Engine::ActualizaFechaHora() {
    const int dias = diasDeHoras(horasDeCampo(estado_.eDiasArticulosT));
    const db::Timestamp ahora = ctx_.horaServidor();
    ctx_.dbdtpFechaIniMan = ahora.addDays(-dias);
    ctx_.dbdtpFechaFinMan = ahora;
    notificar();
}

// "T" reads the first hours field, anything else the second. FechaCorte falls that many whole days
// before the server time.
void Engine::CalcFecha(const std::string& Tipo, db::Timestamp& FechaCorte, db::Timestamp& FechaActual) {
    std::string& campo = Tipo == "T" ? estado_.eDiasArticulosT : estado_.eDiasArticulosM;
    const int dias = diasDeHoras(horasDeCampo(campo));
    FechaActual = ctx_.horaServidor();
    FechaCorte = FechaActual.addDays(-dias);
}

void Engine::DesactivaBTN() {
    estado_.btnSincArtHabilitado = false;
    estado_.btnSincArtPerioHabilitado = false;
    estado_.btnSincDocHabilitado = false;
    estado_.btnIniciarHabilitado = false;
    estado_.btnDetenerHabilitado = false;
    estado_.menuHerramientasHabilitado = false;
    estado_.fechasHabilitadas = false;
    notificar();
}

void Engine::ActivaBTN() {
    estado_.btnIniciarHabilitado = true;
    estado_.btnDetenerHabilitado = true;
    estado_.btnIniciarVisible = true;
    estado_.btnDetenerVisible = false;
    estado_.menuHerramientasHabilitado = true;
    estado_.fechasHabilitadas = true;
    estado_.btnSincArtHabilitado = true;
    estado_.btnSincArtPerioHabilitado = true;
    estado_.btnSincDocHabilitado = true;
    notificar();
}

// ------------------------------------------------------------------------------------------------
// Hours fields, button period, closing

void Engine::setHoras(std::string_view tipo, std::string texto) {
    (tipo == "1" ? estado_.eDiasArticulosT : estado_.eDiasArticulosM) = std::move(texto);
}

// A missing file gives empty text without calling the ini reader.
std::string Engine::OptieneIni(std::string_view tipo) const {
    std::error_code ec;
    if (!fs::exists(archivoConexion(), ec)) return {};
    return sorvex::OptieneIni(archivoConexion(), tipo);
}

void Engine::GrabaIni(std::string_view tipo, std::string_view cadena) {
    sorvex::GrabaIni(archivoConexion(), tipo, cadena);
}

// An invalid field is reset to "72" with a message, and nothing is saved. A valid one is saved
// trimmed, but only when it differs from the file and the user confirms. A write failure is shown
// as an error.
void Engine::eDiasArticulosExit(std::string_view tipo) {
    std::string& campo = tipo == "1" ? estado_.eDiasArticulosT : estado_.eDiasArticulosM;
    int horas = 0;
    if (!horasEnteras(campo, horas)) {
        campo = "72";
        notificar();
        ctx_.ui.information(std::string(textos::kHorasIncorrectas));
        return;
    }
    const std::string valor = recorta(campo);
    if (valor == OptieneIni(tipo)) return;
    if (!ctx_.ui.confirm(std::string(textos::kGrabarHoras))) return;
    try {
        GrabaIni(tipo, valor);
    } catch (const std::exception& e) {
        ctx_.ui.error(e.what());
    }
}

void Engine::setPeriodoManual(const db::Timestamp& ini, const db::Timestamp& fin) {
    ctx_.dbdtpFechaIni = ini;
    ctx_.dbdtpFechaFin = fin;
}

// preguntandoCierre_ holds the timer back while the question is open. During a run the close is
// deferred: the flag makes the drivers throw CorridaCancelada at the next account, and
// finDeCorrida ends the program afterwards.
bool Engine::Cerrar_la_aplicacion() {
    if (terminando_) return true;
    preguntandoCierre_ = true;
    const bool si = ctx_.ui.confirm(std::string(textos::kSalir));
    preguntandoCierre_ = false;
    if (!si) return false;
    if (corridaEnCurso_) {
        // The run is somewhere below us in the call stack (this comes from its event pump): ask it to
        // stop; the program ends once it has unwound.
        cierrePendiente_ = true;
        ctx_.gDetenerCorrida = true;
        // false tells the caller not to close yet.
        return false;
    }
    terminar();
    return true;
}

}  // namespace sorvex::engine
