#pragma once
// The configurator's application object, the last line of defence of its windows: an error that still
// leaves an event handler (every window action runs under conAviso, so none should) is shown in the
// same error box and the event loop goes on, instead of Qt ending the program with every page's
// unsaved edits.
#include <QApplication>

#include <functional>
#include <string>

namespace sorvex::configurator::app {

class AplicacionConfigurador : public QApplication {
public:
    AplicacionConfigurador(int& argc, char** argv) : QApplication(argc, argv) {}

    // Shows the text of an error that left a handler (the program's error box); until it is set the
    // text goes to standard error.
    std::function<void(const std::string& texto)> avisa;

    bool notify(QObject* receptor, QEvent* evento) override;
};

}  // namespace sorvex::configurator::app
