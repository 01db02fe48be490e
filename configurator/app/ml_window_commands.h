#pragma once
// What the Mercado Libre listing and variant windows share over their grid (their runs go through
// CorridaVentana::correConAviso): an action on the grid's current row ("Eliminar", "Abrir").
// Whatever it raises (a lost connection, a refused statement) is shown in a box and the window stays;
// afterwards `refleja` brings the grid and the buttons up to the model as it is, also after a failure.
#include <functional>
#include <vector>

#include "configurator/app/variant_dialogs.h"
#include "configurator/articles/row_set.h"
#include "platform/ui/ui_services.h"

class QTableView;
class QWidget;

namespace sorvex::configurator::app {

// `accion` with `filas` moved to the grid's current row (the first when none is current).
void enFilaActualML(ui::UiServices& ui, const QTableView& vista, articles::ConjuntoFilas& filas,
                    const std::function<void()>& accion, const std::function<void()>& refleja);

}  // namespace sorvex::configurator::app
