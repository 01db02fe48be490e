/*
 * Holds the behaviour of the import dialog's workbook picker and of saving the import log. The
 * picker's path is filled by typing or by examina, and importa accepts it only when it is
 * non-empty and exists; muestra clears both the path and the acceptance. The log gathers its lines
 * in memory, and guarda writes all of them to a file named after the local minute of the UI clock.
 */
#include "configurator/articles/import_picker.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/text/latin1.h"

namespace sorvex::articles {

void SelectorImportacion::examina(const std::string& elegido) {
    std::error_code ec;
    // A choice that is empty or not a regular file leaves the typed path as it was; ec keeps
    // filesystem errors from throwing.
    if (!elegido.empty() && std::filesystem::is_regular_file(elegido, ec)) ruta = elegido;
}

bool SelectorImportacion::importa() {
    if (ruta.empty()) {
        ui_.information("Debe indicar un archivo, antes de continuar.");
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::exists(ruta, ec)) {
        ui_.information("Indique un archivo existente, antes de continuar.");
        return false;
    }
    aceptado_ = true;
    return true;
}

std::string LogImportacion::nombreArchivo(ui::TimePoint cuando) {
    const std::time_t t = std::chrono::system_clock::to_time_t(cuando);
    std::tm local{};
    localtime_r(&t, &local);
    char texto[64];
    // For 3 March 2025 at 16:05 this gives Log_Fecha_03_03_25_Hora_16_05.txt. Seconds are dropped,
    // so two saves in one minute write the same file.
    std::snprintf(texto, sizeof texto, "Log_Fecha_%02d_%02d_%02d_Hora_%02d_%02d.txt", local.tm_mday, local.tm_mon + 1,
                  local.tm_year % 100, local.tm_hour, local.tm_min);
    return texto;
}

bool LogImportacion::guarda() {
    const std::filesystem::path archivo = carpeta_ / nombreArchivo(ui_.now());
    std::string contenido;
    for (size_t i = 0; i < lineas.size(); ++i) contenido += text::utf8ToLatin1(lineas[i]) + "\r\n";
    std::ofstream out(archivo, std::ios::binary | std::ios::trunc);
    if (out) out.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
    if (out) out.close();
    // Covers open, write and close failures alike; ultimo_ then keeps the previous file.
    if (!out) {
        ui_.information("Error al generar archivos.\r Verifique que la carpeta tenga permisos de lectura y escritura.");
        return false;
    }
    ultimo_ = archivo;
    ui_.information("El archivo se genero correctamente.");
    return true;
}

}  // namespace sorvex::articles
