#pragma once
// What the engine's parts share while the program runs: the company database connection and its
// transactions, the run's logs, the mail and web clients, the settings of every store account, and the
// user-interface services. The engine object owns one; the settings loader, the document writer, the
// article data gatherer and the connectors work on it. Window thread only.
#include <memory>
#include <string>

#include "engine/core/event_log.h"
#include "engine/core/mail.h"
#include "engine/core/requests.h"
#include "engine/core/store_settings.h"
#include "platform/db/db.h"
#include "platform/net/http_client.h"
#include "platform/ui/ui_services.h"

namespace sorvex::engine {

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

    MailSettings mail;
    Mailer mailer{mail, mEventos};

    net::HttpClient http;
    RequestOperations requests{http, gLogEvento};

    StoreSettings stores;

    bool connected() const { return connection && connection->connected(); }
};

}  // namespace sorvex::engine
