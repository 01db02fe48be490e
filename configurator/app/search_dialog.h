#pragma once
// "Buscar artículo por clave" / "Buscar artículo por nombre": a thin window over a look-up model,
// which lives for the whole run (its check boxes carry over). Enter, Escape and Down move as the
// model's key table says. A search the database fails (a lost connection) is shown in an error box;
// the dialog stays open, its list empty.
#include <QDialog>

#include "configurator/articles/search.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace sorvex::configurator::app {

// The two look-ups of the program, one of each for the whole run.
articles::BusquedaArticulo& busquedaPorClave();
articles::BusquedaArticulo& busquedaPorNombre();

class DialogoBusqueda : public QDialog {
public:
    DialogoBusqueda(articles::BusquedaArticulo& modelo, articles::BusquedaArticulo::Por por, db::Transaction& tr,
                    ui::UiServices& ui, QWidget* padre = nullptr);

    // The callers' order: the cell's text, the search, the showing; the result (empty when cancelled).
    static std::string busca(articles::BusquedaArticulo& modelo, articles::BusquedaArticulo::Por por,
                             db::Transaction& tr, const std::string& texto, ui::UiServices& ui, QWidget* padre);

    // Runs the search and moves the focus (after "&Buscar" and on opening).
    void buscar();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void acepta();
    articles::BusquedaArticulo& m_;
    articles::BusquedaArticulo::Por por_;
    db::Transaction& tr_;
    ui::UiServices& ui_;
    QLineEdit* texto_;
    QCheckBox* mayusculas_;
    QCheckBox* cualquiera_;
    QPushButton* buscar_;
    QPushButton* aceptar_;
    QTableWidget* rejilla_;
};

}  // namespace sorvex::configurator::app
