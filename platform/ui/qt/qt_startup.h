#pragma once
// What both windowed programs do at start, before their first window: Qt's own texts in Spanish, and
// start-up failures that nobody could answer on a machine without a display.
#include <string>

namespace sorvex::ui {

// True when Qt draws on no screen anybody sees: the "offscreen" or "minimal" platform, as the
// programs run on a server without a display. Needs the QGuiApplication.
bool withoutDisplay();

// A start-up failure whose message would be a box that ends the program. Without a display nobody can
// close the box, so the message goes whole to standard error (carriage returns as line breaks) and the
// program ends at once with `exitCode`. With a display it does nothing and returns: the caller shows
// its box and ends the program itself.
void endStartupWithoutDisplay(const std::string& message, int exitCode = 1);

// Loads Qt's own Spanish translations into the application, so the standard buttons of the message
// boxes and dialogs read "Aceptar", "Sí", "No", "Cancelar" as the programs' other texts. False when
// the translation files are not installed (the buttons then stay in English). Needs the
// QCoreApplication; call once, before the first window.
bool loadSpanishQtTranslations();

}  // namespace sorvex::ui
