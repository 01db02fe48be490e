/*
 * Reads and writes two settings: the module's run interval TIMER and the saved printer. TIMER is
 * read from Conexion.ini in the program folder when that file exists, and from the registry
 * otherwise. Writing TIMER updates both places. The printer is kept only in the registry, under a
 * shorter key than the module's.
 */
#include "engine/app/preferencias.h"

#include "platform/ini/ini_file.h"

namespace sorvex::engine::app {

namespace fs = std::filesystem;

std::string leeTimerModulo(const fs::path& carpetaPrograma, const registry::Registry& registro) {
    const fs::path conexion = carpetaPrograma / "Conexion.ini";
    std::error_code ec;
    // The error_code overload turns a filesystem error into "file absent" instead of throwing.
    // Once the file exists, the registry is not consulted, even if the file has no TIMER key.
    if (fs::exists(conexion, ec)) return ini::readString(conexion, "CONEXION", "TIMER");
    return registro.readString(kClaveModulo, "TIMER").value_or("");
}

void grabaTimerModulo(const fs::path& carpetaPrograma, registry::Registry& registro, const std::string& texto) {
    // The ini is written first, so if that write throws, the registry keeps its old value.
    ini::writeString(carpetaPrograma / "Conexion.ini", "CONEXION", "TIMER", texto, ini::FileAccess::OwnerOnly);
    registro.writeString(kClaveModulo, "TIMER", texto);
}

std::optional<std::string> impresoraGuardada(const registry::Registry& registro) {
    return registro.readString(kClaveImpresora, "Impresora");
}

void guardaImpresora(registry::Registry& registro, const std::string& impresora) {
    registro.writeString(kClaveImpresora, "Impresora", impresora);
}

}  // namespace sorvex::engine::app
