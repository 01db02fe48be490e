#pragma once
// What the engine's parts share while the program runs: the company database connection and its
// transactions, the run's logs, the mail and web clients, the settings of every store account, and the
// user-interface services. The engine object owns one; the settings loader, the document writer, the
// article data gatherer and the connectors work on it. Window thread only.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/core/event_log.h"
#include "engine/core/mail.h"
#include "engine/core/requests.h"
#include "engine/core/store_settings.h"
#include "platform/db/db.h"
#include "platform/net/http_client.h"
#include "platform/ui/ui_services.h"

namespace sorvex::engine {

// Thrown by EngineContext::pump() once the run was asked to stop (the program is closing). It is not
// a std::exception on purpose: a connector's catch of ordinary failures lets it through, so the run
// unwinds to its driver at the next pump point.
struct CorridaCancelada {};

struct EngineContext {
    explicit EngineContext(ui::UiServices& uiServices, net::HttpClientSettings httpSettings = {})
        : ui(uiServices), http(std::move(httpSettings)) {}
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    ui::UiServices& ui;

    // The company database and the engine's four transactions on it.
    std::unique_ptr<db::Connection> connection;  // IBDatabase1
    std::unique_ptr<db::Transaction> trTrans;       // main work: settings loads, connectors, writer
    std::unique_ptr<db::Transaction> trTransLog;    // run queue and run log
    std::unique_ptr<db::Transaction> trMetadatos;   // ERP version check
    std::unique_ptr<db::Transaction> trTransDcotos; // the scheduler's fixed-hour query

    EventLog mEventos;       // the run's event log
    std::string gLogEvento;  // the running store account's store log
    int gProcesoLog = 0;     // id of the running run (store-log rows carry it)
    // The current catalogue-snapshot id of the article run (ZELTAR_PRODUCTOS_TEMP.PROCESO): the eBay
    // seller-list download sets it, and the last store of the run removes that snapshot's rows.
    int gProceso = 0;

    MailSettings mail;
    Mailer mailer{mail, mEventos};

    net::HttpClient http;
    RequestOperations requests{http, gLogEvento};

    StoreSettings stores;

    // Stock changes an article push found after its commit but could not queue again, as pairs
    // (article, account's ZELTAR_TIENDAS_LINEA id): the next push of that account queues them first
    // (connectors::ColaSaldos). Kept in memory only: a restart of the program forgets them.
    std::set<std::pair<int, int>> saldosSinEncolar;

    // Schedule ids read at start-up (the intervals, stores.gTiempoArt and gTiempoPed, are read at
    // start-up and again by every settings load).
    int gFrecuenciaArtID = 0;
    int gFrecuenciaDocID = 0;
    std::string gEnviaSoloArtModif;  // ENVIA_SOLO_MODIF as stored: 'S' = scheduled article runs send changes only

    // Document periods: lTipo 1 (scheduled runs) and lTipo 2 (the button "Sincronizar ahora").
    db::Timestamp dbdtpFechaIniMan, dbdtpFechaFinMan;
    db::Timestamp dbdtpFechaIni, dbdtpFechaFin;
    const db::Timestamp& fechaIni(int lTipo) const { return lTipo == 1 ? dbdtpFechaIniMan : dbdtpFechaIni; }
    const db::Timestamp& fechaFin(int lTipo) const { return lTipo == 1 ? dbdtpFechaFinMan : dbdtpFechaFin; }

    // A run is working; while it does, messages go to the event log instead of boxes (avisar).
    bool gCorridaActiva = false;
    // The program is closing: the working run stops at its next pump point.
    bool gDetenerCorrida = false;

    // Lets the window process pending events; throws CorridaCancelada when the run must stop.
    void pump() {
        ui.processEvents();
        if (gDetenerCorrida) throw CorridaCancelada{};
    }

    // A message for the user: during a run it becomes an event-log line (nobody may be there to close
    // a box); otherwise an information box.
    void avisar(const std::string& texto) {
        if (gCorridaActiva)
            mEventos.add(texto);
        else
            ui.information(texto);
    }

    // The database server's clock (scheduling, periods, cut-offs). Tests replace it.
    std::function<db::Timestamp()> relojServidor;
    db::Timestamp horaServidor() {
        if (relojServidor) return relojServidor();
        if (!trTransDcotos) throw db::Error("No hay conexión con la base de datos.");
        if (!trTransDcotos->isActive()) trTransDcotos->start();
        return db::serverNow(*trTransDcotos);
    }
    // The workstation's clock as local date and time.
    db::Timestamp horaEstacion() const;

    bool connected() const { return connection && connection->connected(); }
};

}  // namespace sorvex::engine
