#pragma once
// The program's dialog launcher: one opener per dialog, registered at start (RegistraDialogos, in
// dialogs.cpp: one line per dialog). An opener builds its dialog over the context below, puts the
// input into it and runs it modally. A dialog without an opener shows a small placeholder with its
// caption, so every button of the main window works before its dialog exists.
//
// Registering a dialog (in its own file of configurator/app, e.g. articles_dialog.cpp):
//     void AbreTForm2(ContextoDialogo& c, const DatosDialogo& d) {
//         TForm2 dlg(*c.principal.conexion(), c.ui, c.padre);  // whatever the dialog takes
//         dlg.fija(d.tienda, d.tiendaLineaId);
//         dlg.exec();
//     }
// and one line in RegistraDialogos: lanzador.registra(Dialogo::TForm2, AbreTForm2);
#include <functional>
#include <map>

#include <QPointer>
#include <QWidget>

#include "configurator/main/dialog_launcher.h"
#include "configurator/main/principal.h"
#include "configurator/rest/rest_helpers.h"

namespace sorvex::configurator::app {

// What an opener may use: the connection (principal.conexion(), principal.trAux()), the boxes, and
// the main window as the dialog's parent (may be null).
struct ContextoDialogo {
    Principal& principal;
    ui::UiServices& ui;
    QWidget* padre;
    // The main window's web client, for the dialogs that download from a store (null until set).
    RestPrincipal* rest = nullptr;
};

// The main window's web client of an opener's context; a missing one is reported in a box.
RestPrincipal& RestDe(const ContextoDialogo& contexto);

using AbreDialogo = std::function<void(ContextoDialogo& contexto, const DatosDialogo& datos)>;

class LanzadorQt : public LanzadorDialogos {
public:
    LanzadorQt(Principal& principal, ui::UiServices& ui) : principal_(principal), ui_(ui) {}

    void setPadre(QWidget* padre) { padre_ = padre; }
    // The main window's web client handed to the openers.
    void setRest(RestPrincipal* rest) { rest_ = rest; }
    // A second registration of the same dialog replaces the first.
    void registra(Dialogo dialogo, AbreDialogo abre) { abridores_[dialogo] = std::move(abre); }
    bool registrado(Dialogo dialogo) const { return abridores_.count(dialogo) != 0; }

    using LanzadorDialogos::abre;
    // Runs the dialog's opener, or the placeholder; what an opener throws goes to an information box.
    void abre(Dialogo dialogo, const DatosDialogo& datos) override;

private:
    Principal& principal_;
    ui::UiServices& ui_;
    QPointer<QWidget> padre_;
    RestPrincipal* rest_ = nullptr;
    std::map<Dialogo, AbreDialogo> abridores_;
};

// Registers every dialog the program has (dialogs.cpp).
void RegistraDialogos(LanzadorQt& lanzador);

}  // namespace sorvex::configurator::app
