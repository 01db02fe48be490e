/*
 * Shows the import's error lines in a modal, read-only dialog with save and cancel buttons. The
 * dialog holds a reference to the session's log model, copies its lines into the text box once at
 * construction, and leaves saving to the model; muestraLogImportacion opens it only when the log
 * has lines.
 */
#include "configurator/app/import_log_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/app/import_windows.h"

namespace sorvex::configurator::app {

VentanaLogImportacion::VentanaLogImportacion(articles::LogImportacion& modelo, QWidget* padre)
    : QDialog(padre), m_(modelo) {
    setObjectName(QStringLiteral("TfmLogErrorExcel"));
    setWindowTitle(QStringLiteral("Log de errores en la importación. "));
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(new QLabel(QStringLiteral("Log de errores en la importación:"), this));
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QStringList lineas;
    // Each model line becomes one text line joined by newlines, so lines added after construction
    // never appear.
    for (const auto& l : m_.lineas) lineas << QString::fromStdString(l);
    memo_->setPlainText(lineas.join(QLatin1Char('\n')));
    raiz->addWidget(memo_, 1);
    auto* botones = new QHBoxLayout;
    auto* guardar = new QPushButton(QStringLiteral("Guardar Log"), this);
    guardar->setObjectName(QStringLiteral("Button2"));
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("Button1"));
    botones->addStretch(1);
    botones->addWidget(guardar);
    botones->addWidget(cancelar);
    raiz->addLayout(botones);
    // Either way the dialog stays open after saving; the model shows the outcome.
    connect(guardar, &QPushButton::clicked, this, [this] { m_.guarda(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void muestraLogImportacion(SesionEmpresa& sesion, QWidget* padre) {
    auto& log = logImportacion(sesion);
    // An empty log opens no dialog at all.
    if (log.lineas.empty()) return;
    // Stack-allocated; the referenced log outlives it through the blocking exec call.
    VentanaLogImportacion ventana(log, padre);
    ventana.exec();
}

}  // namespace sorvex::configurator::app
