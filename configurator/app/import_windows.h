#pragma once
// How a dialog runs the spreadsheet imports' two small windows: the workbook picker and the log of
// what an import or copy run found. Their models live for the whole run of the program; the windows
// are built for each showing.
//
//     const std::string libro = eligeLibroImportacion(c.ui, "Importar artículos", false, this);
//     if (libro.empty()) return;                      // cancelled: import nothing
//     auto& log = logImportacion(c.ui);
//     log.limpia();
//     ... log.agrega("Renglón " + std::to_string(renglon) + ": ...");
//     log.agrega("La importación finalizo correctamente.");
//     muestraLogImportacion(c.ui, this);              // shown only when it holds a line
#include <string>

#include "configurator/articles/import_picker.h"
#include "platform/ui/ui_services.h"

class QWidget;

namespace sorvex::configurator::app {

// The picker (TfmImpPartidas) with its caption ("Importar URLs" or "Importar artículos") and layout
// note (with the image column or without it), shown modally. The chosen workbook's path, or an empty
// text when the user cancelled or closed it.
std::string eligeLibroImportacion(ui::UiServices& ui, const std::string& titulo, bool conUrl, QWidget* padre);

// The program's import log (TfmLogErrorExcel's lines); "Guardar Log" writes beside the program.
articles::LogImportacion& logImportacion(ui::UiServices& ui);

// Shows the log modally when it holds at least one line; closing it keeps the lines.
void muestraLogImportacion(ui::UiServices& ui, QWidget* padre);

}  // namespace sorvex::configurator::app
