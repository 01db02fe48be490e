#pragma once
// The engine: start-up and version checks, the scheduler and its run queue (ZELTAR_LOG), the run
// drivers that call the store workers in their fixed order, the document periods and article cut-offs,
// the hours fields and closing the program. It owns the EngineContext the other parts work on and the
// state of the main window's controls; the window only shows that state and forwards its buttons,
// fields and timer ticks here. A company database that goes away (server restarted, network cut) is
// attached again at a later tick with the start-up values, each attempt on a thread of its own and
// given up after kPlazoIntento, the attempts kept apart by a pause that grows up to the producer's
// tick; a run it cut stays queued and runs again. The loss and the return are written to standard
// error as well, and open the next stored run log together with whatever a cut run wrote.
// Window thread only.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::engine {

// Texts the user reads (also matched by tests).
namespace textos {
inline constexpr std::string_view kNoConecta =
    "No se pudo conectar con el servidor de base de datos. Verifique su conexión. ";
inline constexpr std::string_view kVersionOrdaxisBaja =
    "La aplicación no es compatible con la versión de Ordaxis. Actualice su Sistema Ordaxis a la primera "
    "Versión 2026 o superior. ";
inline constexpr std::string_view kVersionOrdaxisFalla = "La aplicación no es compatible con la versión de Ordaxis.";
inline constexpr std::string_view kMetadatosBajos =
    "La aplicación no es compatible con la versión del Metadatos.\r"
    "Ejecute el Configurador_Sorvex.exe y de clic en el botón Guardar y Conectar para actualizar su base de datos.";
inline constexpr std::string_view kMetadatosAltos =
    "La aplicación no es compatible con la última versión de los metadatos.\r"
    "Ejecute la última versión de la aplicación Sorvex.exe para continuar.";
inline constexpr std::string_view kMetadatosFalla =
    "La aplicación no es compatible con la versión del Metadatos.\r"
    "Ejecute el Configurador_Sorvex.exe y de clic en el botón \"Guardar y Conectar\" para actualizar su base de "
    "datos.\r"
    "Verifique que exista el archivo Conexion.ini que se genera desde el configurador en la carpeta donde se "
    "encuentra esta aplicación (Sorvex.exe).";
inline constexpr std::string_view kSalir = "¿Esta seguro que desea salir de la aplicación?";
inline constexpr std::string_view kGrabarHoras = "¿Desea grabar el valor ingresado?";
inline constexpr std::string_view kHorasIncorrectas =
    "El número de horas para la sincronización de artículos es incorrecta, verifique su información.";
inline constexpr std::string_view kAutomaticaActivada = "La sincronización automática está activada. ";
inline constexpr std::string_view kAutomaticaDetenida = "La sincronización automática está detenida. ";
// The company database went away (server restarted, network cut, attachment ended): the first line
// carries the driver's message between the two texts; the second comes once it attaches again.
inline constexpr std::string_view kConexionPerdida = "Se perdió la conexión con la base de datos: ";
inline constexpr std::string_view kSeReconectara = ". Se intentará reconectar.";
inline constexpr std::string_view kConexionRestablecida = "Conexión con la base de datos restablecida.";
// A button pressed while the database is away.
inline constexpr std::string_view kSinBase =
    "No hay conexión con la base de datos; la sincronización no se ejecutó. Se sigue intentando reconectar.";
// Opens a stored run log whose outage cut more runs than it carries: N, and the rest of the sentence.
inline constexpr std::string_view kCortadasOmitidas =
    " corrida(s) anterior(es) que la pérdida de conexión cortó no se incluyen en este registro.";
}  // namespace textos

// How long one attempt to attach again may take, and the pauses between failed attempts: 5 s after
// the first, doubling up to the producer's tick.
inline constexpr std::chrono::seconds kPlazoIntento = db::kPlazoConexion;
inline constexpr std::chrono::seconds kPausaPrimera{5};
inline constexpr std::chrono::seconds kPausaMaxima{30};

// The whole number of hours of an hours field (blanks around it allowed); false when it is not one.
bool horasEnteras(std::string_view texto, int& horas);
// Days of a period of `horas` hours: the hours over 24, rounded up (72 -> 3, 25 -> 2, 24 -> 1, 1 -> 1, 0 -> 0).
int diasDeHoras(int horas);
// A run's start text: "dd/mm/yy hh:nn:ss".
std::string textoInicioCorrida(const db::Timestamp& t);
// The pickers' texts: "dd/mm/yyyy hh:nn:ss" and "dd/mm/yyyy".
std::string textoFechaHora(const db::Timestamp& t);
std::string textoFecha(const db::Timestamp& t);

