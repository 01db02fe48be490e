// "Probar conexión": the test mail against the test kit's SMTP sink.
#include "configurator/main/test_mail.h"

#include <gtest/gtest.h>

#include "tests/support/fake_ui.h"
#include "tests/support/smtp_sink.h"

namespace sorvex::configurator::test {
namespace {

using testkit::FakeUi;
using testkit::SmtpSink;
using testkit::SmtpSinkTls;

const std::string kCorreo = "ventas@tienda.example";
const std::string kClave = "Contraseña-7";

// Points every field at the sink. SSL is ticked only for implicit TLS and TLS only for STARTTLS,
// so None leaves both unticked.
ValoresParametros camposDe(const SmtpSink& sink, SmtpSinkTls tls, const std::string& clave = kClave) {
    ValoresParametros v;
    v.texto["SERVIDOR_SMTP"] = sink.host();
    v.texto["MAIL_EMISOR"] = kCorreo;
    v.texto["PUERTO"] = std::to_string(sink.port());
    v.texto["USERNAME"] = "otro-usuario";  // required, yet the login is the address
    v.texto["PASS_EMISOR"] = clave;
    v.marcado["SSL"] = tls == SmtpSinkTls::Implicit;
    v.marcado["TLS"] = tls == SmtpSinkTls::StartTls;
    return v;
}

TEST(PruebaCorreo, LlegaAlBuzonConLoginPorElCorreoEnCadaModoDeCifrado) {
    // Each mode gets its own sink and FakeUi, so mails and texts from one mode never count toward
    // another.
    for (SmtpSinkTls tls : {SmtpSinkTls::None, SmtpSinkTls::Implicit, SmtpSinkTls::StartTls}) {
        SCOPED_TRACE(static_cast<int>(tls));
        SmtpSink sink({.tls = tls, .user = kCorreo, .password = kClave});
        FakeUi ui;
        // Answers the confirm; without it the test would stop before connecting.
        ui.answerNext(true);
        PruebaCorreo(camposDe(sink, tls), ui, sink.caFile());
        EXPECT_EQ(ui.texts(), (std::vector<std::string>{std::string(textos::kConfirmaCorreo),
                                                        std::string(textos::kCorreoEnviado)}));
        // At least the two processEvents calls around the send.
        EXPECT_GE(ui.pumpCalls(), 2);
        const auto mails = sink.messages();
        ASSERT_EQ(mails.size(), 1u);
        const auto& m = mails[0];
        EXPECT_EQ(m.authMechanism, "LOGIN");
        // The sink sees the LOGIN user as MAIL_EMISOR, not the "otro-usuario" put in USERNAME.
        EXPECT_EQ(m.authUser, kCorreo);
        EXPECT_EQ(m.mailFrom, kCorreo);
        EXPECT_EQ(m.rcptTos, std::vector<std::string>{kCorreo});
        // fromName appears quoted ahead of the sender address.
        EXPECT_EQ(m.header("From"), "\"Prueba de configurador Sorvex.\" <" + kCorreo + ">");
        EXPECT_EQ(m.header("Subject"), "Prueba de configuración.");
        EXPECT_NE(m.header("Content-Type").value_or("").find("text/plain"), std::string::npos);
        // Trailing CR/LF is cut before comparing, since the message on the wire may end in a line
        // break the body text lacks.
        EXPECT_EQ(m.body.substr(0, m.body.find_last_not_of("\r\n") + 1), "La cuenta se ha configurado correctamente.");
    }
}

TEST(PruebaCorreo, UnCampoVacioONoDetienenAntesDeConectar) {
    SmtpSink sink({.tls = SmtpSinkTls::None, .user = kCorreo, .password = kClave});
    // Each of the five fields is emptied in turn, USERNAME included, even though the login never
    // uses it. No answer is queued because the confirm must not be reached.
    for (const char* clave : {"SERVIDOR_SMTP", "MAIL_EMISOR", "PUERTO", "USERNAME", "PASS_EMISOR"}) {
        SCOPED_TRACE(clave);
        FakeUi ui;
        auto v = camposDe(sink, SmtpSinkTls::None);
        v.texto[clave].clear();
        PruebaCorreo(v, ui, sink.caFile());
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"No fue posible establecer conexión al servidor de correo, "
                                                       "faltan datos por registrar.\rVerifique su información."});
    }
    // Declining the confirm leaves only its text shown, no events pumped and the sink empty.
    FakeUi ui;
    ui.answerNext(false);
    PruebaCorreo(camposDe(sink, SmtpSinkTls::None), ui, sink.caFile());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(textos::kConfirmaCorreo)});
    EXPECT_EQ(ui.pumpCalls(), 0);
    EXPECT_TRUE(sink.messages().empty());
}

// A wrong password over implicit TLS. The shown text must start with kCorreoFallido, carry the
// server's 535 reply and not contain the wrong password.
TEST(PruebaCorreo, UnaClaveErroneaMuestraLaRespuestaDelServidorSinLaClave) {
    SmtpSink sink({.tls = SmtpSinkTls::Implicit, .user = kCorreo, .password = kClave});
    FakeUi ui;
    ui.answerNext(true);
    PruebaCorreo(camposDe(sink, SmtpSinkTls::Implicit, "equivocada-9"), ui, sink.caFile());
    ASSERT_EQ(ui.texts().size(), 2u);
    const std::string texto = ui.texts()[1];
    const std::string inicio = "No fue posible establecer la conexión al servidor de correo. \rVerifique su "
                               "información.\rError: ";
    EXPECT_EQ(texto.substr(0, inicio.size()), inicio);
    EXPECT_NE(texto.find("535"), std::string::npos) << texto;
    EXPECT_EQ(texto.find("equivocada-9"), std::string::npos) << texto;
    EXPECT_TRUE(sink.messages().empty());
}

TEST(PruebaCorreo, UnPuertoQueNoEsNumeroDaElErrorDeConversionSinConectar) {
    // A trailing letter, a leading space, an inner space and a value beyond int's range each make
    // PuertoCorreo throw.
    for (const char* puerto : {"1a", " 25", "2 5", "99999999999"}) {
        SCOPED_TRACE(puerto);
        SmtpSink sink;
        FakeUi ui;
        ui.answerNext(true);
        auto v = camposDe(sink, SmtpSinkTls::None);
        v.texto["PUERTO"] = puerto;
        PruebaCorreo(v, ui, sink.caFile());
        ASSERT_EQ(ui.texts().size(), 2u);
        EXPECT_EQ(ui.texts()[1], std::string("Error al probar E-mail: '") + puerto + "' no es un valor entero válido.");
        // Zero because the throw comes before the first processEvents, so nothing is pumped or
        // sent.
        EXPECT_EQ(ui.pumpCalls(), 0);
        EXPECT_TRUE(sink.messages().empty());
    }
}

}  // namespace
}  // namespace sorvex::configurator::test
