#pragma once
// One store account's settings page, built from its descriptor with a few group widgets
// (credentials, documents, articles with the warehouse radios, the warehouse grid and counter).
// It copies its widgets to the page model and shows the model; it holds no rule of its own.
//
// Widgets carry the control names the model uses as objectName. A widget bound to a column of the
// account row carries that column in the dynamic property "columna" (text edits: the text; check
// boxes: 'S' / 'N'); every other radio, check box, combo and label is the page state of the same name.
#include <functional>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "configurator/main/dialog_buttons.h"
#include "configurator/main/store_pages.h"

namespace sorvex::configurator::app {

class PaginaTiendaWidget : public QWidget {
    Q_OBJECT
public:
    // `aceptar` adds the page's own "Aceptar"/"Cancelar" buttons (the eCommerce pages); the
    // marketplace pages share the tab's panel.
    PaginaTiendaWidget(const schema::DescriptorTienda& d, bool aceptar, QWidget* parent = nullptr);

    const schema::DescriptorTienda& d;

    // Shows the model (after a load, a save or a rule).
    void muestra(PaginaCuenta& pagina);
    // Shows a page state alone: the unbound controls' texts, checks, enabling and visibility. Also
    // what a rule that acts on controls only sets on a page never loaded.
    void muestraEstado(const schema::EstadoPagina& estado);
    // Copies the widgets into the page's state and row.
    void copia(PaginaCuenta& pagina) const;

    // Set by the window: the page's model, and what the buttons do.
    std::function<PaginaCuenta*()> modelo;
    std::function<void()> alAceptar;
    std::function<void()> alCancelar;
    std::function<void(const BotonDialogo&)> alPulsarDialogo;  // a button of the dialogs' table
    std::function<void(Dialogo)> alAbrirDialogo;  // the help and information pictures, the occasional-customer notice
    std::function<void(const std::function<void()>&)> protege;
    ui::UiServices* ui = nullptr;  // runs a handler, showing what it throws

    QTableWidget* gridAlmacenes = nullptr;
    QComboBox* comboAlmacen = nullptr;
    QPushButton* btnAgregaAlmacen = nullptr;
    QPushButton* btnEliminaAlmacen = nullptr;
    QPushButton* btnAceptar = nullptr;
    QPushButton* btnCancelar = nullptr;
    QLabel* lAlmacenes = nullptr;

private:
    void construye(bool aceptar);
    void enlazaReglas();
    // Copies the widgets into the model, runs the rule, shows the model again.
    void aplica(const std::function<void(PaginaCuenta&)>& regla);
    void muestraAlmacenes(PaginaCuenta& pagina);
    void llenaCombos(const Catalogos& c);
    bool mostrando_ = false;
};

}  // namespace sorvex::configurator::app
