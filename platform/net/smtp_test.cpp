/*
 * Tests sendMail end to end against a test SMTP sink that records the messages it accepts, with
 * their envelope and AUTH exchange. Two parameterized suites run delivery and refusal over plain,
 * implicit TLS and STARTTLS connections. Their settings come from the sink's host, port and CA
 * file, so certificate checks pass unless a case swaps the CA. Separate tests cover line breaks in
 * the subject and in a recipient, the sender display name, the chosen AUTH mechanism, a refused
 * connection and a message with no usable recipient.
 */
#include "platform/net/smtp.h"

#include "tests/support/smtp_sink.h"
#include "tests/support/test_ca.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvex::net {
namespace {

using testkit::SmtpSink;
using testkit::SmtpSinkOptions;
using testkit::SmtpSinkTls;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kUser = "avisos@tienda.example";
const std::string kPassword = "s3creto-Ñ";

// Builds settings that match the sink's transport: the enum sets at most one of ssl and startTls,
// and the sink's own CA file lets its certificate verify. An empty password turns AUTH off, which
// is how the unauthenticated cases run.
SmtpSettings settingsFor(const SmtpSink& sink, SmtpSinkTls tls, const std::string& password = kPassword) {
    SmtpSettings s;
    s.host = sink.host();
    s.port = sink.port();
    s.user = kUser;
    s.password = password;
    s.ssl = tls == SmtpSinkTls::Implicit;
    s.startTls = tls == SmtpSinkTls::StartTls;
    s.caFile = sink.caFile();
    // Ten seconds instead of the default minute keeps a hung exchange from stalling the suite for
    // long.
    s.timeoutMs = 10000;
    return s;
}

// A small HTML notice from the test user, for tests that only care about the transport or one
// header.
MailMessage noticeTo(std::vector<std::string> to) {
    MailMessage m;
    m.from = kUser;
    m.subject = "Pedido 1001";
    m.body = "<p>Gracias</p>";
    m.to = std::move(to);
    return m;
}

// One delivery scenario: the sink's TLS mode, whether the sink demands AUTH, the body type and the
// subject to send; `name` becomes the test name suffix.
struct DeliveryCase {
    const char* name;
    SmtpSinkTls tls;
    bool auth;
    bool html;
    std::string subject;
};

// Lets gtest print the parameter by its name in failure messages instead of as raw bytes.
void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }

class SmtpDelivery : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(SmtpDelivery, ReachesTheSinkWithBodySubjectAndEveryRecipient) {
    const DeliveryCase& c = GetParam();
    // Credentials go on the sink only for auth cases, and the settings get the matching password
    // or an empty one, so client and server agree on whether AUTH happens.
    SmtpSinkOptions options{c.tls};
    if (c.auth) {
        options.user = kUser;
        options.password = kPassword;
    }
    SmtpSink sink(options);
    SmtpSettings settings = settingsFor(sink, c.tls, c.auth ? kPassword : "");

    MailMessage message;
    message.from = kUser;
    message.subject = c.subject;
    message.html = c.html;
    // The HTML body holds CRLF line ends and a line with a lone dot, which would end the DATA
    // phase early unless it is dot-stuffed on the way out; the body equality check at the end
    // shows it arrived intact.
    message.body = c.html ? "<html><body><p>Estimado cliente: su pedido <b>1001</b> está listo.</p>\r\n"
                            "<p>ñandú · 10 € · Ω</p>\r\n.\r\n<p>fin</p></body></html>"
                          : "Correo de prueba.\nAcentos: áéíóú ñ\n";
    // An empty item (a leading ";" in the recipient list gives one) and blanks around an address are
    // passed over.
    message.to = {"", "cliente@correo.example", " ventas@tienda.example ", "cc@tienda.example"};

    const SendResult result = sendMail(settings, message);
    ASSERT_TRUE(result.ok) << result.error;

