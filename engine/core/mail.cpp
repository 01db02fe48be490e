/*
 * Sends the engine's HTML mails over SMTP and mails the pending document notices. EnvioMail turns
 * MailSettings into transport settings and one message, and writes each outcome as one event-log
 * line. EnviaNotificaciones reads every matching notice row inside the caller's transaction, looks
 * up each document's customer e-mail, fills the subject and body templates with HTML-escaped
 * values, sends through EnvioMail, and then deletes every row it read. NotificaFalloCorrida sends
 * a failed-run message through the same sender. The helpers parse the port, keep the subject on
 * one line, split recipient lists and accept only a single customer address.
 */
#include "engine/core/mail.h"

#include <cctype>
#include <optional>

#include "platform/net/smtp.h"
#include "platform/text/reply_quote.h"
#include "shared/text_cleaning.h"
#include "platform/text/trim.h"

namespace sorvex::engine {

namespace {

// Accepts an optional sign followed by digits after trimming, so " 2525 " gives 2525, while "abc",
// "" or a lone "+" give nullopt.
std::optional<int> wholeNumber(const std::string& text) {
    const std::string t = text::trim(text);
    // At most 9 characters means at most 9 digits, and 999999999 fits an int, so the stoi call
    // below cannot throw out_of_range.
    if (t.empty() || t.size() > 9) return std::nullopt;
    size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    // A sign with no digits after it is not a number.
    if (i == t.size()) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
    return std::stoi(t);
}

// A subject is one header line: whatever a template or a store put in it, no line break goes out.
std::string oneLine(const std::string& text) {
    std::string out;
    // Each CR or LF becomes a space, so "Pedido\r\nBcc: x" becomes "Pedido  Bcc: x" and the length
    // does not change.
    for (char c : text) out.push_back((c == '\r' || c == '\n') ? ' ' : c);
    return out;
}

}  // namespace

// Trace of "a@x; ;b@y": the first ';' pushes "a@x", the blank after it does nothing, and the
// second ';' finds no current item while pendingSeparatorItem is still true, so it pushes "". The
// text then ends with "b@y", giving {"a@x","","b@y"}.
std::vector<std::string> splitRecipients(const std::string& text) {
    std::vector<std::string> items;
    // Every byte at or below a space counts as a separator. The cast keeps UTF-8 bytes of 0x80 and
    // above from turning negative, which would make them count as blanks.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::string current;
    bool pendingSeparatorItem = true;  // an item may start here (start of text or after ';')
    bool haveCurrent = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ';') {
            if (haveCurrent) {
                items.push_back(current);
                current.clear();
                haveCurrent = false;
            } else if (pendingSeparatorItem) {
                items.emplace_back();  // nothing (or only blanks) before this ';'
            }
            pendingSeparatorItem = true;
        } else if (isBlank(c)) {
            if (haveCurrent) {
                items.push_back(current);
                current.clear();
                haveCurrent = false;
                // An item that ended at a blank clears the flag, so a ';' right after it adds no
                // empty item: "a@x ;b@y" gives two items, not three.
                pendingSeparatorItem = false;
            }
        } else {
            current.push_back(c);
            haveCurrent = true;
        }
    }
    if (haveCurrent) {
        items.push_back(current);
    } else if (pendingSeparatorItem && !text.empty() && text::trim(text).size() > 0 && text::trim(text).back() == ';') {
        items.emplace_back();  // a ';' at the end
    }
    return items;
}

// Needs exactly one '@' that is neither the first nor the last character. The local part may hold
// letters, digits and the listed extras, and the domain may hold letters, digits, '.' and '-'.
bool isSingleMailAddress(const std::string& text) {
    const auto at = text.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= text.size()) return false;
    // A second '@' rejects every list form, such as "a@x, b@y" or "a@x;b@y", before any character
    // is checked.
    if (text.find('@', at + 1) != std::string::npos) return false;
    static constexpr std::string_view kLocalExtra = ".!#$%&'*+/=?^_`{|}~-";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (i == at) continue;
        if (std::isalnum(c)) continue;
        // The extras are allowed only before the '@', so a '+' or '_' in the domain fails.
        if (i < at && kLocalExtra.find(static_cast<char>(c)) != std::string_view::npos) continue;
        if (i > at && (c == '.' || c == '-')) continue;
        return false;
    }
    return true;
}

// Characters other than the five are copied byte for byte, so UTF-8 passes unchanged. Because '&'
// is escaped too, text that already holds "&lt;" becomes "&amp;lt;".
std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

