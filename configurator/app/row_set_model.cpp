/*
 * Serves a ConjuntoFilas held by reference to a Qt view as a flat table. Each row is a row of the
 * set and each column is one ColumnaRejilla field, and a cell shows that field's text in that row.
 * An edit first makes the edited row the set's current one, then writes the field there.
 * mostradas_ remembers the row count the view last asked for. sincroniza uses it to choose between
 * a full reset, when the count changed, and one dataChanged over the whole grid.
 */
#include "configurator/app/row_set_model.h"

#include <QGuiApplication>
#include <QPalette>

namespace sorvex::configurator::app {

void ModeloConjunto::setColumnas(std::vector<ColumnaRejilla> columnas) {
    // The column count can change, so the view must be reset around the swap rather than just
    // notified.
    beginResetModel();
    columnas_ = std::move(columnas);
    nombraColumnas();
    endResetModel();
}

void ModeloConjunto::nombraColumnas() {
    // Only columns with a heading write a label; an empty title leaves any label already in the
    // set's rotulos for that field.
    for (const auto& c : columnas_)
        if (!c.titulo.empty()) conjunto_.rotulos[c.campo] = c.titulo;
}

void ModeloConjunto::recarga() {
    beginResetModel();
    endResetModel();
}

void ModeloConjunto::sincroniza() {
    // mostradas_ is what rowCount last returned. If the view saw 3 rows and the set now holds 4, a
    // reset follows; with 3 and 3, each cell is reported changed instead.
    if (static_cast<int>(conjunto_.cuantas()) != mostradas_) {
        recarga();
    } else if (mostradas_ > 0 && !columnas_.empty()) {
        emit dataChanged(index(0, 0), index(mostradas_ - 1, static_cast<int>(columnas_.size()) - 1));
    }
}

int ModeloConjunto::rowCount(const QModelIndex& padre) const {
    if (padre.isValid()) return 0;
    // Recorded here, in a const method, which is why mostradas_ is mutable; sincroniza compares
    // against it.
    mostradas_ = static_cast<int>(conjunto_.cuantas());
    return mostradas_;
}

int ModeloConjunto::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(columnas_.size());
}

QVariant ModeloConjunto::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid()) return {};
    const std::string& campo = columnas_[indice.column()].campo;
    // The field a cell shows, for the window's actions; a button cell ("...") in the button colour.
    if (rol == Qt::UserRole) return QString::fromStdString(campo);
    // Only the OPCION column gets a background; every other role except display and edit gives an
    // empty variant.
    if (rol == Qt::BackgroundRole && campo == "OPCION") return QGuiApplication::palette().button();
    if (rol != Qt::DisplayRole && rol != Qt::EditRole) return {};
    return QString::fromStdString(conjunto_.fila(indice.row()).texto(columnas_[indice.column()].campo));
}

QVariant ModeloConjunto::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole || seccion >= static_cast<int>(columnas_.size()))
        return {};
    return QString::fromStdString(columnas_[seccion].titulo);
}

Qt::ItemFlags ModeloConjunto::flags(const QModelIndex& indice) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (indice.isValid() && columnas_[indice.column()].editable) f |= Qt::ItemIsEditable;
    return f;
}

bool ModeloConjunto::setData(const QModelIndex& indice, const QVariant& valor, int rol) {
    if (!indice.isValid() || rol != Qt::EditRole) return false;
    // The edit lands on the set's current row, so the set must be moved to the edited row first;
    // if it refuses to move, nothing is written.
    if (conjunto_.actual() != indice.row() && !conjunto_.mueveA(indice.row())) return false;
    const std::string texto = valor.toString().toStdString();
    // An emptied cell stores a null db::Value, not an empty string.
    if (texto.empty())
        conjunto_.pon(columnas_[indice.column()].campo, db::Value{});
    else
        conjunto_.pon(columnas_[indice.column()].campo, texto);
    emit dataChanged(indice, indice);
    return true;
}

}  // namespace sorvex::configurator::app
