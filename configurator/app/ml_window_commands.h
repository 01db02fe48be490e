#pragma once
// The commands the Mercado Libre listing and variant windows share over their grid: a run that
// processes events (the import, the link pass) and an action on the grid's current row ("Eliminar",
// "Abrir"). Whatever a command raises (a lost connection, a refused statement) is shown in a box and
// the window stays; afterwards `refleja` brings the grid and the buttons up to the model as it is,
// also after a failure.
#include <functional>
#include <vector>

#include "configurator/app/variant_dialogs.h"
#include "configurator/articles/row_set.h"
#include "platform/ui/ui_services.h"

class QTableView;
class QWidget;

namespace sorvex::configurator::app {

// `trabajo` as the window's run: `comandos` are off while it lasts and closing is refused meanwhile.
void corridaML(ui::UiServices& ui, CorridaVentana& corrida, const std::vector<QWidget*>& comandos,
               const std::function<void()>& trabajo, const std::function<void()>& refleja);

// `accion` with `filas` moved to the grid's current row (the first when none is current).
void enFilaActualML(ui::UiServices& ui, const QTableView& vista, articles::ConjuntoFilas& filas,
                    const std::function<void()>& accion, const std::function<void()>& refleja);

}  // namespace sorvex::configurator::app
