#pragma once
// What the login dialog does when it is created at every start of the program, though no flow of the
// engine shows it: it lists the Ordaxis connection profiles of the registry and reads ConfigKX.ini
// beside the program, or creates it with the defaults. Also the profiles themselves, as the profile
// editor reads and writes them.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace sorvex::engine::app {

// The registry key whose sub-keys are the Ordaxis connection profiles.
inline constexpr const char* kClaveConexiones = "SOFTWARE\\Ordaxis\\Conexiones";

struct EstadoLogin {
    std::vector<std::string> perfiles;  // profile names, in the registry's order
    int seleccion = -1;                 // selected profile, -1 when the list is empty
    std::string usuario = "SYSDBA";     // the user-name field
};

// The profile names; an empty list when the key does not exist (nothing is reported).
std::vector<std::string> ObtenerConexiones(const registry::Registry& registro);

// ConfigKX.ini in the program's folder.
std::filesystem::path archivoConfigKX(const std::filesystem::path& carpetaPrograma);

// The creation of the login dialog: the profile list, then USUARIO (default "SYSDBA") and CONEXION
// (the profile index, default 0; 0 when the list has no such entry) from ConfigKX.ini; a missing file
// is written with USUARIO=SYSDBA and CONEXION=0. Reports nothing: a file that cannot be read or
// written leaves the defaults.
EstadoLogin creaLogin(const std::filesystem::path& carpetaPrograma, const registry::Registry& registro);

// One Ordaxis connection profile: the values under its registry key. DWORD values are kept as their
// decimal text.
struct PerfilConexion {
    std::string nombre;      // the key's name
    bool local = true;       // "Tipo de acceso": 1 local, 0 remote
    int protocolo = 0;       // "Protocolo": 0 TCP/IP, 1 NetBeui, 2 SPX
    std::string directorio;  // "Directorio de datos": the folder of the Ordaxis databases, with its final separator
    std::string servidor;    // "Nombre del servidor"

    // What goes in front of a database path: "servidor:" for a remote profile, nothing for a local one.
    std::string prefijo() const { return local ? std::string() : servidor + ":"; }
};

// The protocol names, by their number.
inline constexpr const char* kProtocolos[] = {"TCP/IP", "NetBeui", "SPX"};

// A profile name names one key under the profiles' branch: not blank, no backslash.
bool nombrePerfilValido(const std::string& nombre);
inline constexpr std::string_view kNombrePerfilInvalido =
    "Especifique un nombre de conexión válido (sin diagonal invertida).";

// What the editor proposes for a new profile.
PerfilConexion perfilNuevo();

// The profile's values; a missing value reads as its default (local, TCP/IP, empty texts), and
// "Tipo de acceso" other than 0 as local.
PerfilConexion leePerfil(const registry::Registry& registro, const std::string& nombre);

// Writes the four values under the profile's key, creating it. Throws std::runtime_error (Spanish)
// when the registry cannot be written.
void grabaPerfil(registry::Registry& registro, const PerfilConexion& perfil);

// Deletes the profile's key. Throws like grabaPerfil.
void eliminaPerfil(registry::Registry& registro, const std::string& nombre);

}  // namespace sorvex::engine::app
