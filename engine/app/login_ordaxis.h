#pragma once
// The Ordaxis login ("Aceptar" of the login dialog): the typed user opens the Ordaxis system database
// of the chosen connection profile, picks one of the companies it may open, and that company's
// database is opened with the same login. No window here: the company chooser is a function, the
// boxes go through the UI services, the databases open through a connect function.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/login_settings.h"
#include "platform/db/db.h"
#include "platform/registry/registry.h"
#include "platform/ui/ui_services.h"

namespace sorvex::engine::app {

namespace textosLogin {
inline constexpr std::string_view kFaltanDatos = "Especifíque un usuario y una contraseña.";
inline constexpr std::string_view kSinEmpresas = "No existen empresas declaradas.";
inline constexpr std::string_view kErrorEmpresa = "Error al conectarse a la base de Ordaxis.";
inline constexpr std::string_view kLoginInvalido = "El usuario o la contraseña no son válidos.";
inline constexpr std::string_view kSinServidor = "No se puede hacer contacto con el servidor.";
inline constexpr std::string_view kCarpetaInvalida = "La carpeta de datos Ordaxis no es válida.";
inline constexpr std::string_view kSinFbclient =
    "No es posible cargar la librería fbclient.dll. \rIntente copiarla a la carpeta del programa e intente "
    "nuevamente.";
inline constexpr std::string_view kErrorConexion =
    "Ha ocurrido un error al intentarse conectar a la base de datos. \rError: ";
inline constexpr std::string_view kOtraFalla = "El usuario ó la contraseña no son válidos, verifiquelos.";
// NombreEmpresa when the company choice was cancelled.
inline constexpr std::string_view kNinguna = "_NINGUNA_";
}  // namespace textosLogin

// The role of every login but SYSDBA's.
inline constexpr const char* kRolOrdaxis = "USUARIO_ORDAXIS";

// The box for a failed connection, from the connection layer's error text.
std::string mensajeErrorConexion(const std::string& error);

// The user name in upper case (ASCII and the Latin-1 letters), as Firebird and Ordaxis keep it.
std::string mayusculas(std::string_view texto);

// The login for a database: the typed user and password, the role unless the user is SYSDBA.
db::ConnectionSpec specOrdaxis(const std::string& ruta, const std::string& usuario, const std::string& contrasena);

// A successful login: the company database, open with its main transaction started.
struct SesionOrdaxis {
    std::string empresa;    // NOMBRE_CORTO
    std::string ruta;       // the company database as opened (the status bar's hint)
    std::string usuario;    // as typed
    int64_t usuarioId = 0;  // USUARIOS.USUARIO_ID; 0 for SYSDBA
    std::unique_ptr<db::Connection> conexion;
    std::unique_ptr<db::Transaction> trTrans;

    // The status bar's first panel; the second shows `usuario`.
    std::string panelEmpresa() const { return "Conectado a << " + empresa + " >>"; }
};

struct ResultadoLogin {
    enum class Estado {
        Conectado,  // `sesion` holds the company database
        Fallido,    // a box told why
        Cancelado,  // the company choice was cancelled: nothing shown
    };
    Estado estado = Estado::Fallido;
    std::optional<SesionOrdaxis> sesion;
    bool focoUsuario = false;  // a connection failed: the focus goes back to the user name
    std::string barraEstado;   // the status bar's text after a failed company connection, else empty
};

class LoginOrdaxis {
public:
    using Conecta = std::function<std::unique_ptr<db::Connection>(const db::ConnectionSpec&)>;
    // Shows the companies and returns the chosen short name, or "_NINGUNA_".
    using EligeEmpresa = std::function<std::string(const std::vector<std::string>&)>;

    // `archivoConfigKX` gets USUARIO and CONEXION after a successful login. Without `conecta`,
    // databases open through db::Connection::attach.
    LoginOrdaxis(ui::UiServices& ui, const registry::Registry& registro, std::filesystem::path archivoConfigKX,
                 Conecta conecta = {});

    // Conectar: `perfil` is the selected profile's name (empty: none), `indicePerfil` its place in
    // the list (written to ConfigKX.ini). The system database is closed again before this returns;
    // a failed login leaves no database open.
    ResultadoLogin Conectar(const std::string& usuario, const std::string& contrasena, const std::string& perfil,
                            int indicePerfil, const EligeEmpresa& eligeEmpresa);

private:
    ui::UiServices& ui_;
    const registry::Registry& registro_;
    std::filesystem::path archivoConfigKX_;
    Conecta conecta_;
};

}  // namespace sorvex::engine::app
