#pragma once
// Linking the two marketplaces that go through the owner's browser, without widgets.
//
// eBay: "Generar Token" opens an eBay sign-in session for the system's application (GetSessionID) and
// sends the owner's browser to eBay's sign-in page; "Verificar" fetches the user token of that session
// (FetchToken) and puts it, trimmed, into the eBay page's row buffer: it reaches the database only when
// the marketplace pages are saved.
//
// Amazon: "Generar Token" sends the browser to the authorisation service's page with the installation
// identifier (Base64 five times over) as `state`; once the owner has consented, the service keeps the
// Amazon client id and token under that identifier. "Verificar" reads them from the service's database,
// has the relay check the token ("ok"), and writes them into the stored Amazon row in one committed
// UPDATE on trAux.
//
// Every outcome is one box through UiServices. No box shows a token, the certificate id or the
// service's password, and nothing here logs.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "configurator/main/store_pages.h"
#include "configurator/rest/rest_helpers.h"
#include "platform/db/db.h"

namespace sorvex::configurator {

namespace textos {
inline constexpr std::string_view kSesionIniciada =
    "Una vez iniciada la sesión y aceptado el acuerdo presione el botón “Verificar” para completar el proceso.";
inline constexpr std::string_view kEbayVinculado =
    "Verificación exitosa, a vinculado correctamente su tienda eBay con Sorvex.  ";
inline constexpr std::string_view kTiendaVerificada = "Tienda verificada.";
inline constexpr std::string_view kEbayAceptarAcuerdo = "Debe aceptar el acuerdo para vincular su tienda eBay con Sorvex.";
inline constexpr std::string_view kEbayIniciarSesion =
    "Debe iniciar sesión y aceptar el acuerdo para vincular su tienda eBay con Sorvex.";
inline constexpr std::string_view kErrorAbrirEnlace =
    "Ocurrió un error al abrir el enlace, verifique su conexión a internet e intente nuevamente,\r si el problema "
    "persiste póngase en contacto con su distribuidor Ordaxis. ";
inline constexpr std::string_view kTokenNoGenerado =
    "El token aun no ha sido generado, genérelo desde el botón “Genera token”.";
inline constexpr std::string_view kErrorGenerarToken =
    "Ocurrió un error al generar su token. Inicie el proceso nuevamente desde el botón \"Generar token\".\r Si el "
    "problema persiste, contacte a su distribuidor Ordaxis.";
inline constexpr std::string_view kErrorGuardarToken =
    "Ocurrió un error al generar su token. Intente verificar nuevamente.\r Si el problema persiste, contacte a su "
    "distribuidor Ordaxis. Cod: ";
inline constexpr std::string_view kAmazonVerificado =
    "El token generado se verificó correctamente. Su cuenta de Amazon ahora se encuentra asociada a Sorvex.";
inline constexpr std::string_view kCuentaVerificada = "Cuenta verificada";
inline constexpr std::string_view kAmazonSinConexion =
    "No fue posible consultar el servicio de autorización de Amazon. La verificación necesita una conexión a "
    "internet; revísela e intente nuevamente.";
}  // namespace textos

// Opens an address in the owner's default browser (QDesktopServices::openUrl in the program).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void abre(const std::string& url) = 0;
};

// The platform record the authorisation service keeps for an installation.
struct PlataformaAmazon {
    int64_t id = 0;
    std::string clientId;
    std::string token;
};

// The authorisation service's database (the MariaDB client in the program, a fake in tests).
class AmazonAuthStore {
public:
    virtual ~AmazonAuthStore() = default;
    // Connects. Throws std::runtime_error when the service cannot be reached or refuses the login.
    virtual void ConectaAutorizacionAmazon() = 0;
    // The AMAZON record of the installation named `identificador`; nullopt when there is none. Throws
    // std::runtime_error when the query fails.
    virtual std::optional<PlataformaAmazon> busca(const std::string& identificador) = 0;
    // Closes the connection; safe when there is none; never throws.
    virtual void desconecta() noexcept = 0;
};

// One Trading API call of the sign-in: the eBay call of both programs with "X-EBAY-API-CERT-NAME:" +
// certificate id between the call name and the Content-Type. The reply is left in rest.gRespuesta
// (empty unless the status is 200) and its status in rest.gRespuestaPost; the result is the error text,
// empty on success.
std::string ConsumoAPIEbayToken(RestPrincipal& rest, std::string_view cuerpo, std::string_view metodo,
                                const std::string& certificado);

class VinculoEbay {
public:
    // `pagina`: the eBay page (TIENDA 'E'), whose row buffer takes the token, whose label
    // "lVerificacionE" and button "btnAceptToken" this sets.
    VinculoEbay(RestPrincipal& rest, UrlOpener& navegador, PaginaCuenta& pagina, std::string certificado);

    std::string gSessionIDEbay;

    // "Generar Token" and "Verificar". A reply that cannot be read shows its message; nothing escapes.
    void Button23Click();
    void btnAceptTokenClick();

    bool verificarHabilitado() const;

private:
    void generar();
    void verificar();
    RestPrincipal& rest_;
    UrlOpener& navegador_;
    PaginaCuenta& pagina_;
    std::string certificado_;
};

class VinculoAmazon {
public:
    // `pagina`: the Amazon page (TIENDA 'AM'), whose label "lVerificacionAM" and button
    // "btnVerificaTokenAM" this sets; `conexionIni` holds the installation identifier.
    VinculoAmazon(RestPrincipal& rest, UrlOpener& navegador, AmazonAuthStore& servicio, PaginaCuenta& pagina,
                  std::filesystem::path conexionIni);

    // "Generar Token" and "Verificar", on the auxiliary transaction; nothing escapes.
    void btnGeneraTokenAMClick(db::Transaction& trAux);
    void btnVerificaTokenAMClick(db::Transaction& trAux);

    // The authorisation page's address for an installation identifier.
    static std::string DireccionAutorizacion(const std::string& identificador);

private:
    RestPrincipal& rest_;
    UrlOpener& navegador_;
    AmazonAuthStore& servicio_;
    PaginaCuenta& pagina_;
    std::filesystem::path conexionIni_;
};

}  // namespace sorvex::configurator
