#include "engine/app/login_settings.h"

#include <charconv>

#include "platform/ini/ini_file.h"

namespace sorvex::engine::app {

namespace fs = std::filesystem;

std::vector<std::string> ObtenerConexiones(const registry::Registry& registro) {
    try {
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
            const auto [fin, err] = std::from_chars(texto.data(), texto.data() + texto.size(), indice);
            if (err != std::errc() || fin != texto.data() + texto.size()) indice = 0;
            if (!estado.perfiles.empty())
                estado.seleccion = (indice >= 0 && indice < static_cast<int>(estado.perfiles.size())) ? indice : 0;
        } else {
            ini::IniDocument doc;
            doc.write("CONEXION", "USUARIO", "SYSDBA");
            doc.write("CONEXION", "CONEXION", "0");
            doc.save(archivo);
        }
    } catch (const std::exception&) {
        // The dialog is never shown; a folder that cannot be written only leaves the defaults.
    }
    return estado;
}

}  // namespace sorvex::engine::app
