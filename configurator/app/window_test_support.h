#pragma once
// What the configurator's window tests share: the application the windows need, made before them,
// and a way to act on a modal dialog while its opener waits in exec().
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "configurator/app/application.h"
#include "configurator/app/editable_grid.h"

namespace sorvex::configurator::app::test {

// One application for the whole test program: Qt keeps per-application state (styles, popups) that
// a second QApplication in the same process does not get back cleanly. It is the program's own, so an
// error that leaves a handler meets the same last line of defence; in a test that is a failure.
struct ConAplicacion {
    ConAplicacion() {
        static int argc = 1;
        static char nombre[] = "prueba";
        static char* argv[] = {nombre, nullptr};
        if (!QApplication::instance()) {
            auto* app = new AplicacionConfigurador(argc, argv);
            app->avisa = [](const std::string& texto) { ADD_FAILURE() << "an error left a handler: " << texto; };
        }
    }
};

// Runs `accion` on the modal dialog the next call opens (it must close it).
inline void alAbrirse(std::function<void(QWidget& dialogo)> accion) {
    QTimer::singleShot(0, [accion = std::move(accion)] {
        if (QWidget* w = QApplication::activeModalWidget()) accion(*w);
    });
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

}  // namespace sorvex::configurator::app::test
