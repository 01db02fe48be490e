#include "configurator/app/connection_watch.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

namespace sorvex::configurator::app {

namespace {

int nivelDeLazo() { return QThread::currentThread()->loopLevel(); }

// The modal windows open over the main window.
std::vector<QPointer<QDialog>> ventanasAbiertas() {
    std::vector<QPointer<QDialog>> abiertas;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->isModal()) abiertas.emplace_back(d);
    return abiertas;
}

}  // namespace

std::string textoPerdida(const db::Error& perdida) {
    return std::string(textos::kConexionPerdida) + perdida.what() + std::string(textos::kSinGuardar);
}

std::string textoDeFallo(const std::exception& error) {
    const auto* deLaBase = dynamic_cast<const db::Error*>(&error);
    return deLaBase && deLaBase->connectionLost() ? textoPerdida(*deLaBase) : std::string(error.what());
}

void avisaFallo(ui::UiServices& ui, const std::exception& error) {
    // The box's focus change sets off the handlers of the control it took the focus from (a header box
    // left posts its row): each fails with the same loss, and none of them is the user's action.
    static int perdidasArriba = 0;
    const auto* deLaBase = dynamic_cast<const db::Error*>(&error);
    if (!deLaBase || !deLaBase->connectionLost()) {
        ui.error(error.what());
        return;
    }
    if (perdidasArriba > 0) return;
    ++perdidasArriba;
    const auto fin = qScopeGuard([] { --perdidasArriba; });
    ui.error(textoPerdida(*deLaBase));
}

void alCerrar(ui::UiServices& ui, const std::function<void()>& cierre) {
    try {
        cierre();
    } catch (const std::exception& e) {
        avisaFallo(ui, e);
    }
}

void VigiaConexion::caja(const std::function<void()>& muestra) {
    ++cajas_;
    const auto fin = qScopeGuard([this] { --cajas_; });
    muestra();
}

bool VigiaConexion::askConfirmation(const std::string& texto) {
    bool si = false;
    caja([&] { si = ui_.confirm(texto); });
    return si;
}

void VigiaConexion::vigila(Principal& principal) {
    principal_ = &principal;
    principal.espera.mientras = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
}

void VigiaConexion::entra() {
    const int nivel = nivelDeLazo();
    if (static_cast<int>(acciones_.size()) <= nivel) acciones_.resize(nivel + 1, 0);
    ++acciones_[nivel];
}

void VigiaConexion::sale() {
    const int nivel = nivelDeLazo();
    if (static_cast<int>(acciones_.size()) <= nivel || acciones_[nivel] == 0) return;
    if (--acciones_[nivel] > 0) return;
    try {
        recupera();
    } catch (...) {
        // Called from a guard's destructor: a box that failed to show must not end the program.
    }
    // One that ran in a box's loop is part of the action that shows the box.
    if (cajas_ == 0) perdidaDicha_ = false;
}

bool VigiaConexion::sinPerdida() {
    if (recuperando_ || !principal_ || !principal_->perdida()) return true;
    if (perdidaDicha_) return false;
    perdidaDicha_ = true;
    const auto& perdida = principal_->conexion()->lostError();
    caja([&] {
        ui_.error(perdida ? textoPerdida(*perdida)
                          : std::string(textos::kConexionPerdida) + std::string(textos::kSinConexionBase) +
                                std::string(textos::kSinGuardar));
    });
    return false;
}

void VigiaConexion::recupera() {
    // A box still up belongs to an action that is not over (this one ran in the box's loop): that
    // action attaches again when it ends, never halfway through.
    if (cajas_ > 0 || recuperando_ || !principal_ || !principal_->perdida() || principal_->terminando()) return;
    sinPerdida();  // an action that met the loss without a box still says it
    recuperando_ = true;
    const auto fin = qScopeGuard([this] { recuperando_ = false; });
    std::string fallo;
    try {
        principal_->Reconecta();
    } catch (const std::exception& e) {
        if (principal_->perdida()) return;  // still away: said already; the next action tries again
        fallo = e.what();                   // attached again, but a page did not load
    }
    if (principal_->terminando()) return;  // the window closed meanwhile: nothing more is shown
    // A window's rows came from a transaction the server ended: reopened, it reads them again. Each
    // window's own closing runs (what it rolls back is already gone, so nothing is asked).
    for (auto& d : ventanasAbiertas())
        if (d) d->reject();
    try {
        if (alReconectar) alReconectar();
    } catch (const std::exception& e) {
        if (fallo.empty()) fallo = e.what();
    }
    ui_.information(std::string(textos::kConexionRestablecida));
    if (!fallo.empty()) ui_.error(fallo);
}

void VigiaConexion::showInformation(const std::string& titulo, const std::string& texto) {
    if (sinPerdida()) caja([&] { ui_.information(titulo, texto); });
}

void VigiaConexion::showError(const std::string& texto) {
    if (sinPerdida()) caja([&] { ui_.error(texto); });
}

void VigiaConexion::showStartupMessage(const std::string& texto, bool esError) {
    if (esError)
        ui_.startupError(texto);
    else
        ui_.startupInformation(texto);
}

void VigiaConexion::showWarning(const std::string& texto) {
    if (sinPerdida()) caja([&] { ui_.warning(texto); });
}

void VigiaConexion::showInformationOkCancel(const std::string& texto) {
    if (sinPerdida()) caja([&] { ui_.informationOkCancel(texto); });
}

bool VigiaConexion::askErrorOkCancel(const std::string& texto) {
    // The dialogs' checks refuse whatever the answer is.
    bool si = false;
    if (sinPerdida()) caja([&] { si = ui_.errorOkCancel(texto); });
    return si;
}

std::string VigiaConexion::askFile(const FileChoice& eleccion, bool guardar) {
    std::string ruta;
    caja([&] { ruta = guardar ? ui_.chooseSaveFile(eleccion) : ui_.chooseOpenFile(eleccion); });
    return ruta;
}

AccionVigilada::AccionVigilada(ui::UiServices& ui) : vigia_(dynamic_cast<VigiaConexion*>(&ui)) {
    if (vigia_) vigia_->entra();
}

AccionVigilada::~AccionVigilada() {
    if (vigia_) vigia_->sale();
}

}  // namespace sorvex::configurator::app
