// ConfigSorvex, the configurator: installs and upgrades the system's schema inside the company
// database named by Conexion.ini beside the program, and edits the store accounts' settings. It reads
// no arguments and no environment variables.
// SIGINT and SIGTERM end it through the window's close (every page's transaction rolled back, the
// connection closed) with exit code 0; during an attach, at once with exit code 0.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include <QApplication>

#include "configurator/app/application.h"
#include "configurator/app/connection_watch.h"
#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/main_window.h"
#include "configurator/app/marketplace_links.h"
#include "configurator/main/principal.h"
#include "configurator/main/store_pages.h"
#include "configurator/schema/ladder.h"
#include "configurator/schema/portal_ladder.h"
#include "platform/ui/qt/qt_startup.h"
#include "platform/ui/qt/qt_ui_services.h"
#include "platform/ui/qt/signal_exit.h"

namespace {

// The boxes of the start-up: without a display nobody could close one, so its text goes to standard
// error and the program ends at once (with a display they are shown as usual).
class UiArranque : public sorvex::ui::QtUiServices {
public:
    bool arrancando = true;

protected:
    void showInformation(const std::string& title, const std::string& text) override {
        if (arrancando) sorvex::ui::endStartupWithoutDisplay(text);
        QtUiServices::showInformation(title, text);
    }
    void showError(const std::string& text) override {
        if (arrancando) sorvex::ui::endStartupWithoutDisplay(text);
        QtUiServices::showError(text);
    }
};

}  // namespace

int main(int argc, char** argv) {
    sorvex::configurator::app::AplicacionConfigurador app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ConfigSorvex"));
    // The window's caption itself: a title that ends with the display name gets nothing appended, so
    // the title bar reads exactly the caption (and the boxes carry it too).
    const std::string_view titulo = sorvex::configurator::textos::kTitulo;
    QApplication::setApplicationDisplayName(QString::fromUtf8(titulo.data(), static_cast<qsizetype>(titulo.size())));
    sorvex::ui::loadSpanishQtTranslations();

    UiArranque pantalla;
    namespace cfg = sorvex::configurator;
    // Every box goes through the watch of the database connection.
    cfg::app::VigiaConexion ui(pantalla);
    app.avisa = [&ui](const std::string& texto) { ui.error(texto); };
    // Set once the window exists; a signal before that ends the program at once (nothing is open yet).
    cfg::app::TfmPrincipal* ventana = nullptr;
    // The handler only queues the close: it then runs from the event loop exactly as "Salir"'s does,
    // not inside the signal notifier's callback (where errno still holds the EINTR of the poll the
    // signal interrupted; see the detach in platform/db/db.cpp).
    sorvex::ui::SalidaPorSenal senales([&ventana](int) {
        QMetaObject::invokeMethod(
            qApp,
            [&ventana] {
                try {
                    if (ventana) ventana->close();
                } catch (const std::exception&) {
                    // The close rolls back and disconnects; whatever fails there, the program still ends.
                }
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    });
    senales.salidaInmediata(true);
    const auto carpeta = sorvex::schema::programFolder();
    cfg::Principal principal(cfg::Principal::Opciones{.carpeta = carpeta,
                                                      .archivos = sorvex::schema::SchemaFiles::besideProgram(carpeta),
                                                      .pasosPortal = sorvex::schema::portalStepsIn(carpeta)},
                             ui);
    // While an attach works (at the start, "Guardar y Conectar", a reattach after a loss) there is
    // nothing to clean up: the old attachment was let go or is gone. A signal meanwhile ends the
    // program at once, and the handlers the database client installed while connecting are replaced by
    // the program's own.
    principal.espera.alEmpezar = [&senales] { senales.salidaInmediata(true); };
    principal.espera.alTerminar = [&senales] {
        senales.salidaInmediata(false);
        senales.reinstala();
    };
    // The loaders run in the order the models are made: store pages, schedules, parameters, customers.
    cfg::PaginasTienda paginas(principal);
    cfg::Frecuencias frecuencias(principal);
    cfg::ParametrosGenerales parametros(principal);
    cfg::ClientesPortal clientes(principal);
    cfg::app::LanzadorQt lanzador(principal, ui);
    cfg::app::RegistraDialogos(lanzador);
    // The window's one web client: the dialogs' requests and downloads, and the marketplace links.
    cfg::RestPrincipal rest(sorvex::net::HttpClient(), ui);
    lanzador.setRest(&rest);
    cfg::app::TfmPrincipal fmPrincipal(principal, paginas, {frecuencias, parametros, clientes}, ui, lanzador);
    pantalla.setParent(&fmPrincipal);
    ui.vigila(principal);
    ui.alReconectar = [&fmPrincipal] { fmPrincipal.refresca(); };
    cfg::app::EnlazaVinculos(fmPrincipal, principal, paginas, rest);
    lanzador.setPadre(&fmPrincipal);
    ventana = &fmPrincipal;
    senales.salidaInmediata(false);
    fmPrincipal.show();  // runs the start-up
    pantalla.arrancando = false;
    if (principal.terminando()) return 1;
    const int resultado = app.exec();
    // An attach given up on that a host still holds (one that drops it keeps the client's connect for
    // the system's TCP retries) is a thread inside the database client: unloading the client under it
    // could crash the exit, and there is nothing of it to clean up.
    if (sorvex::db::Connection::attemptsInFlight() > 0) {
        principal.Cierra();
        std::fflush(nullptr);
        std::_Exit(resultado);
    }
    return resultado;
}
