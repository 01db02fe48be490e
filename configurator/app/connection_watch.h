#pragma once
// What the configurator does when the company database's attachment is gone under it (a server
// restart, a network cut, the attachment removed by an administrator).
//
// The program's boxes go through VigiaConexion, which stands between the windows and the real boxes.
// While the attachment is lost, the first box of a user action becomes the one that says so, in
// Spanish with the driver's text after it and the warning that what was pending was not saved; the
// action's further boxes (each statement after the first fails the same way) are not shown. When the
// action that met the loss is over, the program attaches again with the same values on the same
// connection object (every model made over it goes on working), closes the windows that were open
// (their rows came from transactions the server has ended: reopened, they read the new attachment),
// reloads the pages and says once that the connection is back. While the database cannot be reached
// the next action tries again. Each attempt runs away from the window's thread and is given up within
// its bound (db::kPlazoConexion), the window repainting meanwhile under the wait cursor.
//
// A user action is a window handler run under AccionVigilada (conAviso, the main window's and the
// launcher's guards). An action inside a window runs in that window's own event loop, so it is over
// when the outermost guard of that loop ends, even while its opener still waits for the window; one
// that ran while a box was up is not (the action that shows the box attaches again when it ends).
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "configurator/main/principal.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::configurator::app {

// The lost-connection box's text for the driver's error `perdida`.
std::string textoPerdida(const db::Error& perdida);
// The box's text for what an action raised: a lost connection said as above, anything else its text.
std::string textoDeFallo(const std::exception& error);

// The error box of what a window's action raised; a lost connection is said once while its box is
// up, however many handlers that box's focus change sets off.
void avisaFallo(ui::UiServices& ui, const std::exception& error);

// A window's closing, what its done() runs before QDialog::done: `cierre` rolls back what was not
// saved; what it raises goes to one box, and the caller closes the window all the same. Closing is
// not an action that attaches again: the next one does.
void alCerrar(ui::UiServices& ui, const std::function<void()>& cierre);

class VigiaConexion : public ui::UiServices {
public:
    // Boxes go to `ui`; the connection watched is `principal`'s (set with vigila()).
    explicit VigiaConexion(ui::UiServices& ui) : ui_(ui) {}

    // Also gives `principal` the window's wait while it attaches: the window repaints and its timers
    // and posted events run, user input waits until the attempt is over.
    void vigila(Principal& principal);
    // Run after the pages were reloaded on the new attachment (the main window shows them again).
    std::function<void()> alReconectar;

    // The guarded actions' bounds (AccionVigilada).
    void entra();
    void sale();

    void setWaitCursor(bool on) override { ui_.setWaitCursor(on); }
    void processEvents() override { ui_.processEvents(); }
    ui::TimePoint now() const override { return ui_.now(); }
    void requestExit() override { ui_.requestExit(); }
    void requestFailureExit() override { ui_.requestFailureExit(); }

protected:
    void showInformation(const std::string& titulo, const std::string& texto) override;
    void showError(const std::string& texto) override;
    bool askConfirmation(const std::string& texto) override;
    void showStartupMessage(const std::string& texto, bool esError) override;
    void showWarning(const std::string& texto) override;
    void showInformationOkCancel(const std::string& texto) override;
    bool askErrorOkCancel(const std::string& texto) override;
    std::string askFile(const FileChoice& eleccion, bool guardar) override;

private:
    // True when the box is to be shown as given: no loss, or the box is the loss's own.
    bool sinPerdida();
    void recupera();
    // Shows a box (or a file choice), counting it as up meanwhile.
    void caja(const std::function<void()>& muestra);

    ui::UiServices& ui_;
    Principal* principal_ = nullptr;
    // Guarded actions running, one count per event-loop level (a window's loop is one level deeper).
    std::vector<int> acciones_;
    bool perdidaDicha_ = false;  // the loss's box was shown in the current action
    bool recuperando_ = false;
    int cajas_ = 0;  // boxes up
};

// The bounds of one user action; does nothing when `ui` is not the program's VigiaConexion.
class AccionVigilada {
public:
    explicit AccionVigilada(ui::UiServices& ui);
    ~AccionVigilada();
    AccionVigilada(const AccionVigilada&) = delete;
    AccionVigilada& operator=(const AccionVigilada&) = delete;

private:
    VigiaConexion* vigia_;
};

}  // namespace sorvex::configurator::app
