#include "platform/ui/qt/qt_startup.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace sorvex::ui {

bool withoutDisplay() {
    const QString plataforma = QGuiApplication::platformName();
    return plataforma == QLatin1String("offscreen") || plataforma == QLatin1String("minimal");
}

void endStartupWithoutDisplay(const std::string& message, int exitCode) {
    if (!withoutDisplay()) return;
    // The messages break their lines with a carriage return, which a terminal would use to write the
    // next line over the first one.
    std::string texto = message;
    for (char& c : texto)
        if (c == '\r') c = '\n';
    while (!texto.empty() && texto.back() == '\n') texto.pop_back();
    texto += '\n';
    std::fwrite(texto.data(), 1, texto.size(), stderr);
    // Nothing of a start-up needs cleaning up, and the libraries' own teardown must not run: an attach
    // given up at its limit may still be inside the database client, whose unloading would wait for it
    // (a host that drops the attempt holds it about 2 minutes).
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

bool loadSpanishQtTranslations() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    auto* traductor = new QTranslator(app);
    // qtbase holds the texts of the widgets (standard buttons, file and colour dialogs).
    if (!traductor->load(QLocale(QLocale::Spanish, QLocale::Mexico), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traductor;
        return false;
    }
    QCoreApplication::installTranslator(traductor);
    return true;
}

}  // namespace sorvex::ui
