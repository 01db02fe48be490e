#pragma once
// Thin windows over the listing models: "Campos particulares" of Shopify shop 1 (TfmCamposPartSH)
// and the Mercado Libre "Catálogos Mercado Libre" and "Duplicados Mercado Libre" lists
// (TfmCatalogosML, TfmDuplicadoML). The models belong to the company session; the windows are built
// for each showing.
#include <QDialog>

#include <string>
#include <vector>

#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/editable_grid.h"
#include "configurator/app/row_set_model.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/listings/listing_lists.h"
#include "configurator/listings/particular_fields.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace sorvex::configurator::app {

class DialogoCamposParticulares : public QDialog {
public:
    DialogoCamposParticulares(listings::CamposParticularesSH& modelo, ui::UiServices& ui, QWidget* padre = nullptr);
    // FormShow: loads the names and the rows of the account.
    void inicia(int tiendaLineaId);
    void done(int resultado) override;

    QLineEdit* fechaEntrega() const { return fecha_; }
    QLineEdit* nombreAlmacen() const { return sucursal_; }
    RejillaConjunto* rejilla() const { return vista_; }

private:
    void aEdits();
    void deEdits();

    listings::CamposParticularesSH& m_;
    ui::UiServices& ui_;
    QLineEdit* fecha_ = nullptr;
    QLineEdit* sucursal_ = nullptr;
    RejillaConjunto* vista_ = nullptr;
    ModeloConjunto* modelo_ = nullptr;
};

// The import and the link pass process events while they run and write in the list's transaction:
// meanwhile "Eliminar" (which commits that transaction), the import and the link are off and the
// window refuses to close, as the variant lists do.
class DialogoListaML : public QDialog {
public:
    DialogoListaML(listings::ListaPublicacionesML& modelo, listings::TipoListaML tipo, QWidget* padre = nullptr);
    void inicia(int tiendaLineaId);
    void done(int resultado) override;

    QPushButton* importar() const { return importar_; }
    QPushButton* vincular() const { return vincular_; }
    QPushButton* eliminar() const { return eliminar_; }
    QTableView* rejilla() const { return vista_; }
    // Brings the label, the buttons and the grid up to the model (also while an operation runs).
    void muestraEstado();

private:
    listings::ListaPublicacionesML& m_;
    CorridaVentana corrida_;
    QLabel* estado_ = nullptr;
    QPushButton* importar_ = nullptr;
    QPushButton* vincular_ = nullptr;
    QPushButton* eliminar_ = nullptr;
    QTableView* vista_ = nullptr;
    ModeloConjunto* modelo_ = nullptr;
};

// Shows the log lines of an import or a link pass modally in the link log window (TfmLog).
void MuestraLogML(QWidget* padre, const std::vector<std::string>& lineas);

void AbreTfmCamposPartSH(ContextoDialogo& c, const DatosDialogo& d);
void AbreTfmCatalogosML(ContextoDialogo& c, const DatosDialogo& d);
void AbreTfmDuplicadoML(ContextoDialogo& c, const DatosDialogo& d);

}  // namespace sorvex::configurator::app
