#pragma once
// Combos and number boxes on a page that scrolls: the mouse wheel over one that has not got the
// focus scrolls the page instead of changing the value under the pointer.
#include <QWidget>

namespace sorvex::configurator::app {

// Applies to every combo and spin box inside `raiz` (they also stop taking the focus from the wheel).
void RuedaSoloConFoco(QWidget* raiz);

}  // namespace sorvex::configurator::app
