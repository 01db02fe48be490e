#include "platform/ui/qt/qt_ui_services.h"

#include "platform/text/reply_quote.h"
#include "platform/ui/qt/qt_startup.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace sorvex::ui {
namespace {

// The messages use a carriage return as their line break; the box shows it as one. Server and store
// texts inside messages are shown as written, never interpreted as markup, each line bounded as the
// logs bound theirs (a store's whole error page in a box took minutes to lay out).
int showBox(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape) {
    QString body = QString::fromStdString(text::acotaLineas(text));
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

void QtUiServices::showWarning(const std::string& text) {
    showBox(parent_, QMessageBox::Warning, {}, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtUiServices::askErrorOkCancel(const std::string& text) {
    return showBox(parent_, QMessageBox::Critical, {}, text, QMessageBox::Ok | QMessageBox::Cancel,
                   QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtUiServices::showInformationOkCancel(const std::string& text) {
    showBox(parent_, QMessageBox::Information, {}, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
}

void QtUiServices::setWaitCursor(bool on) {
    if (on == waitCursor_) return;
    waitCursor_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

std::string QtUiServices::askFile(const FileChoice& choice, bool save) {
    // "Text|*.a|Text|*.b" becomes Qt's "Text (*.a);;Text (*.b)".
    const QStringList parts = QString::fromStdString(choice.filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i].trimmed() + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    QString start = QString::fromStdString(choice.folder);
    if (!choice.name.empty()) start += QLatin1Char('/') + QString::fromStdString(choice.name);
    const QString path = save ? QFileDialog::getSaveFileName(parent_, {}, start, filters.join(QStringLiteral(";;")))
                              : QFileDialog::getOpenFileName(parent_, {}, start, filters.join(QStringLiteral(";;")));
    return path.toStdString();
}

}  // namespace sorvex::ui
