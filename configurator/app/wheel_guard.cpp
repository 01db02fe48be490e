#include "configurator/app/wheel_guard.h"

#include <QAbstractScrollArea>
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
        if (w == nullptr || w->hasFocus()) return false;
        // The page scrolls as if the control were not there (an event sent on is not passed up by
        // Qt itself, so it goes straight to the scroll area's viewport).
        for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
                QCoreApplication::sendEvent(area->viewport(), evento);
                break;
            }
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