// A pending row of the run queue, as the queue grid lists it.
struct FilaCola {
    int64_t LOG_ID = 0;
    db::Timestamp FECHA_HORA;
    std::string PROCESO;  // "ART" or "DOC"
};

// What the main window shows, besides the event log, the queue and the period pickers (in the context).
struct EstadoVentana {
    std::string Label1{textos::kAutomaticaDetenida};
    std::string lSinc = "Detenido";
    bool lSincVisible = false;
    bool btnIniciarVisible = true;
    bool btnIniciarHabilitado = true;
    bool btnDetenerVisible = false;
    bool btnDetenerHabilitado = true;
    bool btnSincArtHabilitado = true;
    bool btnSincArtPerioHabilitado = true;
    bool btnSincDocHabilitado = true;
    bool fechasManHabilitadas = true;  // dbdtpFechaIniMan, dbdtpFechaFinMan
    bool fechasHabilitadas = true;     // dbdtpFechaIni, dbdtpFechaFin
    bool horasHabilitadas = true;      // eDiasArticulosT, eDiasArticulosM
    bool menuUtileriasVisible = true;
    bool menuHerramientasHabilitado = true;
    std::string lbHoraUltSinArt = "...";
    std::string lbHoraUltSinDoc = "...";
    std::string lUltTiempoArt = "...";
    std::string lUltTiempoDoc = "...";
    std::string eDiasArticulosT = "72";
    std::string eDiasArticulosM = "72";
    std::string empresa;  // status bar, first panel
    std::string usuario;  // status bar, second panel
    bool tGrabaEjecuciones = false;  // producer timer on
    bool tEjecutaEvento = false;     // consumer timer on
};

class Engine {
public:
    struct Options {
        std::filesystem::path carpetaPrograma;  // where Conexion.ini is
        net::HttpClientSettings http;
    };

    // The store-settings load (ObtenerDatosTienda): reloads every account into ctx.stores, restarting
    // the main transaction, and re-reads the schedule intervals; true when at least one enabled account
    // was loaded. A failed load reports itself in the event log.
    using CargaAjustes = std::function<bool(EngineContext&)>;

