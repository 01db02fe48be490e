#pragma once
// A window's handler run so that what it raises never leaves the window: the error becomes its box
// and the window stays as it was. Below the grids and the search window, which both run their
// handlers so.
#include <QObject>

#include <functional>

#include "platform/ui/ui_services.h"

namespace sorvex::configurator::app {

// Runs a window's action: an error it raises is shown in an error box with its text and goes no
// further, so the window stays open with its transaction as it was. False when the action failed.
bool conAviso(ui::UiServices& ui, const std::function<void()>& accion);

// Connects a widget's signal to a window's action that may reach the database, through conAviso: a
// lost connection or a refused statement becomes its error box and the window stays. The action
// takes no argument (the signal's own are dropped).
template <class Emisor, class Senal, class Accion>
QMetaObject::Connection conectaConAviso(Emisor* emisor, Senal senal, QObject* contexto, ui::UiServices& ui,
                                        Accion accion) {
    return QObject::connect(emisor, senal, contexto, [&ui, accion = std::move(accion)] { conAviso(ui, accion); });
}

}  // namespace sorvex::configurator::app
