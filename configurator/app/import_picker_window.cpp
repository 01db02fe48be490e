/*
 * Runs the workbook picker dialog over a shared SelectorImportacion model and keeps the model's
 * ruta in step with the path typed or browsed. "Importar" asks the model to check the path, and
 * the dialog closes accepted only when the model's importa() returns true. Every other way of
 * closing passes through done(), which hands a cancel of the model to alCerrar and forces the
 * result to Rejected. The free functions fetch the session's picker and log models, creating them
 * on first use. eligeLibroImportacion runs the dialog modally and returns the accepted path, or an
 * empty string when the dialog was not accepted.
 */
#include "configurator/app/import_picker_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/app/connection_watch.h"
#include "configurator/app/import_windows.h"
#include "configurator/schema/ladder.h"

namespace sorvex::configurator::app {

namespace {

// Builds a read-only note with one text line per entry of lineas, so an empty QString entry gives
// a blank line; the object name lets tests find it.
QPlainTextEdit* nota(const QString& nombre, const QStringList& lineas, QWidget* padre) {
    auto* memo = new QPlainTextEdit(lineas.join(QLatin1Char('\n')), padre);
    memo->setObjectName(nombre);
    memo->setReadOnly(true);
    return memo;
}

}  // namespace

VentanaSelectorImportacion::VentanaSelectorImportacion(articles::SelectorImportacion& modelo, ui::UiServices& ui,
                                                       std::string carpeta, QWidget* padre)
    : QDialog(padre), m_(modelo), ui_(ui), carpeta_(std::move(carpeta)) {
    setObjectName(QStringLiteral("TfmImpPartidas"));
    setWindowTitle(QString::fromStdString(m_.titulo));
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(new QLabel(QStringLiteral("Ruta del archivo:"), this));
    auto* fila = new QHBoxLayout;
    ruta_ = new QLineEdit(this);
    ruta_->setObjectName(QStringLiteral("ePath"));
    examinar_ = new QPushButton(QStringLiteral("..."), this);
    examinar_->setObjectName(QStringLiteral("Button1"));
    // Without autoDefault, Enter pressed while the browse button has focus does not press it;
    // "Importar" keeps its autoDefault.
    examinar_->setAutoDefault(false);
    fila->addWidget(ruta_, 1);
    fila->addWidget(examinar_);
    raiz->addLayout(fila);
    raiz->addWidget(new QLabel(QStringLiteral("Layout: "), this));
    const QString clave = QStringLiteral("Clave artículo        ");
    const QString nombre = QStringLiteral("Nombre artículo    ");
    const QString aviso = QStringLiteral("Es necesario que se indique la clave o el nombre del artículo.");
    // Both notes are built and exactly one is shown, chosen by conUrl: Memo1 lists the URL column
    // and Memo2 leaves it out.
    auto* memo1 = nota(QStringLiteral("Memo1"), {clave, nombre, QStringLiteral("URL              *"), {}, aviso}, this);
    auto* memo2 = nota(QStringLiteral("Memo2"), {clave, nombre, {}, aviso}, this);
    memo1->setVisible(m_.conUrl);
    memo2->setVisible(!m_.conUrl);
    raiz->addWidget(memo1, 1);
    raiz->addWidget(memo2, 1);
    auto* botones = new QHBoxLayout;
    auto* importar = new QPushButton(QStringLiteral("Importar"), this);
    importar->setObjectName(QStringLiteral("Button2"));
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    cancelar->setAutoDefault(false);
    botones->addStretch(1);
    botones->addWidget(importar);
    botones->addWidget(cancelar);
    raiz->addLayout(botones);

    m_.muestra();
    // Only textEdited, which fires on user edits, copies into the model; setText in examina and
    // clear in showEvent do not emit it.
    connect(ruta_, &QLineEdit::textEdited, this, [this](const QString& t) { m_.ruta = t.toStdString(); });
    connect(examinar_, &QPushButton::clicked, this, &VentanaSelectorImportacion::examina);
    connect(importar, &QPushButton::clicked, this, &VentanaSelectorImportacion::importa);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Each showing empties the path field, so a reshown dialog starts blank; focus is set after the
// base show so it lands on the browse button.
void VentanaSelectorImportacion::showEvent(QShowEvent* evento) {
    m_.muestra();
    ruta_->clear();
    QDialog::showEvent(evento);
    examinar_->setFocus();
}

void VentanaSelectorImportacion::examina() {
    // The open dialog starts in carpeta_ with the model's filter, and the field is then filled
    // from the model's ruta rather than from the raw answer.
    m_.examina(ui_.chooseOpenFile({articles::SelectorImportacion::kFiltro, carpeta_}));
    ruta_->setText(QString::fromStdString(m_.ruta));
}

void VentanaSelectorImportacion::importa() {
    // The field is read again here because the clearing in showEvent never reached the model
    // through textEdited.
    m_.ruta = ruta_->text().toStdString();
    // On a false result the dialog stays open so the user can correct the path.
    if (m_.importa()) QDialog::done(Accepted);
}

void VentanaSelectorImportacion::done(int resultado) {
    // Only "Importar" accepts; "Cancelar", Escape and the close button leave the model unaccepted.
    if (resultado != Accepted || !m_.aceptado()) {
        alCerrar(ui_, [this] { m_.cancela(); });
        // Forcing Rejected makes exec() and result() report a rejection even when Accepted was
        // requested but the model did not accept.
        resultado = Rejected;
    }
    QDialog::done(resultado);
}

// The session builds the model once with this factory and returns that same instance to every
// later caller.
articles::SelectorImportacion& selectorImportacion(SesionEmpresa& sesion) {
    return sesion.modelo<articles::SelectorImportacion>(
        [&] { return std::make_unique<articles::SelectorImportacion>(sesion.ui()); });
}

std::string eligeLibroImportacion(SesionEmpresa& sesion, const std::string& titulo, bool conUrl, QWidget* padre) {
    auto& selector = selectorImportacion(sesion);
    selector.titulo = titulo;
    selector.conUrl = conUrl;
    // A new dialog is built for each call, over the shared model, browsing from the program's
    // folder.
    VentanaSelectorImportacion ventana(selector, sesion.ui(), schema::programFolder().string(), padre);
    ventana.exec();
    // The answer is read from the model after exec() returns, so a cancel or close yields an empty
    // string.
    return selector.aceptado() ? selector.ruta : std::string();
}

// The log is created with the program's folder, where its saved files go.
articles::LogImportacion& logImportacion(SesionEmpresa& sesion) {
    return sesion.modelo<articles::LogImportacion>(
        [&] { return std::make_unique<articles::LogImportacion>(sesion.ui(), schema::programFolder()); });
}

}  // namespace sorvex::configurator::app
