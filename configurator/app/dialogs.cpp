// Every dialog of the program, registered with the launcher: one line per dialog (see
// dialog_launcher_qt.h). A dialog not listed here opens as a placeholder with its caption.
#include "configurator/app/dialog_launcher_qt.h"

namespace sorvex::configurator::app {

void RegistraDialogos([[maybe_unused]] LanzadorQt& lanzador) {
}

}  // namespace sorvex::configurator::app
