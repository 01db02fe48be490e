#pragma once
// What the engine and the configurator's logic ask of the user interface, so that logic runs and is
// tested without a display: modal message boxes, letting the window process pending events while a
// long job runs on the window thread, the workstation clock, and ending the program.
#include <chrono>
#include <string>

namespace sorvex::ui {

using TimePoint = std::chrono::system_clock::time_point;

class UiServices {
public:
    virtual ~UiServices() = default;

    // Information box with an OK button; returns when the user closes it. An empty title leaves the
    // program's own caption. A carriage return in the text is a line break.
    void information(const std::string& text) { showInformation({}, text); }
    void information(const std::string& title, const std::string& text) { showInformation(title, text); }

    // Error box with an OK button; returns when the user closes it.
    void error(const std::string& text) { showError(text); }

    // Confirmation box with the buttons Yes and No; true for Yes.
    bool confirm(const std::string& text) { return askConfirmation(text); }

    // The message of a start-up failure that ends the program (an information or an error box); the
    // caller then asks for the end with requestFailureExit(). Where nobody could close a box (no
    // display) the program may write the message and end at once instead.
    void startupInformation(const std::string& text) { showStartupMessage(text, false); }
    void startupError(const std::string& text) { showStartupMessage(text, true); }

    // Warning box with an OK button.
    void warning(const std::string& text) { showWarning(text); }

    // Information box with the buttons OK and Cancel, either of which closes it; the answer is not
    // asked for.
    void informationOkCancel(const std::string& text) { showInformationOkCancel(text); }

    // Error box with the buttons OK and Cancel; true for OK. The dialogs' checks refuse whichever
    // the answer is.
    bool errorOkCancel(const std::string& text) { return askErrorOkCancel(text); }

    // The hourglass over the program's windows while a long job runs on the window thread.
    virtual void setWaitCursor(bool /*on*/) {}

    // A file the user chooses to open or to save to: `filter` as "Text|*.ext|Text|*.ext", the folder
    // the dialog starts in and, for saving, the proposed name. Cancelling gives an empty path.
    struct FileChoice {
        std::string filter;
        std::string folder;
        std::string name{};
    };
    std::string chooseOpenFile(const FileChoice& choice) { return askFile(choice, false); }
    std::string chooseSaveFile(const FileChoice& choice) { return askFile(choice, true); }

    // Lets the window handle pending input, timers and repaints, then returns.
    virtual void processEvents() = 0;

    // The workstation's clock (not the database server's).
    virtual TimePoint now() const = 0;

    // Asks the program to end. It takes effect when the window's event loop next runs, so the code
    // after the call still runs to its end first.
    virtual void requestExit() = 0;

    // As requestExit(), for a program that ends because it failed: its exit code is not zero.
    virtual void requestFailureExit() { requestExit(); }

protected:
    virtual void showInformation(const std::string& title, const std::string& text) = 0;
    virtual void showError(const std::string& text) = 0;
    virtual bool askConfirmation(const std::string& text) = 0;
    virtual void showStartupMessage(const std::string& text, bool isError) {
        if (isError)
            showError(text);
        else
            showInformation({}, text);
    }
    // Programs without these boxes (the console tools) show a warning as information, the OK/Cancel
    // error as a plain error answered OK, and choose no file.
    virtual void showWarning(const std::string& text) { showInformation({}, text); }
    virtual void showInformationOkCancel(const std::string& text) { showInformation({}, text); }
    virtual bool askErrorOkCancel(const std::string& text) {
        showError(text);
        return true;
    }
    virtual std::string askFile(const FileChoice& /*choice*/, bool /*save*/) { return {}; }
};

}  // namespace sorvex::ui
