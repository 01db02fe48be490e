#pragma once
// The thin window of the key-role dialog ("Claves Artículos", TfmClaveOrdaxisTienda) over its model:
// the store and role lists, "Actualizar lista", "Grabar Rol de clave", "Vincular" with its check box,
// the grid of the working list and "Exportar a Excel ". The model lives for the whole run; the window
// is built for each showing and follows the model's labels and button states whenever events are
// processed, also while a download runs.
#include <QDialog>

#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/articles/key_roles.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace sorvex::configurator::app {

class DialogoClaveOrdaxisTienda : public QDialog {
public:
    DialogoClaveOrdaxisTienda(articles::ClaveOrdaxisTienda& modelo, QWidget* padre = nullptr);
    // FormShow for the store code the caller put in.
    void inicia(const std::string& tienda);

    QPushButton* actualizar() const { return actualizar_; }
    QPushButton* grabarRol() const { return grabarRol_; }
    QPushButton* vincular() const { return vincular_; }
    QComboBox* tiendas() const { return tiendas_; }
    QComboBox* roles() const { return roles_; }
    QTableWidget* rejilla() const { return rejilla_; }
    // Brings the labels, the buttons and the grid up to the model.
    void muestraEstado();

private:
    void muestraLista();
    void muestraRoles();

    articles::ClaveOrdaxisTienda& m_;
    QComboBox* tiendas_ = nullptr;
    QComboBox* roles_ = nullptr;
    QLabel* evento_ = nullptr;
    QLabel* label1_ = nullptr;
    QPushButton* actualizar_ = nullptr;
    QPushButton* grabarRol_ = nullptr;
    QPushButton* vincular_ = nullptr;
    QCheckBox* creaProductos_ = nullptr;
    QTableWidget* rejilla_ = nullptr;
};

void AbreTfmClaveOrdaxisTienda(ContextoDialogo& c, const DatosDialogo& d);

}  // namespace sorvex::configurator::app
