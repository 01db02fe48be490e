#pragma once
// SMTP sender over libcurl: one message, one connection, certificates always verified.
#include <string>
#include <vector>

namespace sorvex::net {

struct SmtpSettings {
    std::string host;
    int port = 25;
    std::string user;      // also the sender address; no AUTH when user or password is empty
    std::string password;  // never written to a log or to an error text
    bool ssl = false;      // implicit TLS from the first byte (smtps://)
    bool startTls = false; // plain connection upgraded with STARTTLS; the upgrade is required
    std::string authMethod;  // the AUTH mechanism to use ("LOGIN", "PLAIN"); empty = the best the server offers
    std::string caFile;    // PEM bundle that the server certificate must chain to; empty = system store
    long timeoutMs = 60000;
};

struct MailMessage {
    std::string from;  // sender address; empty = the settings' user
    std::string fromName;  // sender display name; empty = the address alone
    std::string subject;
    std::string body;  // UTF-8
    bool html = true;  // text/html, otherwise text/plain
    std::vector<std::string> to;  // addresses; blank items are passed over
};

struct SendResult {
    bool ok = false;
    std::string error;  // on failure: the server's reply when there is one, and what the transport saw
};

// Sends `message` to every recipient in `to`. Failures come back in the result, never as exceptions.
SendResult sendMail(const SmtpSettings& settings, const MailMessage& message);

}  // namespace sorvex::net
