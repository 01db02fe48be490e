/*
 * Each call to LanzadorQt::abre counts as one guarded user action. It looks up the dialog's
 * registered opener and runs it over a context of the launcher's principal, boxes, parent and web
 * client. An unregistered dialog gets a modal placeholder with its caption. Anything an opener
 * throws ends in an information box with textoDeFallo's text.
 */
#include "configurator/app/dialog_launcher_qt.h"

#include "configurator/app/connection_watch.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

namespace sorvex::configurator::app {

namespace {

// A string_view need not end in a null, so its size is passed with it.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Stands in for a dialog that is not built yet: its caption and an OK button.
void Provisional(Dialogo dialogo, QWidget* padre) {
    QDialog dlg(padre);
    dlg.setObjectName(q(NombreDialogo(dialogo)));
    dlg.setWindowTitle(q(TituloDialogo(dialogo)));
    auto* l = new QVBoxLayout(&dlg);
    auto* texto = new QLabel(q(TituloDialogo(dialogo)));
    texto->setObjectName(QStringLiteral("lProvisional"));
    l->addWidget(texto);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(botones, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    l->addWidget(botones);
    dlg.exec();
}

}  // namespace

RestPrincipal& RestDe(const ContextoDialogo& contexto) {
    // Throwing lets the launcher's catch show this text to the user.
    if (contexto.rest == nullptr) throw std::runtime_error("El cliente web del configurador no está disponible.");
    return *contexto.rest;
}

void LanzadorQt::abre(Dialogo dialogo, const DatosDialogo& datos) {
    // The guard is declared outside the try, so its end of action runs after any failure box has
    // been shown.
    const AccionVigilada vigilada(ui_);
    try {
        const auto it = abridores_.find(dialogo);
        if (it == abridores_.end()) {
            Provisional(dialogo, padre_);
            return;
        }
        // padre_ is a QPointer, so it reads as null once the main window is gone.
        ContextoDialogo contexto{principal_, ui_, padre_, rest_};
        it->second(contexto, datos);
    } catch (const std::exception& error) {
        ui_.information(textoDeFallo(error));
    }
}

}  // namespace sorvex::configurator::app
