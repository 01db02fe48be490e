// Sorvex, the synchronisation engine: reads Conexion.ini beside the program, connects to the company
// database, checks the ERP and schema versions and runs the article and document runs on their
// schedules and on the main window's buttons. It reads no arguments and no environment variables.
// SIGINT and SIGTERM end it without the close question, at any moment. A start-up failure ends it with
// exit code 1; without a display (Qt's offscreen platform) its message goes to standard error.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QStatusBar>

#include "engine/app/conectores.h"
#include "engine/app/facturacion.h"
#include "engine/app/main_window.h"
#include "engine/app/small_dialogs.h"
#include "engine/app/utilerias.h"
#include "engine/core/engine.h"
#include "engine/core/settings_loader.h"
#include "platform/registry/registry.h"
#include "platform/ui/qt/qt_startup.h"
#include "platform/ui/qt/qt_ui_services.h"
#include "platform/ui/qt/signal_exit.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sorvex (Sincronizador)"));
    sorvex::ui::loadSpanishQtTranslations();
    const std::filesystem::path carpeta = QCoreApplication::applicationDirPath().toStdString();

    sorvex::ui::QtUiServices ui;
    sorvex::engine::Engine engine(ui, &sorvex::engine::ObtenerDatosTienda,
                                  sorvex::engine::Engine::Options{.carpetaPrograma = carpeta, .http = {}});
    sorvex::engine::app::registraConectores(engine);
    sorvex::engine::app::registraFacturacion();

    sorvex::ui::SalidaPorSenal senales([&engine](int) {
        // A run in progress stops at its next pump point; the event loop ends once it has unwound.
        if (engine.corridaEnCurso()) engine.ctx().gDetenerCorrida = true;
        QCoreApplication::exit(0);
    });

    // The main window first: creating it connects to the company database. Then the small dialogs;
    // the login dialog reads ConfigKX.ini and lists the connection profiles as it is created. All live
    // until the program ends.
    // Nothing interrupts a connection attempt, and there is nothing to clean up before it: a signal
    // meanwhile ends the program at once.
    senales.salidaInmediata(true);
    sorvex::engine::app::TForm1 form1(engine);
    senales.salidaInmediata(false);
    // The database client installed its own handlers of the two signals while connecting.
    senales.reinstala();
    ui.setParent(&form1);
    sorvex::registry::Registry registro(sorvex::registry::defaultFolder());
    sorvex::engine::app::TForm2 form2(&form1);
    sorvex::engine::app::TfmImpresoras fmImpresoras(registro, ui, &form1);
    sorvex::engine::app::TfmConfigConexion fmConfigConexion(carpeta, registro, ui, &form1);
    sorvex::engine::app::TfmConexion fmConexion(registro, ui, &form1);
    sorvex::engine::app::TfmEmpresas fmEmpresas(&form1);
    sorvex::engine::app::TfmPreferMod fmPreferMod(carpeta, registro, ui, &form1);
    form1.abrirInformacion = [&form2] { form2.exec(); };
    form1.abrirImpresoras = [&fmImpresoras] { fmImpresoras.exec(); };
    sorvex::engine::app::TfmUtilerias fmUtilerias(engine.ctx(), &form1);
    form1.abrirUtilerias = [&fmUtilerias] { fmUtilerias.exec(); };
    fmConfigConexion.fmConexion = &fmConexion;
    fmConfigConexion.fmEmpresas = &fmEmpresas;
    fmConfigConexion.barraEstado = [&form1](const std::string& primero, const std::optional<std::string>& segundo,
                                            const std::optional<std::string>& hint) {
        form1.panelEmpresa->setText(QString::fromStdString(primero));
        if (segundo) form1.panelUsuario->setText(QString::fromStdString(*segundo));
        if (hint) form1.statusBar()->setToolTip(QString::fromStdString(*hint));
    };
    fmConfigConexion.alConectar = [&form1](sorvex::engine::app::SesionOrdaxis&) { form1.show(); };

    if (!engine.terminando()) form1.show();
    const int resultado = app.exec();
    // What the answered close does; done already when the program ended that way. A signal that came
    // while the database client still had its own handlers may have shut the client down already.
    try {
        if (engine.ctx().connection) engine.ctx().connection->disconnect();
    } catch (const std::exception&) {
    }
    // An attempt to attach again that a silent server still holds (it was given up on) is a thread
    // inside the database client: unloading the client under it could crash the exit, and there is
    // nothing of it to clean up.
    if (sorvex::db::Connection::attemptsInFlight() > 0) {
        std::fflush(nullptr);
        std::_Exit(resultado);
    }
    return resultado;
}
