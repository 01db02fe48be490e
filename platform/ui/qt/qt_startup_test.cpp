/*
 * Runs the start-up helpers under the QApplication that QtAppTest shares on the offscreen
 * platform. It checks that Qt's Spanish texts reach the standard buttons of the QtUiServices
 * boxes, that offscreen counts as no display, and that endStartupWithoutDisplay writes its message
 * to standard error and exits with the given code. readButtonsOfNextBox arms its timer before the
 * box opens, because the box's modal loop blocks the test until something closes it.
 */
#include "platform/ui/qt/qt_startup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/ui/qt/qt_test_app.h"
#include "platform/ui/qt/qt_ui_services.h"

namespace sorvex::ui {
namespace {

class QtStartupTest : public QtAppTest {};

// The texts of the next modal box's buttons, without their shortcut marks; then closes it with
// `answer`.
void readButtonsOfNextBox(QStringList& texts, QMessageBox::StandardButton answer) {
    // The timer is parented to the application and polls every 10 ms, because no box exists yet
    // when it is armed.
    auto* timer = new QTimer(QApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, &texts, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        timer->stop();
        timer->deleteLater();
        // The '&' shortcut marks are removed and the list is sorted, so the comparison does not
        // depend on button order.
        for (QAbstractButton* b : box->buttons()) texts << b->text().remove(QLatin1Char('&'));
        texts.sort();
        // The click ends the box's loop, and the blocked call returns with this answer.
        box->button(answer)->click();
    });
    timer->start(10);
}

TEST_F(QtStartupTest, StandardButtonsOfTheBoxesReadInSpanish) {
    // The translation has to be installed before any box is built, or the buttons keep their
    // English texts.
    ASSERT_TRUE(loadSpanishQtTranslations()) << "qt6-translations-l10n is not installed";
    QtUiServices ui;
    UiServices& services = ui;

    QStringList ok;
    readButtonsOfNextBox(ok, QMessageBox::Ok);
    services.information("La aplicación no es compatible con la versión de Ordaxis.");
    EXPECT_EQ(ok, QStringList{QStringLiteral("Aceptar")});

    QStringList yesNo;
    readButtonsOfNextBox(yesNo, QMessageBox::Yes);
    EXPECT_TRUE(services.confirm("¿Esta seguro que desea salir de la aplicación?"));
    EXPECT_EQ(yesNo, (QStringList{QStringLiteral("No"), QString::fromUtf8("Sí")}));
}

TEST_F(QtStartupTest, OffscreenCountsAsNoDisplay) {
    // The tests run on the offscreen platform, as the programs do on a server without a display.
    EXPECT_TRUE(withoutDisplay());
}

TEST_F(QtStartupTest, WithoutDisplayTheStartupMessageGoesWholeToStandardErrorAndTheProgramEnds) {
    // The threadsafe style makes the child re-run the test binary instead of forking this process,
    // which already runs Qt.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string message =
        "La aplicación no es compatible con la versión del Metadatos.\rEjecute el Configurador_Sorvex.exe y de clic "
        "en el botón Guardar y Conectar para actualizar su base de datos.";
    // The pattern requires the carriage return to become a line break and the text to end with
    // exactly one newline. (^|\n) allows earlier output on standard error.
    EXPECT_EXIT(endStartupWithoutDisplay(message), ::testing::ExitedWithCode(1),
                "(^|\n)La aplicación no es compatible con la versión del Metadatos\\.\nEjecute el Configurador_Sorvex\\.exe "
                "y de clic en el botón Guardar y Conectar para actualizar su base de datos\\.\n$");
    // A non-default code must reach the exit status unchanged.
    EXPECT_EXIT(endStartupWithoutDisplay("No se pudo conectar.", 3), ::testing::ExitedWithCode(3),
                "No se pudo conectar\\.");
}

}  // namespace
}  // namespace sorvex::ui
