// Sorvex, the synchronisation engine: reads Conexion.ini beside the program, connects to the company
// database, checks the ERP and schema versions and runs the article and document runs on their
// schedules and on the main window's buttons. It reads no arguments and no environment variables.
#include <filesystem>
#include <memory>

#include <QApplication>

#include "engine/app/conectores.h"
#include "engine/app/main_window.h"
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

    // The windows, in the order the program has always created them; all live until it ends.
    sorvex::engine::app::TForm1 form1(engine);
    ui.setParent(&form1);
    sorvex::registry::Registry registro(sorvex::registry::defaultFolder());
    sorvex::engine::app::TForm2 form2(&form1);
    sorvex::engine::app::TfmImpresoras fmImpresoras(registro, ui, &form1);
    sorvex::engine::app::TfmConfigConexion fmConfigConexion(carpeta, registro, &form1);
    sorvex::engine::app::TfmPreferMod fmPreferMod(carpeta, registro, ui, &form1);
    form1.abrirInformacion = [&form2] { form2.exec(); };
    form1.abrirImpresoras = [&fmImpresoras] { fmImpresoras.exec(); };

    if (!engine.terminando()) form1.show();
    return app.exec();
}
