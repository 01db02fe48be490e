#pragma once
// The frame the article selection windows share (the stores' TForm2, the portal's TForm7 and TForm9):
// the option box "Sincronizar " with its two radio buttons and the note, the tab control, and the
// "Aceptar" / "Cancelar" row, each with the names the windows' tests and focus rules use.
#include <QDialog>

class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

namespace sorvex::configurator::app {

struct MarcoSeleccion {
    QRadioButton* todos = nullptr;   // RadioButton1 "Todos los artículos"
    QRadioButton* grupo = nullptr;   // RadioButton2 "Un grupo de artículos"
    QTabWidget* pestanas = nullptr;  // PageControl1, between the option box and the buttons
    QPushButton* aceptar = nullptr;  // Button8; Button9 "Cancelar" rejects the dialog
};

// Builds the frame into `raiz`; `notaNegrita`: the note in bold with an information mark beside it.
MarcoSeleccion armaMarcoSeleccion(QDialog* dialogo, QVBoxLayout* raiz, bool notaNegrita);

}  // namespace sorvex::configurator::app
