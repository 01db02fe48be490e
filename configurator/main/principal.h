#pragma once
// The configurator's start-up and connection, without widgets: the connection fields of the
// General tab, Conexion.ini beside the program, the connection and its Spanish error texts, the ERP
// version check, both upgrade ladders, the enabling of the settings panels, "Guardar y Conectar" and
// the closing. The main window copies the fields to and from this model and forwards its buttons.
//
// The end of the program is a flag set together with UiServices::requestExit(): once it is set no
// page is loaded and nothing is written (the window closes when the current handler returns).
// Every transaction of the configurator is read committed, record versions, NO WAIT.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/main/company_session.h"
#include "configurator/schema/ladder.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"
#include "shared/conexion_ini.h"

namespace sorvex::configurator {

namespace textos {
inline constexpr std::string_view kLocal = "L (LOCAL)";
inline constexpr std::string_view kRemota = "R (REMOTA)";
inline constexpr std::string_view kSinConexion = "Revise su configure una conexión no es posible realizar la conexión.";
inline constexpr std::string_view kConfigure = "Configure una conexión.";
inline constexpr std::string_view kVersionBaja =
    "La aplicación no es compatible con la versión de Ordaxis. Actualice su Sistema Ordaxis a la primera Versión "
    "2026 o superior. ";
inline constexpr std::string_view kVersionIlegible = "La aplicación no es compatible con la versión de Ordaxis.";
inline constexpr std::string_view kErrorMetadatos =
    "Error de integración de metadatos, no fue posible actualizar.\rLa aplicación se cerrará.";
inline constexpr std::string_view kErrorMetadatosB2B =
    "Error de integración de metadatos B2B, no fue posible actualizar.\rLa aplicación se cerrará.";
inline constexpr std::string_view kConexionExitosa = "Conexión exitosa.";
inline constexpr std::string_view kTitulo = "Configurador Sorvex V3.01.00";
inline constexpr std::string_view kErrorGuardar = "Error al guardar datos.";
// What a page or a schedule says when it was never loaded (no connection).
inline constexpr std::string_view kSinConexionBase = "No hay conexión con la base de datos.";
// The attachment found gone (a server restart, a network cut): the driver's text follows.
inline constexpr std::string_view kConexionPerdida = "Se perdió la conexión con la base de datos: ";
inline constexpr std::string_view kSinGuardar = "\rLo que no se había guardado no se guardó.";
inline constexpr std::string_view kConexionRestablecida =
    "Conexión con la base de datos restablecida. Las ventanas abiertas se cerraron y las páginas se volvieron a "
    "leer: capture de nuevo lo que no se había guardado.";
}  // namespace textos

// The minimum ERP version (MAX(VERSION_DB) of VERSIONES_DB).
inline constexpr int kVersionOrdaxisMinima = 1257;

// Every transaction of the configurator.
inline db::TxOptions opcionesTransaccion() { return {db::Isolation::ReadCommitted, false, 0}; }

// The connection fields of the General tab ("Parámetros de conexión "), with their design-time values.
struct CamposConexion {
    std::string conexion = std::string(textos::kLocal);  // ComboBox1
    std::string servidor;                                 // eServidor
    bool servidorHabilitado = true;
    std::string protocolo = "TCP";                        // Edit5 (always disabled)
    std::string carpetaDatos = "C:\\ORDAXIS DATOS\\";     // eCarpetaDatos
    std::string empresa = "EMPRESA";                      // eEmpresa
    std::string usuario;                                  // eUsuario
    std::string contrasena;                               // eContrasena (shown as '*')
};

// The error box of a failed connection, from the connection layer's text.
std::string TraduceErrorConexion(const std::string& error, const std::string& empresa, const std::string& baseDeDatos);

class Principal {
public:
    using Conecta = std::function<std::unique_ptr<db::Connection>(const db::ConnectionSpec&)>;

    struct Opciones {
        std::filesystem::path carpeta;         // the program's folder: Conexion.ini lies there
        schema::SchemaFiles archivos;          // the main ladder's files
        std::filesystem::path pasosPortal;     // the portal ladder's step files
        Conecta conecta;                       // empty: db::Connection::attach, bounded (see Espera)
    };

    // What the caller's thread does while an attach works on a thread of its own (the start-up's,
    // "Guardar y Conectar"'s and a reattach's, each given up after db::kPlazoConexion whatever the
    // network does): `mientras` runs about every 50 ms (a window repaints there), `alEmpezar` and
    // `alTerminar` bracket the attempt. The wait cursor shows meanwhile. The start-up's attach does not
    // call `mientras`: nothing of the window runs before its pages are loaded.
    struct Espera {
        std::function<void()> alEmpezar;
        std::function<void()> mientras;
        std::function<void()> alTerminar;
    };

