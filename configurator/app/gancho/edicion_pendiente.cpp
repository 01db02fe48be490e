// Loaded into ConfigSorvex by the signal test (LD_PRELOAD), never installed: once the window has
// loaded, it leaves an edit pending in Mercado Libre's page as a user would (a warehouse row written
// in the page's transaction, not saved) and writes two marks into the folder named by
// SORVEX_MARCAS_PRUEBA: "editado" once the edit is pending (or "fallo" with what went wrong), and
// "cerrada" once the window's close has run to its end (the last window closed). A program killed
// outright never writes the second. A file "aceptar" put into that folder clicks General's "Aceptar"
// and answers every box from then on.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

namespace {

QString enMarcas(const QString& nombre) { return qEnvironmentVariable("SORVEX_MARCAS_PRUEBA") + QLatin1Char('/') + nombre; }

void marca(const QString& nombre, const QString& texto = {}) {
    QFile f(enMarcas(nombre));
    if (f.open(QIODevice::WriteOnly)) f.write(texto.toUtf8());
}

QWidget* ventana() {
    for (auto* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("fmPrincipal") && w->isVisible()) return w;
    return nullptr;
}

void aceptaAlPedirlo() {
    if (!QFile::remove(enMarcas(QStringLiteral("aceptar")))) {
        QTimer::singleShot(100, qApp, aceptaAlPedirlo);
        return;
    }
    auto* respuestas = new QTimer(qApp);
    QObject::connect(respuestas, &QTimer::timeout, [] {
        if (auto* caja = QApplication::activeModalWidget()) caja->close();
    });
    respuestas->start(100);
    if (auto* aceptar = ventana()->findChild<QPushButton*>(QStringLiteral("btnAceptarGenerales"))) aceptar->click();
}

void editaAlCargar() {
    auto* v = ventana();
    if (!v) {
        QTimer::singleShot(100, qApp, editaAlCargar);
        return;
    }
    auto* agrega = v->findChild<QPushButton*>(QStringLiteral("btnAgregaAlmacenM"));
    auto* combo = v->findChild<QComboBox*>(QStringLiteral("dblkpcAlmacenM"));
    auto* grid = v->findChild<QTableWidget*>(QStringLiteral("dbgAlmacenesM"));
    auto* contador = v->findChild<QLabel*>(QStringLiteral("lAlmacenesM"));
    if (!agrega || !combo || !grid || !contador || combo->count() == 0) {
        marca(QStringLiteral("fallo"), QStringLiteral("sin los controles de almacenes de Mercado Libre"));
        return;
    }
    const QString antes = contador->text();
    // A new row with a warehouse, posted by the next "Agregar"; back on it, the empty new row goes.
    agrega->click();
    combo->setCurrentIndex(combo->count() - 1);
    agrega->click();
    grid->setCurrentCell(0, 0);
    if (contador->text() == antes) {
        marca(QStringLiteral("fallo"), QStringLiteral("la fila no se escribió: ") + contador->text());
        return;
    }
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [] { marca(QStringLiteral("cerrada")); });
    marca(QStringLiteral("editado"), combo->currentText());
    aceptaAlPedirlo();
}

void instala() {
    if (qEnvironmentVariableIsEmpty("SORVEX_MARCAS_PRUEBA")) return;
    QTimer::singleShot(0, qApp, editaAlCargar);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(instala)