    Engine(ui::UiServices& ui, CargaAjustes ObtenerDatosTienda, Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    EngineContext& ctx() { return ctx_; }
    StoreWorkers& workers() { return workers_; }
    const EstadoVentana& estado() const { return estado_; }
    const std::vector<FilaCola>& cola() const { return cola_; }
    std::filesystem::path archivoConexion() const;

    // The window's observers: controls changed, queue reread, event log emptied.
    std::function<void()> onEstado;
    std::function<void()> onCola;
    std::function<void()> onEventosLimpiados;

    // --- Start-up
    // FormCreate: opens the company database named by Conexion.ini (nothing without the file). A failed
    // connection shows its box and ends the program with a failure code.
    bool Conectar();
    // FormShow: the start-up sequence. False when a check or a step failed: its message is shown and
    // the program ends with a failure code.
    bool FormShow();
    // The version checks: false after their message, with the program ending.
    bool VerificaVersionQdx(int VERSION_ORDAXIS);
    bool Verifica_Tabla();
    // The program was asked to end.
    bool terminando() const { return terminando_; }

    // --- Scheduler and queue
    void VerificaEventos();  // producer tick
    void GrabaEjecuciones(const std::string& TipoEjec, const db::Timestamp& FechaHora);
    void tEjecutaEventoTimer();  // consumer tick
    void Iniciar();
    void Detener();
    bool automatico() const { return automatico_; }
    void Log(const std::string& lTipo);
    void UpdateLog();
    // "Eliminar el select.": deletes the pending row the grid has selected (0: none).
    void Button3Click(int64_t logIdSeleccionado);
    void reabrirCola();

    // --- Run drivers
    void SincDocumentos();
    void btnSincDocClick();
    void SincArtManual(const std::string& TipoSinc);
    void btnSincArtClick();
    void btnSincArtPerioClick();
    void ActualizaFechaHora();
    void CalcFecha(const std::string& Tipo, db::Timestamp& FechaCorte, db::Timestamp& FechaActual);
    void DesactivaBTN();
    void ActivaBTN();
    bool corridaEnCurso() const { return corridaEnCurso_; }

    std::string gProcesaDocTim = "N";  // a document run is working
    std::string gProcesaArtTim = "N";  // an article run is working
    int64_t gLogID = 0;                // queue row of the working run; 0 for a button run

    // --- Hours fields and the button period
    // The window reports what the user typed; leaving the field calls eDiasArticulosExit.
    void setHoras(std::string_view tipo, std::string texto);
    void eDiasArticulosTExit() { eDiasArticulosExit("1"); }
    void eDiasArticulosMExit() { eDiasArticulosExit("2"); }
    std::string OptieneIni(std::string_view tipo) const;
    void GrabaIni(std::string_view tipo, std::string_view cadena);
    void setPeriodoManual(const db::Timestamp& ini, const db::Timestamp& fin);

    // --- Closing: asks first. True when the window may close now; a Yes during a run asks the run to
    // stop, and the program ends once it has unwound.
    bool Cerrar_la_aplicacion();

private:
    class Corrida;
    void eDiasArticulosExit(std::string_view tipo);
    void notificar();
    void limpiarEventos();
    std::string leeConfig(std::string_view nombre, bool blob);
    int horasDeCampo(std::string& campo);
    bool hayPendiente(const std::string& tipo);
    bool activa(StoreKind kind, int cuenta) const;
    void verificaTipo(const std::string& tipo);
    void ejecutaDocumentos(int lTipo);
    void ejecutaArticulos(const db::Timestamp& corte);
    void cierraCorrida(const std::string& tipo);
    void fallaCorrida(const std::string& tipo, const std::string& mensaje);
    void reiniciaTrTrans();
    void finDeCorrida();
    void terminar();
    // Rolls back, disconnects and stops the timers: what ending the program does first.
    void cierraConexion();
    // The one place for "is the database there": true when it can be used now. A loss found since the
    // last look is said (notaPerdida) and a dropped attachment attached again, away from the window
    // thread: an attempt starts once the pause after the last failed one is over (a button does not
    // wait for it) and is looked at again by later calls until it attached or ran out of kPlazoIntento.
    // A button (`porBoton`) that finds the database away says so in one line. Never attaches while a
    // run works: that run ends first, all or nothing.
    bool baseDisponible(bool porBoton = false);
    // When the attachment was found gone: said once (not at every tick while the database stays away)
    // and the dead attachment is dropped. Nothing when it is alive.
    void notaPerdida();
    // A line about the connection, with the workstation's time: the event log, standard error (a
    // service's journal) and the next stored run log.
    void anotaConexion(std::string_view texto);
    // The end of every run: a run the loss cut (its log not stored) hands its lines to the next stored
    // run log, and the loss is said.
    void finCorridaConexion();
    // Throws the loss, so a run does not go on store after store against a dead attachment, nor end
    // as if it had worked.
    void sigueConectado() const;
    // A start-up check failed: disconnects, shows `texto` (a start-up box; without a display it goes
    // to standard error and the program ends there) and asks the program to end with a failure code.
    void falloDeArranque(const std::string& texto, bool esError);

    EngineContext ctx_;
    CargaAjustes ObtenerDatosTienda_;
    StoreWorkers workers_;
    Options options_;
    EstadoVentana estado_;
    std::vector<FilaCola> cola_;
    bool terminando_ = false;
    bool automatico_ = false;
    bool corridaEnCurso_ = false;
    bool cierrePendiente_ = false;
    bool preguntandoCierre_ = false;
    bool conexionPerdida_ = false;  // the loss is in the event log; the next attach says it is back
    int intentosFallidos_ = 0;      // attempts failed since the loss
    ui::TimePoint proximoIntento_{};
    bool corridaRegistrada_ = false;  // the working run's log reached its queue row
    // What the next stored run log opens with: the lines of the last runs the loss cut before they
    // could store them (at most kCorridasArrastradas, each with the connection's lines that came before
    // it; how many older ones were left out), then the connection's lines since.
    static constexpr size_t kCorridasArrastradas = 3;
    std::deque<std::vector<std::string>> cortadas_;
    int cortadasOmitidas_ = 0;
    std::vector<std::string> arrastre_;
    size_t lineasDeCortadas_ = 0;  // lines of the working run's log that come from cortadas_
    void olvidaArrastre();
};

}  // namespace sorvex::engine
