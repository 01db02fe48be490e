#pragma once
// Conexion.ini: which company database both programs open and with which login, plus the engine's
// own hours settings. One section, CONEXION; each program writes only its own keys, so the other
// program's keys (and anything added by hand) stay as they are. The file holds the database password
// in clear, so every write leaves it readable by its owner only.
#include "platform/db/connection_spec.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace sorvex {

// The configurator's connection fields, as read from and written to the file.
struct ConexionValues {
    std::string passwd;        // PASSWD, exactly as typed
    std::string usuario;       // Usuario
    std::string servidor;      // Servidor: host name, used only for a remote connection
    std::string datos;         // Datos: the databases' folder as the server sees it, ending in a separator
    std::string tipoConexion;  // TipoConexion ("TCP")
    std::string empresa;       // Empresa: the company database's file name
    std::string lr;            // LR: "R" remote, anything else local
    std::string mlDuplicado;   // ML_DUPLICADO: "S" shows the duplicate-listing controls
};

// The configurator's save: writes PASSWD, Usuario, Servidor, Datos, TipoConexion, Empresa, LR and
// ML_DUPLICADO, in this order, to section CONEXION (the file is created when missing). LR is the first
// character of lr ("L" when empty); ML_DUPLICADO is "S" only when mlDuplicado is "S", otherwise "N".
// Nothing is validated. Throws std::runtime_error when the file cannot be written.
void GuardaConexion(const std::filesystem::path& file, const ConexionValues& values);

// The configurator's load: the same eight keys, each empty when missing (also when the file is).
ConexionValues LeeConexion(const std::filesystem::path& file);

// The engine's hours of the automatic (kind "1", HORAS_SINC_AUTO) and manual (kind "2",
// HORAS_SINC_MANUAL) article runs: the trimmed value, or "72" when it is empty or not a whole number.
// Another kind throws std::invalid_argument.
std::string OptieneIni(const std::filesystem::path& file, std::string_view kind);
// Stores text as the value of that kind's key.
void GrabaIni(const std::filesystem::path& file, std::string_view kind, std::string_view text);

// The engine's connection: remote ("Servidor:" in front) only when LR is exactly "R"; Datos and
// Empresa joined as they stand; the role USUARIO_ORDAXIS unless the user is SYSDBA in any case.
db::ConnectionSpec engineConnectionSpec(const ConexionValues& values);
// The configurator's connection: remote when its connection choice, as loaded from LR, is the remote
// one; always with the role USUARIO_ORDAXIS.
db::ConnectionSpec configuratorConnectionSpec(const ConexionValues& values);

}  // namespace sorvex
