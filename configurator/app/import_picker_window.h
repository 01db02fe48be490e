#pragma once
// "Importar URLs" / "Importar artículos" (TfmImpPartidas): a thin window over the picker model.
#include <QDialog>

#include "configurator/articles/import_picker.h"

class QLineEdit;
class QPushButton;

namespace sorvex::configurator::app {

class VentanaSelectorImportacion : public QDialog {
public:
    // `carpeta`: where the browse starts (the program's folder).
    VentanaSelectorImportacion(articles::SelectorImportacion& modelo, ui::UiServices& ui, std::string carpeta,
                               QWidget* padre = nullptr);

    void done(int resultado) override;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void examina();
    void importa();

    articles::SelectorImportacion& m_;
    ui::UiServices& ui_;
    std::string carpeta_;
    QLineEdit* ruta_;
    QPushButton* examinar_;
};

}  // namespace sorvex::configurator::app
