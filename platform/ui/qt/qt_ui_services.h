#pragma once
// UI services of the windowed programs: Qt message boxes, QCoreApplication's event pump, the system
// clock and a queued application exit.
#include "platform/ui/ui_services.h"

#include <QPointer>
#include <QWidget>

namespace sorvex::ui {

class QtUiServices : public UiServices {
public:
    // Boxes are modal over `parent` (the main window) when there is one.
    explicit QtUiServices(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void processEvents() override;
    TimePoint now() const override;
    void requestExit() override;
    // Ends the event loop with exit code 1.
    void requestFailureExit() override;
    void setWaitCursor(bool on) override;

protected:
    void showInformation(const std::string& title, const std::string& text) override;
    void showError(const std::string& text) override;
    bool askConfirmation(const std::string& text) override;
    // Without a display the message goes to standard error and the program ends at once.
    void showStartupMessage(const std::string& text, bool isError) override;
    void showWarning(const std::string& text) override;
    bool askErrorOkCancel(const std::string& text) override;
    void showInformationOkCancel(const std::string& text) override;
    std::string askFile(const FileChoice& choice, bool save) override;

private:
    QPointer<QWidget> parent_;
    bool waitCursor_ = false;
};

}  // namespace sorvex::ui