bool Mailer::EnvioMail(const std::string& asunto, const std::string& mensaje, const std::string& recepCC,
                       const std::string& /*tipoDocto*/) {
    // The port is checked before anything else, so a bad port writes one log line and no
    // connection is tried.
    const auto port = wholeNumber(settings_.gPUERTO);
    if (!port) {
        log_.add("Error al enviar mensaje: El número de puerto ingresado es incorrecto, verifique su "
                 "información en las preferencias del módulo.");
        return false;
    }
    try {
        std::string recipients = settings_.gMAILS_RECEPTOR;
        // Fixed recipients come first, then the copies. With an empty gMAILS_RECEPTOR the text
        // starts with ';', and splitRecipients then gives a leading empty item.
        if (!recepCC.empty()) recipients += ";" + recepCC;

        net::SmtpSettings smtp;
        smtp.host = settings_.gSMTP;
        smtp.port = *port;
        smtp.user = settings_.gCORREO;
        smtp.password = settings_.gPASS;
        // Any non-zero flag turns the option on.
        smtp.ssl = settings_.gSSL != 0;
        smtp.startTls = settings_.gTLS != 0;
        smtp.caFile = caFile_;
        smtp.timeoutMs = timeoutMs_;

        net::MailMessage message;
        message.from = settings_.gCORREO;
        message.subject = oneLine(asunto);
        message.body = mensaje;
        message.html = true;
        message.to = splitRecipients(recipients);

        const net::SendResult result = net::sendMail(smtp, message);
        if (result.ok) {
            log_.add("Mensaje Enviado a " + recipients);
            return true;
        }
        // A refused send is reported through result.error, while a thrown exception is caught
        // below. Both paths end in the single false return.
        log_.add("Error al enviar mensaje: " + result.error);
    } catch (const std::exception& e) {
        log_.add(std::string("Error al enviar mensaje: ") + e.what());
    }
    return false;
}

