#pragma once
// A grid's view of an editable row set: one column per field, edits go to the set's current row, and
// leaving the row (or the grid) posts it. A refused post keeps the row in editing; the window moves
// the focus to the cell the check named.
#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "configurator/articles/row_set.h"

namespace sorvex::configurator::app {

struct ColumnaRejilla {
    std::string campo;
    std::string titulo;
    bool editable = false;
};

class ModeloConjunto : public QAbstractTableModel {
public:
    ModeloConjunto(articles::ConjuntoFilas& conjunto, std::vector<ColumnaRejilla> columnas, QObject* padre = nullptr)
        : QAbstractTableModel(padre), conjunto_(conjunto), columnas_(std::move(columnas)) {
        nombraColumnas();
    }

    void setColumnas(std::vector<ColumnaRejilla> columnas);
    // The set was reopened or changed outside the grid.
    void recarga();
    // The set's values changed outside the grid: a reset only when its row count changed.
    void sincroniza();

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int rol) override;

    articles::ConjuntoFilas& conjunto() { return conjunto_; }

private:
    // The set's messages name a column by its heading here.
    void nombraColumnas();
    articles::ConjuntoFilas& conjunto_;
    std::vector<ColumnaRejilla> columnas_;
    mutable int mostradas_ = 0;
};

}  // namespace sorvex::configurator::app