    const auto mails = sink.messages();
    // One message for three recipients: they all go through a single transaction.
    ASSERT_EQ(mails.size(), 1u);
    const auto& mail = mails[0];
    EXPECT_EQ(mail.mailFrom, kUser);
    // Order is kept, the blank item is gone and the spaces around the second address are trimmed.
    EXPECT_THAT(mail.rcptTos, ElementsAre("cliente@correo.example", "ventas@tienda.example", "cc@tienda.example"));
    // An empty authUser means no AUTH took place.
    EXPECT_EQ(mail.authUser, c.auth ? kUser : "");
    EXPECT_EQ(mail.header("Subject"), c.subject);
    EXPECT_EQ(mail.header("From"), kUser);
    EXPECT_EQ(mail.header("To"), "cliente@correo.example, ventas@tienda.example, cc@tienda.example");
    // Only the media type and the charset are checked, leaving other parameters free.
    EXPECT_THAT(mail.header("Content-Type").value_or(""), StartsWith(c.html ? "text/html;" : "text/plain;"));
    EXPECT_THAT(mail.header("Content-Type").value_or(""), HasSubstr("UTF-8"));
    // The message sets no Date of its own, so exactly one must be added on the way.
    EXPECT_EQ(mail.headerCount("Date"), 1);
    EXPECT_EQ(mail.body, message.body);
}

// Plain runs with and without AUTH, both TLS modes with AUTH; the implicit TLS subject is long and
// non-ASCII enough to need more than one encoded word.
INSTANTIATE_TEST_SUITE_P(
    Transports, SmtpDelivery,
    ::testing::Values(
        DeliveryCase{"Plain", SmtpSinkTls::None, false, true, "Pedido 1001 recibido"},
        DeliveryCase{"PlainWithAuth", SmtpSinkTls::None, true, false, "Correo de prueba"},
        DeliveryCase{"ImplicitTlsWithAuth", SmtpSinkTls::Implicit, true, true,
                     "Notificación de pedido 1001 — Tienda Ñandú: envío confirmado ✓ (más de una palabra codificada)"},
        DeliveryCase{"StartTlsWithAuth", SmtpSinkTls::StartTls, true, true, "Año nuevo: ñandú"},
        // ASCII that a reader would take for an encoded word must arrive as written.
        DeliveryCase{"SubjectLookingEncoded", SmtpSinkTls::None, false, true, "=?UTF-8?B?SG9sYQ==?="}),
    [](const auto& info) { return std::string(info.param.name); });

// One refusal scenario; the sink always requires the test user and password, so any other password
// must fail AUTH.
struct RefusalCase {
    const char* name;
    SmtpSinkTls tls;
    std::string password;
    std::string caFile;  // "" = system store; "unrelated" = a CA that did not sign the sink's certificate
    std::string expectedText;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SmtpRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SmtpRefusal, FailsWithTheReasonAndDeliversNothing) {
    const RefusalCase& c = GetParam();
    // Brace order is TLS mode, user, password.
    SmtpSink sink({c.tls, kUser, kPassword});
    SmtpSettings settings = settingsFor(sink, c.tls, c.password);
    // "sink" falls through both branches and keeps the sink's CA set by settingsFor.
    if (c.caFile == "unrelated") settings.caFile = testkit::unrelatedCaFile();
    else if (c.caFile.empty()) settings.caFile.clear();

    const SendResult result = sendMail(settings, noticeTo({"cliente@correo.example"}));

    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, HasSubstr(c.expectedText));
    // The password must not leak into the error, whichever password the case sent.
    EXPECT_THAT(result.error, Not(HasSubstr(c.password)));
    // Nothing recorded: the failure must come before the message is accepted.
    EXPECT_TRUE(sink.messages().empty());
}

// Wrong passwords fail under both TLS modes, and the STARTTLS case checks that the server's full
// reply is passed on; the system store and an unrelated CA must each reject the sink's
// certificate.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpRefusal,
    ::testing::Values(
        RefusalCase{"WrongPasswordStartTls", SmtpSinkTls::StartTls, "equivocada", "sink",
                    "535 5.7.8 Authentication credentials invalid"},
        RefusalCase{"WrongPasswordImplicitTls", SmtpSinkTls::Implicit, "equivocada", "sink", "535"},
        RefusalCase{"StartTlsSystemStore", SmtpSinkTls::StartTls, kPassword, "", "certificate"},
        RefusalCase{"StartTlsUnrelatedCa", SmtpSinkTls::StartTls, kPassword, "unrelated", "certificate"},
        RefusalCase{"ImplicitTlsUnrelatedCa", SmtpSinkTls::Implicit, kPassword, "unrelated", "certificate"}),
    [](const auto& info) { return std::string(info.param.name); });

