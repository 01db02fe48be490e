#include "platform/ui/qt/qt_ui_services.h"

#include "platform/ui/qt/qt_startup.h"

#include <QApplication>
#include <QMessageBox>

namespace sorvex::ui {
namespace {

// The messages use a carriage return as their line break; the box shows it as one. Server and store
// texts inside messages are shown as written, never interpreted as markup.
int showBox(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape) {
    QString body = QString::fromStdString(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString caption = title.empty() ? QApplication::applicationDisplayName() : QString::fromStdString(title);
    QMessageBox box(icon, caption, body, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(escape);
    return box.exec();
}

}  // namespace

void QtUiServices::processEvents() { QCoreApplication::processEvents(); }

TimePoint QtUiServices::now() const { return std::chrono::system_clock::now(); }

void QtUiServices::requestExit() {
    // Queued: exit() before the event loop runs is ignored, and the caller's remaining work must run first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void QtUiServices::requestFailureExit() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void QtUiServices::showStartupMessage(const std::string& text, bool isError) {
    endStartupWithoutDisplay(text);
    UiServices::showStartupMessage(text, isError);
}

void QtUiServices::showInformation(const std::string& title, const std::string& text) {
    showBox(parent_, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtUiServices::showError(const std::string& text) {
    showBox(parent_, QMessageBox::Critical, {}, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtUiServices::askConfirmation(const std::string& text) {
    return showBox(parent_, QMessageBox::Question, {}, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace sorvex::ui