// All notice rows are read into memory before any mail goes out. If that first query throws,
// `error` is set and nothing is mailed or deleted.
bool Mailer::EnviaNotificaciones(db::Transaction& tr, int /*idTiendaBase*/, const std::string& tipoDocto,
                                 const std::string& tiendaNombre, std::string& error) {
    struct Notice {
        int64_t id;
        std::string folio;
        std::string tipo;
    };
    std::vector<Notice> notices;
    try {
        db::Query q(tr,
                    "SELECT NOTIFICACION_ID, FOLIO, TIPO_DOCTO "
                    "FROM ZELTAR_DOCTOS_X_NOTIFICAR "
                    "WHERE PLATAFORMA = :PLATAFORMA "
                    "AND TIPO_DOCTO = :TIPO_DOCTO ");
        q.setParam("PLATAFORMA", tiendaNombre);
        q.setParam("TIPO_DOCTO", tipoDocto);
        q.execute();
        while (q.next())
            notices.push_back({q.field("NOTIFICACION_ID").asInt(), q.field("FOLIO").asString(),
                               q.field("TIPO_DOCTO").asString()});
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }

    // Every notice read is removed after its attempt, mailed or not: a mail that failed is its line in
    // the event log, and a notice kept for a later run could fail the same way for ever (a refused
    // recipient) or reach the customer twice (a failure after the server took the message).
    std::vector<int64_t> done;
    for (const auto& n : notices) {
        try {
            std::string sql;
            // Types "P" and "R" use the document's consignee address, and "O" and "V" use the
            // customer's principal address. Any other type runs no lookup, so the e-mail stays
            // empty, no mail is sent, and the notice is still removed.
            if (tipoDocto == "P" || tipoDocto == "R") {
                sql = "SELECT A.DOCTO_VE_ID, A.CLAVE_CLIENTE, B.NOMBRE CLIENTE, "
                      "       C.NOMBRE_CONSIG, C.EMAIL "
                      "FROM DOCTOS_VE A "
                      "INNER JOIN CLIENTES B ON (A.CLIENTE_ID = B.CLIENTE_ID) "
                      "INNER JOIN DIRS_CLIENTES C ON (A.DIR_CONSIG_ID = C.DIR_CLI_ID) "
                      "WHERE FOLIO = :FOLIO "
                      "AND TIPO_DOCTO = :TIPO_DOCTO ";
            } else if (tipoDocto == "O" || tipoDocto == "V") {
                sql = "SELECT A.DOCTO_PV_ID, A.CLAVE_CLIENTE, B.NOMBRE CLIENTE, "
                      "       C.NOMBRE_CONSIG, C.EMAIL "
                      "FROM DOCTOS_PV A "
                      "INNER JOIN CLIENTES B ON (A.CLIENTE_ID = B.CLIENTE_ID) "
                      "INNER JOIN DIRS_CLIENTES C ON (B.CLIENTE_ID = C.CLIENTE_ID) "
                      "WHERE FOLIO = :FOLIO "
                      "AND TIPO_DOCTO = :TIPO_DOCTO "
                      "AND C.ES_DIR_PPAL = 'S' ";
            }
            std::string email, clave, nombre;
            if (!sql.empty()) {
                db::Query d(tr, sql);
                d.setParam("FOLIO", n.folio);
                // The notice's own type is bound here, and the WHERE clause of the first query
                // makes it equal to `tipoDocto`.
                d.setParam("TIPO_DOCTO", n.tipo);
                d.execute();
                // Only the first row is used, so a customer with several principal addresses gets
                // just one of them.
                if (d.next()) {
                    email = d.field("EMAIL").asString();
                    clave = d.field("CLAVE_CLIENTE").asString();
                    const std::string consig = d.field("NOMBRE_CONSIG").asString();
                    // The placeholder consignee name "Dirección principal" is replaced by the
                    // customer's own name.
                    nombre = consig == "Dirección principal" ? d.field("CLIENTE").asString() : consig;
                }
            }
            email = text::trim(email);
            // A document without an e-mail sends nothing, not even to the fixed recipients or the
            // copy.
            if (!email.empty()) {
                // Replaces the four placeholders in this order, each with its value HTML-escaped.
                // For example "Pedido [FOLIO_DOCTO] de [PLATAFORMA]" becomes "Pedido PE0000120 de
                // WooCommerce".
                auto fill = [&](const std::string& tpl) {
                    std::string s = ReemplazaTodo(tpl, "[CLAVE_CLIENTE]", htmlEscape(clave));
                    s = ReemplazaTodo(s, "[NOMBRE_CLIENTE]", htmlEscape(nombre));
                    s = ReemplazaTodo(s, "[FOLIO_DOCTO]", htmlEscape(n.folio));
                    return ReemplazaTodo(s, "[PLATAFORMA]", htmlEscape(tiendaNombre));
                };
                // The address comes from the store's order: only one plain address may receive the
                // notice, so an order cannot add recipients of its own.
                std::string recipients;
                // When the check fails, `recipients` stays empty, and the mail still goes to the
                // fixed recipients and the copy.
                if (isSingleMailAddress(email)) {
                    recipients = email;
                } else {
                    log_.add("La dirección de correo del cliente del documento " + n.folio +
                             " no es válida; el aviso no se envía al cliente.");
                }
                const std::string cc = text::trim(settings_.gCC);
                if (!cc.empty()) recipients += (recipients.empty() ? "" : ";") + cc;
                // The result of EnvioMail is not used: its only trace is the event-log line it
                // writes.
                EnvioMail(fill(text::trim(settings_.gASUNTO)), fill(text::trim(settings_.gMENSAJE)),
                          text::trim(recipients), "");
            }
        } catch (const std::exception&) {
            // A notice that cannot be read is not mailed and goes like one without an address.
        }
        // This runs after the try/catch, so every notice read is queued for deletion whatever
        // happened to it.
        done.push_back(n.id);
    }

    try {
        // One statement is reused, with its parameter rebound for each id. The first failing
        // delete stops the loop and returns false, and the rows already deleted are left to the
        // caller's transaction.
        db::Query del(tr, "DELETE FROM ZELTAR_DOCTOS_X_NOTIFICAR WHERE NOTIFICACION_ID = :NOTIFICACION_ID");
        for (const int64_t id : done) {
            del.setParam("NOTIFICACION_ID", id);
            del.execute();
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

void Mailer::NotificaFalloCorrida(const std::string& mensajeFallo) {
    // An empty host means no account is set: one log line is written and no mail is sent.
    if (settings_.gSMTP.empty()) {
        log_.add("No se ha configurado una cuenta para el envío de notificaciones.");
        return;
    }
    // A substring match picks the fixed reconnect text over the raw message.
    if (mensajeFallo.find("Connection lost to database") != std::string::npos) {
        EnvioMail("Error de sincronización",
                  "Se perdió conexión con el servidor de base de datos, reinicie el sincronizador. ", "", "");
    } else {
        // Bounding runs before escaping, so the escaped body can be longer than the bound when the
        // message holds &, <, >, " or '.
        EnvioMail("Error de sincronización", htmlEscape(text::acotaLineas(mensajeFallo)), "", "");
    }
}

}  // namespace sorvex::engine
