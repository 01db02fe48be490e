/*
 * Runs the SMTP page's test mail from the values on screen. It checks that the five text fields
 * are filled, asks the user to confirm, then builds the settings and a plain-text message from the
 * sender address to itself and sends it with net::sendMail. Every outcome reaches the user through
 * ui.information: missing data, the sent notice, the sender's error text, or the text of any
 * exception, such as a bad port from PuertoCorreo.
 */
#include "configurator/main/test_mail.h"

#include <charconv>
#include <stdexcept>

#include "platform/net/smtp.h"

namespace sorvex::configurator {

int PuertoCorreo(const std::string& texto) {
    int puerto = 0;
    const char* fin = texto.data() + texto.size();
    const auto [resto, ec] = std::from_chars(texto.data(), fin, puerto);
    // from_chars stops at the first non-digit and rejects a leading space, so "1a", " 25" and "2
    // 5" fail here; "2 5" parses 2, but its end falls short of fin. A value past int's range sets
    // ec, as with "99999999999".
    if (texto.empty() || ec != std::errc() || resto != fin)
        throw std::runtime_error("'" + texto + "' no es un valor entero válido.");
    return puerto;
}

void PruebaCorreo(const ValoresParametros& valores, ui::UiServices& ui, const std::string& archivoCA) {
    const std::string servidor = valores.textoDe("SERVIDOR_SMTP");
    const std::string correo = valores.textoDe("MAIL_EMISOR");
    const std::string puerto = valores.textoDe("PUERTO");
    const std::string usuario = valores.textoDe("USERNAME");  // asked for, though the login is the address
    const std::string contrasena = valores.textoDe("PASS_EMISOR");
    if (servidor.empty() || correo.empty() || puerto.empty() || usuario.empty() || contrasena.empty()) {
        ui.information(std::string(textos::kFaltanDatosCorreo));
        return;
    }
    // The confirm comes before any connection: a refusal returns with no event pumping and no mail
    // sent.
    if (!ui.confirm(std::string(textos::kConfirmaCorreo))) return;
    try {
        net::SmtpSettings s;
        s.host = servidor;
        s.user = correo;
        s.password = contrasena;
        s.authMethod = "LOGIN";
        s.ssl = valores.estaMarcado("SSL");
        // The port is parsed inside the try, after the confirm, so a bad port reaches the user as
        // kErrorProbarCorreo plus PuertoCorreo's text. That happens before either processEvents
        // call.
        s.port = PuertoCorreo(puerto);
        s.startTls = valores.estaMarcado("TLS");
        s.caFile = archivoCA;
        net::MailMessage m;
        m.from = correo;
        m.fromName = std::string(textos::kRemitentePrueba);
        m.subject = std::string(textos::kAsuntoPrueba);
        m.body = std::string(textos::kCuerpoPrueba);
        m.html = false;
        m.to = {correo};
        // The UI's pending events are pumped before and after the blocking send; the tests count
        // these calls.
        ui.processEvents();
        const net::SendResult r = net::sendMail(s, m);
        ui.processEvents();
        if (r.ok)
            ui.information(std::string(textos::kCorreoEnviado));
        else
            ui.information(std::string(textos::kCorreoFallido) + r.error);
    } catch (const std::exception& error) {
        ui.information(std::string(textos::kErrorProbarCorreo) + error.what());
    }
}

}  // namespace sorvex::configurator
