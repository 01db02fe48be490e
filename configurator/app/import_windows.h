#pragma once
// How a dialog runs the spreadsheet imports' two small windows: the workbook picker and the log of
// what an import or copy run found. Their models belong to the company session, so every window of
// the session shares the one picker and the one log; the windows are built for each showing.
//
//     SesionEmpresa& sesion = c.principal.sesion();
//     const std::string libro = eligeLibroImportacion(sesion, "Importar artículos", false, this);
//     if (libro.empty()) return;                      // cancelled: import nothing
//     auto& log = logImportacion(sesion);
//     log.limpia();
//     ... log.agrega("Renglón " + std::to_string(renglon) + ": ...");
//     log.agrega("La importación finalizo correctamente.");
//     muestraLogImportacion(sesion, this);            // shown only when it holds a line
#include <string>

#include "configurator/articles/import_picker.h"
#include "configurator/main/company_session.h"

class QWidget;

namespace sorvex::configurator::app {

// The picker (TfmImpPartidas) with its caption ("Importar URLs" or "Importar artículos") and layout
// note (with the image column or without it), shown modally. The chosen workbook's path, or an empty
// text when the user cancelled or closed it. The session's picker model holds the same answer, for the
// models that read it there.
std::string eligeLibroImportacion(SesionEmpresa& sesion, const std::string& titulo, bool conUrl, QWidget* padre);

// The session's picker model.
articles::SelectorImportacion& selectorImportacion(SesionEmpresa& sesion);

// The program's import log (TfmLogErrorExcel's lines); "Guardar Log" writes beside the program.
articles::LogImportacion& logImportacion(SesionEmpresa& sesion);

// Shows the log modally when it holds at least one line; closing it keeps the lines.
void muestraLogImportacion(SesionEmpresa& sesion, QWidget* padre);

}  // namespace sorvex::configurator::app