    Principal(Opciones opciones, ui::UiServices& ui);
    ~Principal();

    CamposConexion campos;
    Espera espera;
    bool panelesHabilitados = true;
    bool duplicadosVisibles = false;  // the Mercado Libre duplicate-listing buttons and SKU switches
    bool pestanaGeneral = false;      // the start-up selected the General tab

    // The page loaders that IntegraMetadatos runs, in order, once both ladders succeeded.
    void agregaCargador(std::function<void()> cargador) { cargadores_.push_back(std::move(cargador)); }
    // Run on closing, before the disconnection (the page groups roll their transactions back).
    void agregaAlCerrar(std::function<void()> cierre) { cierres_.push_back(std::move(cierre)); }

    // FormShow: the start-up sequence; nothing escapes.
    void Arranca();
    void LeeConexion();
    void ActivaServidor();
    void ConectaEmpresa();
    bool CompruebaVersionQdx(int minimo);
    void IntegraMetadatos();
    void HabilitaPaneles(char modo);
    // "Guardar y Conectar"; nothing escapes.
    void GuardaryConectar();
    // Closing: every page's transaction rolled back, the connection closed. Safe to repeat. Asked for
    // while an attach works below it (a close run from the attempt's wait), it gives the attempt up and
    // runs once the attempt has unwound; the program is ending then (see terminando()).
    void Cierra();
    // The attachment was found gone (a statement failed with the loss) and is not made again yet.
    bool perdida() const;
    // Attaches again with the same values on the same connection object, so whatever was made over it
    // (the pages' and the windows' transactions and queries) goes on working on the new attachment,
    // and reloads the pages. Throws when the database cannot be reached yet (or did not answer within
    // the bound): the connection then stays lost, and a later call tries again.
    void Reconecta();
    // Asks the program to end.
    void Termina();

    bool terminando() const { return terminando_; }
    bool conectado() const;
    db::Connection* conexion() { return conexion_.get(); }
    // The windows' models of the current attachment, made on first use; dropped before the next
    // attachment and on closing.
    SesionEmpresa& sesion();
    // The auxiliary transaction (trAux) of the dialogs' checks, on the current connection, made on
    // first use. Throws when there is no connection.
    db::Transaction& trAux();
    // Counts the connections made: a page group whose transaction belongs to an older one makes a new one.
    int generacion() const { return generacion_; }
    const std::string& mlDuplicado() const { return mlDuplicado_; }
    std::filesystem::path archivoConexion() const { return opciones_.carpeta / "Conexion.ini"; }
    ui::UiServices& ui() { return ui_; }

private:
    ConexionValues valores() const;
    // Runs every page group's closing; what one raises does not stop the others.
    void cierraGrupos();
    // Lets the attachment go whatever its state (lost, or its transactions failing to roll back): the
    // session's models and the window's own transactions first, then the connection. Nothing escapes.
    void sueltaConexion();
    // Runs `intento`, an attach given the wait to call, bracketed as Espera says.
    void intenta(const std::function<void(const std::function<void()>& mientras)>& intento);

    Opciones opciones_;
    ui::UiServices& ui_;
    std::string mlDuplicado_;
    bool terminando_ = false;
    int generacion_ = 0;
    bool reconectando_ = false;  // a reconnection failed: still lost
    bool arrancando_ = false;    // Arranca() runs
    bool intentando_ = false;    // an attach works below the current call
    bool cierrePedido_ = false;  // Cierra() was asked for meanwhile
    std::unique_ptr<db::Connection> conexion_;
    std::unique_ptr<SesionEmpresa> sesion_;
    std::unique_ptr<db::Transaction> trMetadatos_;
    std::unique_ptr<db::Transaction> trAux_;
    std::vector<std::function<void()>> cargadores_;
    std::vector<std::function<void()>> cierres_;
};

// The transaction of one page group (trConfig, trFrecuencias, trTransB2B ...): made on the current
// connection, and made again after a new one. Registers the group's loader and its closing.
class TransaccionGrupo {
public:
    TransaccionGrupo(Principal& principal, std::function<void()> cargador);

    // For a load: the transaction rolled back when active and started again; true when it is a new
    // transaction (a new connection), so a group drops what still refers to the old one.
    bool reinicia();
    db::Transaction* tr() { return tr_.get(); }
    // Rolls back when active (closing).
    void Cierra();
    // A save: `escribe` under the savepoint "Guardar", then the commit; any exception rolls back to the
    // savepoint, shows "Error al guardar datos." and gives false. A transaction that the last save
    // committed is started again first. False without a loaded transaction or once the end is requested.
    bool guarda(const std::function<void(db::Transaction&)>& escribe);

private:
    Principal& principal_;
    int generacion_ = -1;
    std::unique_ptr<db::Transaction> tr_;
};

}  // namespace sorvex::configurator
