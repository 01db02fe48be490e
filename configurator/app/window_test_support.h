#pragma once
// What the configurator's window tests share: the application the windows need, made before them,
// and a way to act on a modal dialog while its opener waits in exec().
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "configurator/app/editable_grid.h"
#include "configurator/app/test_application.h"
#include "configurator/main/principal.h"
#include "tests/support/fake_ui.h"

namespace sorvex::configurator::app::test {

// One application for the whole test program.
using app::ConAplicacion;

// Runs `accion` on the modal dialog the next call opens (it must close it).
inline void alAbrirse(std::function<void(QWidget& dialogo)> accion) {
    QTimer::singleShot(0, [accion = std::move(accion)] {
        if (QWidget* w = QApplication::activeModalWidget()) accion(*w);
    });
}

// Runs `accion` once on the modal window named `nombre` as soon as it is the active one, however many
// other windows open and close before it; the watch ends when the returned timer goes.
[[nodiscard]] inline std::unique_ptr<QTimer> cuandoAbra(const char* nombre, std::function<void(QWidget& ventana)> accion) {
    auto reloj = std::make_unique<QTimer>();
    reloj->setInterval(5);
    QTimer* r = reloj.get();
    QObject::connect(r, &QTimer::timeout, [r, nombre = QString::fromLatin1(nombre), accion = std::move(accion)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != nombre || !w->isVisible()) return;
        r->stop();
        accion(*w);
    });
    reloj->start();
    return reloj;
}

// The program's start-up model attached once, as "Guardar y Conectar" attaches, each attachment from
// `conecta`: its windows get a company session of their own.
inline std::unique_ptr<Principal> principalConectado(ui::UiServices& ui, Principal::Conecta conecta) {
    Principal::Opciones opciones;
    opciones.conecta = std::move(conecta);
    auto principal = std::make_unique<Principal>(std::move(opciones), ui);
    principal->ConectaEmpresa();
    EXPECT_TRUE(principal->conectado());
    return principal;
}

// A control of a window by its object name.
template <class W = QPushButton>
W* control(QWidget& ventana, const char* nombre) {
    auto* w = ventana.findChild<W*>(QString::fromLatin1(nombre));
    EXPECT_NE(w, nullptr) << nombre;
    return w;
}

// Opens the editor of a cell (its row made current) and returns it; nullptr when none opened.
template <class E = QLineEdit>
E* abreEditor(QTableView& vista, int fila, int columna) {
    const QModelIndex celda = vista.model()->index(fila, columna);
    vista.setCurrentIndex(celda);
    vista.edit(celda);
    // An editor closed before waits hidden for its deletion.
    for (E* e : vista.findChildren<E*>())
        if (e->isVisible()) return e;
    return nullptr;
}

// Types `texto` into the current row's cell in `columna` and commits it as Enter does.
inline void escribe(RejillaConjunto& rejilla, const QString& texto, int columna = 0) {
    const QModelIndex celda = rejilla.model()->index(rejilla.conjunto().actual(), columna);
    rejilla.setCurrentIndex(celda);
    rejilla.edit(celda);
    auto* editor = rejilla.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(texto);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits Enter's edit from the event loop
}

// Picks entry `i` of the drop-down list of the current row's cell in `columna`.
inline void eligeEnLista(RejillaConjunto& rejilla, int columna, int i) {
    const QModelIndex celda = rejilla.model()->index(rejilla.conjunto().actual(), columna);
    rejilla.setCurrentIndex(celda);
    rejilla.edit(celda);
    auto* lista = rejilla.findChild<QComboBox*>();
    ASSERT_NE(lista, nullptr);
    lista->setCurrentIndex(i);
    QTest::keyClick(lista, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The search button of a key cell's editor, as the mouse clicks it (null where the cell has none).
inline QToolButton* botonBusqueda(QLineEdit& editor) {
    auto* accion = editor.findChild<QAction*>(QStringLiteral("botonBusqueda"));
    if (!accion) return nullptr;
    for (auto* b : editor.findChildren<QToolButton*>())
        if (b->defaultAction() == accion) return b;
    return nullptr;
}

// What a display does when window `ventana` opens over another: it becomes the active window and the
// focus goes into it, so the control that had the focus below gets its focus-out (an item editor
// there commits and closes, as its view closes it); then what that set off runs, and the editors
// closed so are deleted.
inline void tomaElFoco(QWidget& ventana) {
    QApplication::setActiveWindow(&ventana);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Boxes as a display shows them: each is recorded as FakeUi records it (a confirmation answers as
// queued), then runs as a real modal window with its own event loop, takes the focus, and closes
// itself once what that focus change set off has run.
class CajasModales : public testkit::FakeUi {
protected:
    void showInformation(const std::string& titulo, const std::string& texto) override {
        FakeUi::showInformation(titulo, texto);
        muestra(texto);
    }
    void showError(const std::string& texto) override {
        FakeUi::showError(texto);
        muestra(texto);
    }
    void showWarning(const std::string& texto) override {
        FakeUi::showWarning(texto);
        muestra(texto);
    }
    void showInformationOkCancel(const std::string& texto) override {
        FakeUi::showInformationOkCancel(texto);
        muestra(texto);
    }
    bool askConfirmation(const std::string& texto) override {
        const bool si = FakeUi::askConfirmation(texto);
        muestra(texto);
        return si;
    }
    bool askErrorOkCancel(const std::string& texto) override {
        const bool si = FakeUi::askErrorOkCancel(texto);
        muestra(texto);
        return si;
    }
    // For a subclass that watches the boxes: one is about to run, and one has closed.
    virtual void seAbre(const std::string& /*texto*/) {}
    virtual void seCierra() {}

private:
    void muestra(const std::string& texto) {
        seAbre(texto);
        QDialog caja(QApplication::activeWindow());
        QTimer::singleShot(0, &caja, [&caja] {
            tomaElFoco(caja);
            caja.accept();
        });
        caja.exec();
        seCierra();
    }
};

}  // namespace sorvex::configurator::app::test
