#pragma once
// The workbook picker of the spreadsheet imports and the log of what an import or copy run found.
// Both live for the whole run and touch no database.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/ui_services.h"

namespace sorvex::articles {

class SelectorImportacion {
public:
    explicit SelectorImportacion(ui::UiServices& ui) : ui_(ui) {}

    std::string titulo = "Importar URLs";
    bool conUrl = true;  // the layout note with the image column (Memo1) or without it (Memo2)

    // FormShow: an empty path, nothing accepted.
    void muestra() {
        ruta.clear();
        aceptado_ = false;
    }
    // ePath; the user may type it.
    std::string ruta;
    // "...": the browse's choice becomes the path when that file exists.
    void examina(const std::string& elegido);
    // "Importar": false (the dialog stays open) after one of the two messages.
    bool importa();
    // "Cancelar" and the window's close button.
    void cancela() { aceptado_ = false; }
    bool aceptado() const { return aceptado_; }

    static constexpr const char* kFiltro = "Excel 97-2003|*.xls|Excel |*.xlsx";

private:
    ui::UiServices& ui_;
    bool aceptado_ = false;
};

class LogImportacion {
public:
    // `carpeta`: where "Guardar Log" writes (the program's folder in ConfigSorvex).
    LogImportacion(ui::UiServices& ui, std::filesystem::path carpeta) : ui_(ui), carpeta_(std::move(carpeta)) {}

    std::vector<std::string> lineas;
    void limpia() { lineas.clear(); }
    void agrega(std::string linea) { lineas.push_back(std::move(linea)); }

    // "Log_Fecha_dd_mm_yy_Hora_hh_nn.txt" of a local time.
    static std::string nombreArchivo(ui::TimePoint cuando);
    // "Guardar Log": the lines with CRLF in Latin-1, replacing a file of the same name; false (after
    // the error box) when it cannot be written. Either way the lines stay.
    bool guarda();
    std::filesystem::path ultimoArchivo() const { return ultimo_; }

private:
    ui::UiServices& ui_;
    std::filesystem::path carpeta_;
    std::filesystem::path ultimo_;
};

}  // namespace sorvex::articles
