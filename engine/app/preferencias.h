#pragma once
// Values of the engine's module-preferences and printer dialogs: the run interval TIMER (seconds), kept
// both in Conexion.ini and in the registry, and the chosen printer, kept in the registry.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace sorvex::engine::app {

inline constexpr const char* kClaveModulo = "SOFTWARE\\Quenzor\\VALMORA";
inline constexpr const char* kClaveImpresora = "SOFTWARE\\Quenzor";

// TIMER of section CONEXION of Conexion.ini when that file exists, otherwise the registry's value
// (empty when there is none).
std::string leeTimerModulo(const std::filesystem::path& carpetaPrograma, const registry::Registry& registro);
// Writes the text to both places (Conexion.ini keeps its other keys and stays readable by its owner
// only). Throws std::runtime_error with the reason when one of them cannot be written.
void grabaTimerModulo(const std::filesystem::path& carpetaPrograma, registry::Registry& registro,
                      const std::string& texto);

std::optional<std::string> impresoraGuardada(const registry::Registry& registro);
void guardaImpresora(registry::Registry& registro, const std::string& impresora);

}  // namespace sorvex::engine::app
