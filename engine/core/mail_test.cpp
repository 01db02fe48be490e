/*
 * Tests the recipient splitter and the address check against case tables. Tests EnvioMail and
 * NotificaFalloCorrida against a local SmtpSink with no TLS, whose login is the fixture's sender
 * and password, checking envelope recipients, headers, bodies and event-log lines.
 */
#include "engine/core/mail.h"

#include <gtest/gtest.h>

#include "platform/text/reply_quote.h"
#include "tests/support/smtp_sink.h"

namespace sorvex::engine {
namespace {

using testkit::SmtpSink;
using testkit::SmtpSinkOptions;

// Each pair maps an input to its items. The cases show that a leading or trailing ';' and "; ;"
// give empty items, and that empty text gives none.
TEST(SplitRecipients, SeparatesOnSemicolonsAndBlanks) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {";a@x", {"", "a@x"}},
        {"a@x; b@y", {"a@x", "b@y"}},
        {"a@x b@y", {"a@x", "b@y"}},
        {"a@x;", {"a@x", ""}},
        {"a@x; ;b@y", {"a@x", "", "b@y"}},
        {"", {}},
    };
    // The input text is streamed into the failure message, so a failed case names itself.
    for (const auto& [text, expected] : cases) EXPECT_EQ(splitRecipients(text), expected) << text;
}

TEST(IsSingleMailAddress, AcceptsOnePlainAddressOnly) {
    EXPECT_TRUE(isSingleMailAddress("comprador@tienda.mx"));
    EXPECT_TRUE(isSingleMailAddress("a@x"));
    // Each bad input breaks one rule: the three lists and "a@@x" hold a second '@', then come no
    // '@', '@' first, '@' last, and the disallowed '<'.
    for (const char* bad : {"a@x, b@y", "a@x;b@y", "a@x b@y", "sin-arroba", "@x", "a@", "<a@x>", "a@@x"})
        EXPECT_FALSE(isSingleMailAddress(bad)) << bad;
}

// The Mailer keeps a reference to `settings`, so a test that changes a setting after construction
// changes what the next send uses.
class MailerTest : public ::testing::Test {
protected:
    SmtpSink sink{SmtpSinkOptions{.tls = testkit::SmtpSinkTls::None, .user = "avisos@empresa.mx",
                                  .password = "secreto"}};
    MailSettings settings;
    EventLog log;
    Mailer mailer{settings, log};

    void SetUp() override {
        settings.gSMTP = sink.host();
        // The blanks around the port check that the port text is trimmed before it is parsed.
        settings.gPUERTO = " " + std::to_string(sink.port()) + " ";
        settings.gCORREO = "avisos@empresa.mx";
        settings.gPASS = "secreto";
        settings.gMAILS_RECEPTOR = "ventas@empresa.mx";
        mailer.setTimeoutMs(10000);
    }
};

TEST_F(MailerTest, SendsHtmlToFixedRecipientsAndCopies) {
    // The copy text has a blank after its ';', and it still splits into separate envelope
    // recipients after the fixed one.
    EXPECT_TRUE(mailer.EnvioMail("Pedido ñ", "<p>Hola</p>", "cliente@x.mx; otro@y.mx", ""));
    ASSERT_EQ(sink.messages().size(), 1u);
    const auto mail = sink.messages()[0];
    EXPECT_EQ(mail.rcptTos, (std::vector<std::string>{"ventas@empresa.mx", "cliente@x.mx", "otro@y.mx"}));
    EXPECT_EQ(mail.header("Subject"), "Pedido ñ");
    EXPECT_NE(mail.header("Content-Type").value_or("").find("text/html"), std::string::npos);
    ASSERT_EQ(log.lines().size(), 1u);
    // The log keeps the joined recipient text, blank included, not the split list.
    EXPECT_EQ(log.lines()[0], "Mensaje Enviado a ventas@empresa.mx;cliente@x.mx; otro@y.mx");
}

TEST_F(MailerTest, BadPortIsOneLineAndNoAttempt) {
    settings.gPUERTO = "abc";
    // "abc" fails the port parse, so the sink gets no connection.
    EXPECT_FALSE(mailer.EnvioMail("a", "b", "", ""));
    EXPECT_TRUE(sink.messages().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "Error al enviar mensaje: El número de puerto ingresado es incorrecto, verifique su información en "
              "las preferencias del módulo.");
}

TEST_F(MailerTest, RejectedLoginIsReportedWithoutThePassword) {
    settings.gPASS = "equivocada";
    EXPECT_FALSE(mailer.EnvioMail("a", "b", "", ""));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("Error al enviar mensaje: ", 0), 0u);
    // The whole log text is searched, not just the first line, for the wrong password.
    EXPECT_EQ(log.text().find("equivocada"), std::string::npos);
}

TEST_F(MailerTest, FailedRunNotice) {
    // The first message contains "Connection lost to database" and gets the fixed text. The second
    // goes out escaped.
    mailer.NotificaFalloCorrida("Error: Connection lost to database");
    mailer.NotificaFalloCorrida("fallo <b>x</b>");
    const auto mails = sink.messages();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].header("Subject"), "Error de sincronización");
    EXPECT_NE(mails[0].body.find("Se perdió conexión con el servidor de base de datos, reinicie el sincronizador. "),
              std::string::npos);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"ventas@empresa.mx"});
    EXPECT_NE(mails[1].body.find("fallo &lt;b&gt;x&lt;/b&gt;"), std::string::npos);

    log.clear();
    // With the host cleared, the third call adds no mail, so the count stays at 2, and it writes
    // only the account line.
    settings.gSMTP.clear();
    mailer.NotificaFalloCorrida("otro fallo");
    EXPECT_EQ(sink.messages().size(), 2u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"No se ha configurado una cuenta para el envío de notificaciones."});
}

// A failure text built with a megabyte in it (a store's key, a reply) goes out bounded, with its size.
TEST_F(MailerTest, AFailedRunNoticeBoundsItsText) {
    // The text is 28 prefix characters plus 1,048,576 sevens, 1,048,604 bytes in all, so the body
    // must contain "(1048604 bytes)".
    const std::string fallo = "Error al procesar documento " + std::string(1 << 20, '7');
    mailer.NotificaFalloCorrida(fallo);
    ASSERT_EQ(sink.messages().size(), 1u);
    const std::string cuerpo = sink.messages()[0].body;
    // Digits and letters need no escaping, so this limit checks the bounding itself.
    EXPECT_LT(cuerpo.size(), 2 * text::kLineaRegistro);
    EXPECT_NE(cuerpo.find("(" + std::to_string(fallo.size()) + " bytes)"), std::string::npos);
}

TEST_F(MailerTest, SubjectLineBreaksNeverAddHeaders) {
    // Both line breaks become spaces, so no Bcc header is sent and no extra envelope recipient is
    // added.
    EXPECT_TRUE(mailer.EnvioMail("Pedido\r\nBcc: intruso@x.mx", "b", "", ""));
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].headerCount("Bcc"), 0);
    EXPECT_EQ(sink.messages()[0].rcptTos, std::vector<std::string>{"ventas@empresa.mx"});
}

}  // namespace
}  // namespace sorvex::engine
