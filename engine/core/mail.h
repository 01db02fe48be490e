#pragma once
// The engine's mail: one sender for document notices and failed-run notices, with the SMTP settings
// read at start-up.
#include <string>
#include <vector>

#include "engine/core/event_log.h"
#include "platform/db/db.h"

namespace sorvex::engine {

struct MailSettings {
    std::string gSMTP;            // SMTP host; empty = no mail account set
    std::string gPUERTO;          // port as text, turned into a number when a mail is sent
    std::string gCORREO;          // sender address and SMTP user
    std::string gPASS;            // SMTP password: never logged, never mailed
    int gSSL = 0;                 // implicit TLS when not 0
    int gTLS = 0;                 // STARTTLS when not 0
    std::string gMAILS_RECEPTOR;  // fixed recipients, ";"-separated
    std::string gNOTIFICA_DOCTOS; // "S" = document notices on
    std::string gASUNTO;          // notice subject template
    std::string gMENSAJE;         // notice body template (HTML)
    std::string gCC;              // extra recipients of notices
};

// Splits a recipients text into items: ";" separates, and so do blanks and control characters;
// blanks next to a ";" are passed over; a leading or trailing ";" and two ";" with only blanks
// between give an empty item.
std::vector<std::string> splitRecipients(const std::string& text);

// One plain e-mail address (local@domain, no blanks, no list separators).
bool isSingleMailAddress(const std::string& text);

// Escapes &, <, >, " and ' so a value from a store or a reply shows as text in an HTML mail.
std::string htmlEscape(const std::string& text);

class Mailer {
public:
    Mailer(const MailSettings& settings, EventLog& eventLog) : settings_(settings), log_(eventLog) {}

    // Test hooks of the transport: a CA file to trust instead of the system store, and a time-out.
    void setCaFile(std::string caFile) { caFile_ = std::move(caFile); }
    void setTimeoutMs(long ms) { timeoutMs_ = ms; }

    // Sends one HTML mail to the fixed recipients plus `recepCC`. Every outcome is one event-log line;
    // returns whether the mail left.
    bool EnvioMail(const std::string& asunto, const std::string& mensaje, const std::string& recepCC,
                   const std::string& tipoDocto);

    // Mails the pending notices of one platform name and document type inside `tr` (the caller
    // commits). Every notice is removed after its attempt, mailed or not (no e-mail address, a failed
    // mail: the event log has its line). False, with `error`, when the notice query or a removal
    // failed.
    bool EnviaNotificaciones(db::Transaction& tr, int idTiendaBase, const std::string& tipoDocto,
                             const std::string& tiendaNombre, std::string& error);

    // The notice for a store run that failed as a whole, with its failure message (its lines bounded
    // as the event log bounds them).
    void NotificaFalloCorrida(const std::string& mensajeFallo);

private:
    const MailSettings& settings_;
    EventLog& log_;
    std::string caFile_;
    long timeoutMs_ = 60000;
};

}  // namespace sorvex::engine
