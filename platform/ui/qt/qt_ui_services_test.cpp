/*
 * Drives QtUiServices through its UiServices base, so the public wrappers and the Qt overrides are
 * both exercised. Each box call blocks inside the box's own event loop, so the answer has to be
 * scheduled before the call: answerNextBox starts a timer that waits for the modal box, records
 * its icon, text and format in `shown`, then clicks a button. The tests check that Yes and No map
 * to true and false, that a carriage return becomes a line break, that markup stays plain text,
 * that a long line is cut with its size, and that an exit request made before the loop runs is
 * kept.
 */
#include "platform/ui/qt/qt_ui_services.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/text/reply_quote.h"
#include "platform/ui/qt/qt_test_app.h"

namespace sorvex::ui {
namespace {

class QtUiServicesTest : public QtAppTest {
protected:
    // Answers the next modal box the way a user would: notes what it shows and clicks `button`.
    void answerNextBox(QMessageBox::StandardButton button) {
        // The box only opens inside the blocking call that follows, so the timer polls every 10 ms
        // until a modal box is active.
        auto* timer = new QTimer(QApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [this, timer, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No box yet: the timer keeps ticking and tries again.
            if (!box) return;
            // Stopping before the click keeps this timer from also answering a later box;
            // deleteLater is used because the lambda runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            shown = {box->icon(), box->text(), box->textFormat()};
            box->button(button)->click();
        });
        timer->start(10);
    }

    struct Shown {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
    } shown;
};

TEST_F(QtUiServicesTest, ConfirmationIsAnsweredYesOrNo) {
    QtUiServices ui;
    UiServices& services = ui;
    // One round per button, each with its own timer: Yes must give true and No false, with a
    // question icon both times.
    for (const auto& [button, expected] : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        answerNextBox(button);
        EXPECT_EQ(services.confirm("¿Esta seguro que desea salir de la aplicación?"), expected);
        EXPECT_EQ(shown.icon, QMessageBox::Question);
        EXPECT_EQ(shown.text, QString::fromUtf8("¿Esta seguro que desea salir de la aplicación?"));
    }
}

TEST_F(QtUiServicesTest, InformationWithOkAndCancelClosesWithEither) {
    QtUiServices ui;
    UiServices& services = ui;
    // confirm returns nothing here, so the test only checks that either button closes the box and
    // what it showed.
    for (const auto button : {QMessageBox::Ok, QMessageBox::Cancel}) {
        answerNextBox(button);
        services.informationOkCancel("Configure una conexión.");
        EXPECT_EQ(shown.icon, QMessageBox::Information);
        EXPECT_EQ(shown.text, QString::fromUtf8("Configure una conexión."));
    }
}

TEST_F(QtUiServicesTest, BoxesShowCarriageReturnsAsLineBreaksAndMarkupAsText) {
    QtUiServices ui;
    UiServices& services = ui;

    answerNextBox(QMessageBox::Ok);
    services.information("Error de integración de metadatos, no fue posible actualizar.\rLa aplicación se cerrará.");
    EXPECT_EQ(shown.icon, QMessageBox::Information);
    EXPECT_EQ(shown.text,
              QString::fromUtf8("Error de integración de metadatos, no fue posible actualizar.\nLa aplicación se cerrará."));

    answerNextBox(QMessageBox::Ok);
    // The <b> tag must show as typed, so the box's format has to be Qt::PlainText rather than the
    // automatic detection.
    services.error("Código: 500.\r Problema: <b>falla</b>");
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_EQ(shown.format, Qt::PlainText);
    EXPECT_EQ(shown.text, QString::fromUtf8("Código: 500.\n Problema: <b>falla</b>"));
}

// A store's whole error page quoted in a message: the box shows each line bounded with its size.
TEST_F(QtUiServicesTest, ABoxShowsEachLineBounded) {
    QtUiServices ui;
    UiServices& services = ui;
    // 1 << 20 is 1048576 'x's, plus 13 bytes of tags: a 1048589-byte page.
    const std::string pagina = "<html>" + std::string(1 << 20, 'x') + "</html>";
    answerNextBox(QMessageBox::Ok);
    services.information("Código: 500.\r Problema: Error 1001 - " + pagina);
    // The line after the carriage return is 24 bytes of prefix plus the page, 1048613 bytes; the
    // box shows its first text::kLineaRegistro bytes and " ... (1048613 bytes)". The short first
    // line is shown whole.
    const std::string linea = " Problema: Error 1001 - " + pagina;
    EXPECT_EQ(shown.text, QString::fromUtf8("Código: 500.\n") +
                              QString::fromStdString(linea.substr(0, text::kLineaRegistro)) +
                              QString::fromUtf8(" ... (") + QString::number(linea.size()) + " bytes)");
}

TEST_F(QtUiServicesTest, ExitRequestedBeforeTheEventLoopRunsTakesEffectOnceItRuns) {
    // As at start-up: a failed check asks to end the program before the window's loop has started.
    QtUiServices ui;
    // No event loop runs yet, so the request must stay queued rather than be dropped.
    ui.requestExit();
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });  // reached only if the request was lost
    EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace sorvex::ui
