#pragma once
// The window of the Mercado Libre variant list (TfmListVariantesML): the account's groups, the import
// from Mercado Libre, the link pass by SKU, and opening or deleting a group. A thin view over
// listings::ListaVariantesML, built for each showing.
#include <QDialog>

#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/row_set_model.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/listings/ml_variants.h"

class QLabel;
class QPushButton;
class QTableView;

namespace sorvex::configurator::app {

class VentanaVariantesML : public QDialog {
public:
    VentanaVariantesML(listings::ListaVariantesML& modelo, QWidget* padre = nullptr);
    // FormShow: the groups of the model's account.
    void inicia();

    QPushButton* importar() const { return importar_; }
    QPushButton* vincular() const { return vincular_; }
    QTableView* rejilla() const { return vista_; }
    // Brings the label and the buttons up to the model (also while an operation runs).
    void muestraEstado();

protected:
    void done(int resultado) override;

private:
    void abre();
    // The grid and the buttons up to the model, after each command.
    void refleja();
    listings::ListaVariantesML& m_;
    CorridaVentana corrida_;
    QLabel* estado_ = nullptr;
    QPushButton* importar_ = nullptr;
    QPushButton* vincular_ = nullptr;
    QTableView* vista_ = nullptr;
    ModeloConjunto* modelo_ = nullptr;
};

void AbreTfmListVariantesML(ContextoDialogo& c, const DatosDialogo& d);

}  // namespace sorvex::configurator::app