// A CRLF in the subject must not start a new header: the break becomes one space, no Bcc header
// appears and the envelope keeps only the real recipient.
TEST(SmtpHeaders, SubjectWithLineBreakKeepsItsTextOnOneHeader) {
    SmtpSink sink;
    MailMessage message = noticeTo({"cliente@correo.example"});
    message.subject = "Error de sincronización\r\nBcc: intruso@otro.example";

    const SendResult result = sendMail(settingsFor(sink, SmtpSinkTls::None, ""), message);

    ASSERT_TRUE(result.ok) << result.error;
    const auto mails = sink.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].header("Subject"), "Error de sincronización Bcc: intruso@otro.example");
    EXPECT_EQ(mails[0].headerCount("Bcc"), 0);
    EXPECT_THAT(mails[0].rcptTos, ElementsAre("cliente@correo.example"));
}

// A period forces the ASCII name into quotes, since it cannot stand in an unquoted display name;
// quotes inside the name come back backslash-escaped; an empty name leaves the bare address.
TEST(SmtpHeaders, SenderNameShowsBesideTheAddressPlainOrEncoded) {
    struct Caso {
        const char* nombre;
        const char* esperado;
    };
    const Caso casos[] = {
        {"", "avisos@tienda.example"},
        {"Prueba de configurador Sorvex.", "\"Prueba de configurador Sorvex.\" <avisos@tienda.example>"},
        {"Notificación de pedidos", "Notificación de pedidos <avisos@tienda.example>"},
        {"Dice \"hola\"", "\"Dice \\\"hola\\\"\" <avisos@tienda.example>"},
    };
    // One sink serves every case, so each check reads the last message recorded.
    SmtpSink sink;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        MailMessage message = noticeTo({"cliente@correo.example"});
        message.fromName = c.nombre;
        const SendResult result = sendMail(settingsFor(sink, SmtpSinkTls::None, ""), message);
        ASSERT_TRUE(result.ok) << result.error;
        const auto mails = sink.messages();
        EXPECT_EQ(mails.back().header("From"), c.esperado);
        // The envelope sender stays the bare address whatever display name is set.
        EXPECT_EQ(mails.back().mailFrom, kUser);
    }
}

TEST(SmtpAuth, TheChosenMechanismIsTheOneUsed) {
    for (const char* metodo : {"LOGIN", "PLAIN"}) {
        SCOPED_TRACE(metodo);
        // A fresh sink per mechanism keeps the recorded list to this one send, so index 0 is it.
        SmtpSink sink({.tls = SmtpSinkTls::Implicit, .user = kUser, .password = kPassword});
        SmtpSettings settings = settingsFor(sink, SmtpSinkTls::Implicit);
        settings.authMethod = metodo;
        const SendResult result = sendMail(settings, noticeTo({"cliente@correo.example"}));
        ASSERT_TRUE(result.ok) << result.error;
        const auto mails = sink.messages();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].authMechanism, metodo);
        EXPECT_EQ(mails[0].authUser, kUser);
    }
}

TEST(SmtpHeaders, RecipientWithLineBreakCannotAddARecipient) {
    SmtpSink sink;
    MailMessage message = noticeTo({"cliente@correo.example\r\nRCPT TO:<intruso@otro.example>"});

    // The address reaches the server as one line, which is no valid address: refused, nothing sent.
    const SendResult result = sendMail(settingsFor(sink, SmtpSinkTls::None, ""), message);

    EXPECT_FALSE(result.ok);
    // 501 is the SMTP reply for a syntax error in parameters, and the error text carries the
    // server's reply.
    EXPECT_THAT(result.error, HasSubstr("501"));
    EXPECT_TRUE(sink.messages().empty());
}

TEST(SmtpTransport, RefusedPortFailsWithTheTransportText) {
    // A port that was just free: bind, read it, close.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port zero lets the system pick a free port; once the socket is closed nothing listens there,
    // so the connect is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);

    SmtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = ntohs(addr.sin_port);
    settings.user = kUser;
    settings.password = kPassword;
    const SendResult result = sendMail(settings, noticeTo({"cliente@correo.example"}));

    EXPECT_FALSE(result.ok);
    // "onnect" matches the transport text whether it is capitalized or not.
    EXPECT_THAT(result.error, HasSubstr("onnect"));
    EXPECT_THAT(result.error, Not(HasSubstr(kPassword)));
}

// Both items are blank and get passed over; port 1 would give a connection error, so the exact
// text shows the check came before any connection.
TEST(SmtpTransport, NoRecipientFailsBeforeConnecting) {
    SmtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = 1;
    const SendResult result = sendMail(settings, noticeTo({"", "  "}));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "El mensaje no tiene destinatarios.");
}

}  // namespace
}  // namespace sorvex::net
