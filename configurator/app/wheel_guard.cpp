#include "configurator/app/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>

namespace sorvex::configurator::app {

namespace {

class FiltroRueda : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::Wheel) return false;
        auto* w = qobject_cast<QWidget*>(objeto);
        if (w == nullptr || w->hasFocus() || w->parentWidget() == nullptr) return false;
        // Handed to the parent, the wheel climbs to the scroll area as if the control were not there.
        QCoreApplication::sendEvent(w->parentWidget(), evento);
        return true;
    }
};

}  // namespace

void RuedaSoloConFoco(QWidget* raiz) {
    auto* filtro = new FiltroRueda(raiz);
    auto protege = [&](QWidget* w) {
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filtro);
    };
    for (auto* c : raiz->findChildren<QComboBox*>()) protege(c);
    for (auto* s : raiz->findChildren<QAbstractSpinBox*>()) protege(s);
}

}  // namespace sorvex::configurator::app
