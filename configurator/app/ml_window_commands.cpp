/*
 * Runs an action on the grid's current row under conAviso: a non-empty row set moves to that row,
 * or to row 0 when no index is valid. refleja follows once conAviso returns.
 */
#include "configurator/app/ml_window_commands.h"

#include <QTableView>

#include "configurator/app/editable_grid.h"

namespace sorvex::configurator::app {

void enFilaActualML(ui::UiServices& ui, const QTableView& vista, articles::ConjuntoFilas& filas,
                    const std::function<void()>& accion, const std::function<void()>& refleja) {
    conAviso(ui, [&] {
        const QModelIndex actual = vista.currentIndex();
        if (!filas.vacio()) filas.mueveA(actual.isValid() ? actual.row() : 0);
        accion();
    });
    refleja();
}

}  // namespace sorvex::configurator::app
