#include "configurator/app/form_captions.h"

#include <QFormLayout>
#include <QLabel>

namespace sorvex::configurator::app {

void PonLargoColumna(QLineEdit* e, int largo) { e->setMaxLength(largo > 0 ? largo : 32767); }

namespace {

// The label of the box in the form that holds it, among the layouts nested in `l`.
QLabel* etiquetaEn(QLayout* l, QWidget* w) {
    if (l == nullptr) return nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(l))
        if (auto* etiqueta = qobject_cast<QLabel*>(form->labelForField(w))) return etiqueta;
    for (int i = 0; i < l->count(); ++i)
        if (auto* etiqueta = etiquetaEn(l->itemAt(i)->layout(), w)) return etiqueta;
    return nullptr;
}

}  // namespace

std::string RotuloDeCampo(QWidget* w) {
    auto* etiqueta = w->parentWidget() ? etiquetaEn(w->parentWidget()->layout(), w) : nullptr;
    if (!etiqueta) return {};
    QString texto = etiqueta->text().trimmed();
    if (texto.endsWith(QLatin1Char(':'))) texto.chop(1);
    return texto.trimmed().toStdString();
}

}  // namespace sorvex::configurator::app
