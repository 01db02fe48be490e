#pragma once
// What the login dialog does when it is created at every start of the program, though no flow of the
// engine shows it: it lists the Ordaxis connection profiles of the registry and reads ConfigKX.ini
// beside the program, or creates it with the defaults.
#include <filesystem>
#include <string>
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

}  // namespace sorvex::engine::app
