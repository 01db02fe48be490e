#pragma once
// An SMTP server on 127.0.0.1 for tests: it accepts every message and records it. It runs smtp_sink.py
// (aiosmtpd, through Debian's /usr/bin/python3) as a child process for the lifetime of the object.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvex::testkit {

enum class SmtpSinkTls {
    None,      // plain SMTP
    Implicit,  // TLS from the first byte (what smtps:// clients expect)
    StartTls,  // plain greeting, STARTTLS offered and required before MAIL
};

struct SmtpSinkOptions {
    SmtpSinkTls tls = SmtpSinkTls::None;
    // When set, AUTH (PLAIN, LOGIN) is required and only these credentials pass; a wrong password gets
    // "535 5.7.8 Authentication credentials invalid".
    std::optional<std::string> user{};
    std::string password{};
};

struct ReceivedMail {
    std::string mailFrom;               // envelope sender (MAIL FROM)
    std::vector<std::string> rcptTos;   // envelope recipients (RCPT TO), in order
    std::string data;                   // the message as received after DATA
    std::string authUser;               // the login that authenticated; empty without AUTH
    std::string authMechanism;          // the AUTH mechanism it used ("PLAIN", "LOGIN"); empty without AUTH
    // Parsed by Python's email package, independently of the sender: header values decoded
    // (RFC 2047 words joined), in the order they appear; the body decoded from its transfer encoding.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Value of the first header named `name` (any case), or nullopt.
    std::optional<std::string> header(const std::string& name) const;
    // How many headers are named `name` (any case).
    int headerCount(const std::string& name) const;
};

class SmtpSink {
public:
    // Starts the sink and returns once its port accepts connections; throws with the child's output
    // when it does not come up.
    explicit SmtpSink(SmtpSinkOptions options = {});
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    std::string host() const { return "127.0.0.1"; }
    int port() const { return port_; }
    // The CA certificate (PEM) a client must trust to accept the sink's TLS certificate.
    const std::string& caFile() const;
    // Every message accepted so far, oldest first. A message is recorded before the sink answers 250
    // to its data, so after a successful send it is already here.
    std::vector<ReceivedMail> messages() const;

private:
    std::string folder_;
    std::string outFile_;
    int pid_ = -1;
    int port_ = 0;
};

// Points mail settings with the engine's field names (gSMTP, gPUERTO, gCORREO, gMAILS_RECEPTOR) at
// the sink, with a sender and one fixed recipient.
template <class MailSettings>
void pointMailAt(const SmtpSink& sink, MailSettings& settings, const std::string& from = "avisos@empresa.mx",
                 const std::string& to = "dueno@empresa.mx") {
    settings.gSMTP = sink.host();
    settings.gPUERTO = std::to_string(sink.port());
    settings.gCORREO = from;
    settings.gMAILS_RECEPTOR = to;
}

}  // namespace sorvex::testkit
