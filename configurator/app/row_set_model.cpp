#include "configurator/app/row_set_model.h"

namespace sorvex::configurator::app {

void ModeloConjunto::setColumnas(std::vector<ColumnaRejilla> columnas) {
    beginResetModel();
    columnas_ = std::move(columnas);
    endResetModel();
}

void ModeloConjunto::recarga() {
    beginResetModel();
    endResetModel();
}

int ModeloConjunto::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(conjunto_.cuantas());
}

int ModeloConjunto::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(columnas_.size());
}

QVariant ModeloConjunto::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || (rol != Qt::DisplayRole && rol != Qt::EditRole)) return {};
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
    if (conjunto_.actual() != indice.row() && !conjunto_.mueveA(indice.row())) return false;
    const std::string texto = valor.toString().toStdString();
    if (texto.empty())
        conjunto_.pon(columnas_[indice.column()].campo, db::Value{});
    else
        conjunto_.pon(columnas_[indice.column()].campo, texto);
    emit dataChanged(indice, indice);
    return true;
}

}  // namespace sorvex::configurator::app
