#pragma once
// "Log de errores en la importación. " (TfmLogErrorExcel): the log's lines, read-only, and "Guardar Log".
#include <QDialog>

#include "configurator/articles/import_picker.h"

class QPlainTextEdit;

namespace sorvex::configurator::app {

class VentanaLogImportacion : public QDialog {
public:
    explicit VentanaLogImportacion(articles::LogImportacion& modelo, QWidget* padre = nullptr);

private:
    articles::LogImportacion& m_;
    QPlainTextEdit* memo_;
};

}  // namespace sorvex::configurator::app
