/*
 * Reads and writes the Ordaxis connection profiles kept as sub-keys of kClaveConexiones, and
 * builds the login dialog's start-up state from them and from ConfigKX.ini. creaLogin lists the
 * profiles through ObtenerConexiones, then either reads the saved user and profile index or writes
 * a new file with the defaults. The profile read, write and delete functions all go through
 * clavePerfil, which rejects a blank name or one holding a backslash before any registry call.
 */
#include "engine/app/login_settings.h"

#include <charconv>
#include <stdexcept>

#include "platform/ini/ini_file.h"

namespace sorvex::engine::app {

namespace fs = std::filesystem;

std::vector<std::string> ObtenerConexiones(const registry::Registry& registro) {
    try {
        // A missing key or an unreadable registry gives an empty list instead of an error.
        return registro.subKeyNames(kClaveConexiones);
    } catch (const std::exception&) {
        return {};
    }
}

fs::path archivoConfigKX(const fs::path& carpetaPrograma) { return carpetaPrograma / "ConfigKX.ini"; }

EstadoLogin creaLogin(const fs::path& carpetaPrograma, const registry::Registry& registro) {
    EstadoLogin estado;
    estado.perfiles = ObtenerConexiones(registro);
    estado.seleccion = estado.perfiles.empty() ? -1 : 0;
    const fs::path archivo = archivoConfigKX(carpetaPrograma);
    try {
        std::error_code ec;
        if (fs::exists(archivo, ec)) {
            const auto doc = ini::IniDocument::load(archivo);
            estado.usuario = doc.read("CONEXION", "USUARIO", "SYSDBA");
            const std::string texto = doc.read("CONEXION", "CONEXION", "0");
            int indice = 0;
            // from_chars must consume the whole text: "2" gives 2, while "2x" or "" gives 0.
            const auto [fin, err] = std::from_chars(texto.data(), texto.data() + texto.size(), indice);
            if (err != std::errc() || fin != texto.data() + texto.size()) indice = 0;
            // An index outside the list, e.g. 5 with three profiles or any negative value, falls
            // back to the first profile; with no profiles seleccion stays -1.
            if (!estado.perfiles.empty())
                estado.seleccion = (indice >= 0 && indice < static_cast<int>(estado.perfiles.size())) ? indice : 0;
        } else {
            ini::IniDocument doc;
            doc.write("CONEXION", "USUARIO", "SYSDBA");
            doc.write("CONEXION", "CONEXION", "0");
            // A new file holds the same defaults the state already has.
            doc.save(archivo);
        }
    } catch (const std::exception&) {
        // The dialog is never shown; a folder that cannot be written only leaves the defaults.
    }
    return estado;
}

namespace {

std::string clavePerfil(const std::string& nombre) {
    // A profile is one key right under the profiles' branch: never the branch itself, never deeper.
    if (!nombrePerfilValido(nombre)) throw std::runtime_error(std::string(kNombrePerfilInvalido));
    return std::string(kClaveConexiones) + "\\" + nombre;
}

}  // namespace

bool nombrePerfilValido(const std::string& nombre) {
    // E.g. "Local" passes, while " \t" (blank) and "a\b" (backslash) fail.
    return nombre.find_first_not_of(" \t") != std::string::npos && nombre.find('\\') == std::string::npos;
}

PerfilConexion perfilNuevo() {
    return PerfilConexion{.nombre = "Local", .local = true, .protocolo = 0, .directorio = "C:\\Ordaxis datos\\",
                          .servidor = ""};
}

PerfilConexion leePerfil(const registry::Registry& registro, const std::string& nombre) {
    const std::string clave = clavePerfil(nombre);
    PerfilConexion p;
    p.nombre = nombre;
    // Only an explicit "0" makes the profile remote; a missing value or any other text reads as
    // local.
    p.local = registro.readString(clave, "Tipo de acceso").value_or("1") != "0";
    const std::string protocolo = registro.readString(clave, "Protocolo").value_or("0");
    // Any value other than "1" or "2", including a missing one, reads as 0.
    p.protocolo = (protocolo == "1") ? 1 : (protocolo == "2") ? 2 : 0;
    p.directorio = registro.readString(clave, "Directorio de datos").value_or("");
    p.servidor = registro.readString(clave, "Nombre del servidor").value_or("");
    return p;
}

void grabaPerfil(registry::Registry& registro, const PerfilConexion& perfil) {
    const std::string clave = clavePerfil(perfil.nombre);
    registro.writeString(clave, "Tipo de acceso", perfil.local ? "1" : "0");
    registro.writeString(clave, "Protocolo", std::to_string(perfil.protocolo));
    registro.writeString(clave, "Directorio de datos", perfil.directorio);
    registro.writeString(clave, "Nombre del servidor", perfil.servidor);
}

void eliminaPerfil(registry::Registry& registro, const std::string& nombre) {
    registro.deleteKey(clavePerfil(nombre));
}

}  // namespace sorvex::engine::app
