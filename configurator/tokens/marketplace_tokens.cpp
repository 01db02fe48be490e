/*
 * Carries out the account-linking buttons for eBay and Amazon. The eBay pair shares state through
 * gSessionIDEbay: generar fills it and enables the verify button, and verificar later sends it
 * back, so generar must run first. The Amazon pair reads the store row and the installation
 * identifier, then uses AmazonAuthStore for one connect–lookup–disconnect cycle per verification.
 * Button state lives in pagina_.estado.habilitado and label text in pagina_.estado.texto. Each
 * click handler catches exceptions and turns them into a message box.
 */
#include "configurator/tokens/marketplace_tokens.h"

#include <exception>

#include "configurator/main/dialog_launcher.h"
#include "configurator/tokens/token_settings.h"
#include "shared/ebay_api.h"
#include "shared/ebay_signin_replies.h"
#include "shared/service_addresses.h"
#include "shared/text_cleaning.h"

namespace sorvex::configurator {
namespace {

constexpr std::string_view kDeclaracion = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr std::string_view kBotonVerificarEbay = "btnAceptToken";
constexpr std::string_view kBotonVerificarAmazon = "btnVerificaTokenAM";

// Without leading and trailing blanks and control characters.
std::string recorta(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    // Only bytes up to 0x20 are trimmed. Bytes of 0x80 and above stay, because they are compared
    // as unsigned char. Example: "  abc\r\n" becomes "abc".
    return std::string(s);
}

// Example: raiz("FetchTokenRequest", c) gives the XML declaration, then <FetchTokenRequest
// xmlns="…eBay namespace…">, then c, then the closing tag.
std::string raiz(std::string_view nombre, const std::string& contenido) {
    return std::string(kDeclaracion) + "<" + std::string(nombre) + " xmlns=\"" + std::string(ebay::kEspacioNombresEbay) +
           "\">" + contenido + "</" + std::string(nombre) + ">";
}

}  // namespace

std::string ConsumoAPIEbayToken(RestPrincipal& rest, std::string_view cuerpo, std::string_view metodo,
                                const std::string& certificado) {
    // Both fields are cleared first, so a failed call cannot leave the previous reply behind for
    // the caller to parse.
    rest.gRespuesta.clear();
    rest.gRespuestaPost = 0;
    const RespuestaEbay r = ConsumoAPIEbay(rest.cliente(), cuerpo, metodo, {"X-EBAY-API-CERT-NAME:" + certificado});
    rest.gRespuestaPost = r.estado;
    rest.gRespuesta = r.resultado;
    return r.error;
}

// ---- eBay -----------------------------------------------------------------------------------

VinculoEbay::VinculoEbay(RestPrincipal& rest, UrlOpener& navegador, PaginaCuenta& pagina, std::string certificado)
    : rest_(rest), navegador_(navegador), pagina_(pagina), certificado_(std::move(certificado)) {}

// A button that has no entry counts as disabled.
bool VinculoEbay::verificarHabilitado() const {
    const auto it = pagina_.estado.habilitado.find(std::string(kBotonVerificarEbay));
    return it != pagina_.estado.habilitado.end() && it->second;
}

// An exception from generar, such as an unreadable reply, is shown as an error box rather than an
// information box.
void VinculoEbay::Button23Click() {
    try {
        generar();
    } catch (const std::exception& e) {
        rest_.ui().error(e.what());
    }
}

void VinculoEbay::btnAceptTokenClick() {
    try {
        verificar();
    } catch (const std::exception& e) {
        rest_.ui().error(e.what());
    }
}

void VinculoEbay::generar() {
    // Cleared before the call, so a failed request leaves no stale session for verificar.
    gSessionIDEbay.clear();
    const std::string cuerpo = raiz("GetSessionIDRequest", "  <RuName>" + EscapaXml(kEbayRuName) + "</RuName>");
    if (const std::string error = ConsumoAPIEbayToken(rest_, cuerpo, "GetSessionID", certificado_); !error.empty()) {
        rest_.ui().information(error);
        return;
    }
    const ebay::DocumentoEbay doc(rest_.gRespuesta);
    const auto r = ebay::GetSessionIDResponse::GetGetSessionIDResponse(doc);
    const std::string problema = r.Errors().LongMessage();
    // The session id and an error message can arrive together. Each is handled on its own: the
    // sign-in opens when there is an id, and the message is shown afterwards.
    gSessionIDEbay = r.SessionID();
    if (!gSessionIDEbay.empty()) {
        const std::string url = std::string(kEbaySignInUrl) + "?SignIn&runame=" + net::percentEncode(kEbayRuName) +
                                "&SessID=" + net::percentEncode(gSessionIDEbay);
        rest_.ui().information(std::string(textos::kSesionIniciada));
        navegador_.abre(url);
        // The verify button is enabled only when a session was obtained.
        pagina_.estado.habilitado[std::string(kBotonVerificarEbay)] = true;
    }
    if (!problema.empty()) rest_.ui().information(problema);
}

void VinculoEbay::verificar() {
    // es_ES asks eBay for Spanish messages, which the substring checks further down depend on.
    const std::string cuerpo = raiz("FetchTokenRequest", "  <SessionID>" + EscapaXml(gSessionIDEbay) +
                                                             "</SessionID>\t<ErrorLanguage>es_ES</ErrorLanguage>");
    if (const std::string error = ConsumoAPIEbayToken(rest_, cuerpo, "FetchToken", certificado_); !error.empty()) {
        rest_.ui().information(error);
        return;
    }
    const ebay::DocumentoEbay doc(rest_.gRespuesta);
    const auto r = ebay::FetchTokenResponse::GetFetchTokenResponse(doc);
    const std::string problema = r.Errors().LongMessage();
    const std::string token = r.eBayAuthToken();
    if (!token.empty()) {
        // The token goes only into the row buffer here, trimmed of surrounding whitespace and
        // control characters.
        pagina_.cuenta.fila.pon("TOKEN", recorta(token));
        rest_.ui().information(std::string(textos::kEbayVinculado));
        pagina_.estado.texto[pagina_.control("lVerificacion")] = std::string(textos::kTiendaVerificada);
        // The button is disabled again, so verifying needs a new generar.
        pagina_.estado.habilitado[std::string(kBotonVerificarEbay)] = false;
    }
    if (!problema.empty()) {
        // Two known Spanish message fragments map to fixed guidance texts. Any other message is
        // shown as received.
        if (problema.find("El identificador secreto que has") != std::string::npos)
            rest_.ui().information(std::string(textos::kEbayAceptarAcuerdo));
        else if (problema.find("El usuario no ha") != std::string::npos)
            rest_.ui().information(std::string(textos::kEbayIniciarSesion));
        else
            rest_.ui().information(problema);
    }
}

// ---- Amazon ---------------------------------------------------------------------------------

VinculoAmazon::VinculoAmazon(RestPrincipal& rest, UrlOpener& navegador, AmazonAuthStore& servicio, PaginaCuenta& pagina,
                             std::filesystem::path conexionIni)
    : rest_(rest), navegador_(navegador), servicio_(servicio), pagina_(pagina), conexionIni_(std::move(conexionIni)) {}

std::string VinculoAmazon::DireccionAutorizacion(const std::string& identificador) {
    std::string estado = identificador;
    // The state value is the identifier passed through cifraBase64 five times, then
    // percent-encoded so it travels as one query value.
    for (int i = 0; i < 5; ++i) estado = cifraBase64(estado);
    return std::string(kAmazonAuthPage) + "?state=" + net::percentEncode(estado);
}

void VinculoAmazon::btnGeneraTokenAMClick(db::Transaction& trAux) {
    ui::UiServices& ui = rest_.ui();
    try {
        // A falsy result from TiendaAlmacenada means there is no stored Amazon row, and nothing
        // opens.
        if (!TiendaAlmacenada(trAux, ui, "AM")) return;
        const std::string url = DireccionAutorizacion(IdInstalacion(conexionIni_));
        ui.information(std::string(textos::kSesionIniciada));
        navegador_.abre(url);
        pagina_.estado.habilitado[std::string(kBotonVerificarAmazon)] = true;
    } catch (const std::exception&) {
        // Every failure, whether reading the identifier or opening the browser, ends in the same
        // generic box.
        ui.information(std::string(textos::kErrorAbrirEnlace));
    }
}

void VinculoAmazon::btnVerificaTokenAMClick(db::Transaction& trAux) {
    ui::UiServices& ui = rest_.ui();
    std::optional<int64_t> tiendaLineaId;
    std::string identificador;
    try {
        // The row id is kept for the UPDATE's WHERE clause.
        tiendaLineaId = TiendaAlmacenada(trAux, ui, "AM");
        if (!tiendaLineaId) return;
        identificador = IdInstalacion(conexionIni_);
    } catch (const std::exception&) {
        // desconecta is harmless without a connection and cannot throw, so it is called here on
        // the error path too.
        servicio_.desconecta();
        ui.information(std::string(textos::kErrorAbrirEnlace));
        return;
    }
    try {
        servicio_.ConectaAutorizacionAmazon();
        const std::optional<PlataformaAmazon> p = servicio_.busca(identificador);
        // Checked in this order: no usable record, then a missing client id or token, then the
        // relay's verdict. Only a token that the relay answers "ok" to reaches the database.
        if (!p || p->id < 1) {
            ui.information(std::string(textos::kTokenNoGenerado));
        } else if (p->clientId.empty() || p->token.empty()) {
            ui.information(std::string(textos::kErrorGenerarToken));
        } else if (rest_.GetGenericoPostSimple(std::string(kRelayAmazon) + "valida_token.php",
                                               net::formEncode({{"TK", p->token}})) != "ok") {
            ui.information(std::string(textos::kErrorGenerarToken));
        } else {
            try {
                db::Query q(trAux,
                            "UPDATE ZELTAR_TIENDAS_LINEA SET CLIENTE_IDENTIFICADOR = :CLIENTE_IDENTIFICADOR, "
                            "    TOKEN = :TOKEN,     ACCESS_TOKEN = :ACCESS_TOKEN "
                            "WHERE (TIENDA_LINEA_ID = :TIENDA_LINEA_ID)");
                q.setParam("CLIENTE_IDENTIFICADOR", p->clientId);
                q.setParam("TOKEN", p->token);
                q.setParam("ACCESS_TOKEN", std::string("S"));
                q.setParam("TIENDA_LINEA_ID", *tiendaLineaId);
                q.execute();
                // The commit runs only when trAux has an open transaction.
                if (trAux.isActive()) trAux.commit();
                ui.information(std::string(textos::kAmazonVerificado));
                pagina_.estado.texto[pagina_.control("lVerificacion")] = std::string(textos::kCuentaVerificada);
            } catch (const std::exception& e) {
                // Nothing half-written stays behind in trAux.
                if (trAux.isActive()) trAux.rollback();
                // The exception's text is appended after "Cod: " as the reported code.
                ui.information(std::string(textos::kErrorGuardarToken) + e.what());
            }
        }
        // Closed on each path through this block, whether it ended in success or in one of the
        // messages.
        servicio_.desconecta();
    } catch (const std::exception&) {
        servicio_.desconecta();
        ui.information(std::string(textos::kAmazonSinConexion));
    }
}

}  // namespace sorvex::configurator
