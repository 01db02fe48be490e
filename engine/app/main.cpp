// Sorvex, the synchronisation engine: reads Conexion.ini beside the program, connects to the company
// database, checks the ERP and schema versions and runs the article and document runs on their
// schedules and on the main window's buttons. It reads no arguments and no environment variables.
// SIGINT and SIGTERM end it without the close question.
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QStatusBar>

#include "engine/app/conectores.h"
#include "engine/app/facturacion.h"
#include "engine/app/main_window.h"
#include "engine/app/senales.h"
#include "engine/app/small_dialogs.h"
#include "engine/core/engine.h"
#include "engine/core/settings_loader.h"
#include "platform/registry/registry.h"
#include "platform/ui/qt/qt_ui_services.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sorvex (Sincronizador)"));
    const std::filesystem::path carpeta = QCoreApplication::applicationDirPath().toStdString();

    sorvex::ui::QtUiServices ui;
    sorvex::engine::Engine engine(ui, &sorvex::engine::ObtenerDatosTienda,
                                  sorvex::engine::Engine::Options{.carpetaPrograma = carpeta, .http = {}});
    sorvex::engine::app::registraConectores(engine);
    sorvex::engine::app::registraFacturacion();

    // The windows, in the order the program has always created them; all live until it ends.
    sorvex::engine::app::TForm1 form1(engine);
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
    fmConfigConexion.fmConexion = &fmConexion;
    fmConfigConexion.fmEmpresas = &fmEmpresas;
    fmConfigConexion.barraEstado = [&form1](const std::string& primero, const std::optional<std::string>& segundo,
                                            const std::optional<std::string>& hint) {
        form1.panelEmpresa->setText(QString::fromStdString(primero));
        if (segundo) form1.panelUsuario->setText(QString::fromStdString(*segundo));
        if (hint) form1.statusBar()->setToolTip(QString::fromStdString(*hint));
    };
    fmConfigConexion.alConectar = [&form1](sorvex::engine::app::SesionOrdaxis&) { form1.show(); };

    // Installed once the window has connected: the database engine sets its own handlers of these
    // signals when it first opens a database, and they do not end the program.
    sorvex::engine::app::SalidaPorSenal senales([&engine](int) {
        // A run in progress stops at its next pump point; the event loop ends once it has unwound.
        if (engine.corridaEnCurso()) engine.ctx().gDetenerCorrida = true;
        QCoreApplication::exit(0);
    });

    if (!engine.terminando()) form1.show();
    const int resultado = app.exec();
    // What the answered close does; done already when the program ended that way.
    if (engine.ctx().connection) engine.ctx().connection->disconnect();
    return resultado;
}
