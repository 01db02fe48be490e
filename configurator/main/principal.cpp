/*
 * Drives start-up, connection and closing. It reads Conexion.ini into the fields, attaches in a
 * bracketed attempt, checks the ERP version, runs both upgrade ladders and then each registered
 * page loader in order. Page groups (TransaccionGrupo) register a loader and a closing with
 * Principal, and each keeps one transaction that is remade whenever generacion_ has moved past the
 * one it was made at. A Cierra asked for during an attach only sets flags; intenta runs the real
 * close after the attempt unwinds, and terminando_ then stops loaders and saves.
 */
#include "configurator/main/principal.h"

#include <stdexcept>
#include <utility>

#include "configurator/schema/portal_ladder.h"
#include "configurator/schema/store_settings.h"
#include "shared/connection_errors.h"
#include "shared/transacciones.h"

namespace sorvex::configurator {

namespace fs = std::filesystem;

std::string TraduceErrorConexion(const std::string& error, const std::string& empresa, const std::string& baseDeDatos) {
    auto contiene = [&](std::string_view parte) { return error.find(parte) != std::string::npos; };
    if (contiene("Your user name and password are not defined"))
        return "La contraseña no es válida.\rInformación de servidor" + baseDeDatos + ".";
    if (contiene("Unable to complete network request"))
        return "No se puede hacer contacto con el servidor.\rInformación de servidor" + baseDeDatos + ".";
    if (esErrorDeArchivo(error))
        return "No se puede accesar la base de datos \"" + empresa + " del servidor " + baseDeDatos + ".";
    return error + "\rInformación de servidor" + baseDeDatos + ".";
}

namespace {

// Raised by an attempt's wait once the close was asked for: the attempt is given up.
struct IntentoAbandonado : std::runtime_error {
    // Thrown from the wait callback so the attach below unwinds instead of finishing after the
    // close.
    IntentoAbandonado() : std::runtime_error("Se cerró la ventana durante la conexión.") {}
};

}  // namespace

Principal::Principal(Opciones opciones, ui::UiServices& ui) : opciones_(std::move(opciones)), ui_(ui) {}

// The page groups may be gone already: only the connection is closed here.
Principal::~Principal() { sueltaConexion(); }

bool Principal::conectado() const { return conexion_ && conexion_->connected(); }

SesionEmpresa& Principal::sesion() {
    if (!sesion_) sesion_ = std::make_unique<SesionEmpresa>(conexion_.get(), ui_);
    return *sesion_;
}

db::Transaction& Principal::trAux() {
    if (!conectado()) throw std::runtime_error("Configure una conexión.");
    // Made once per attachment; sueltaConexion drops it, so the next call makes one on the new
    // connection.
    if (!trAux_) trAux_ = std::make_unique<db::Transaction>(*conexion_, opcionesTransaccion());
    return *trAux_;
}

void Principal::Termina() {
    terminando_ = true;
    ui_.requestExit();
}

ConexionValues Principal::valores() const {
    ConexionValues v;
    v.passwd = campos.contrasena;
    v.usuario = campos.usuario;
    v.servidor = campos.servidor;
    v.datos = campos.carpetaDatos;
    v.tipoConexion = campos.protocolo;
    v.empresa = campos.empresa;
    // Only the combo's first character is stored: "R (REMOTA)" gives "R", "L (LOCAL)" gives "L",
    // and an empty combo gives an empty value.
    v.lr = campos.conexion.empty() ? std::string() : campos.conexion.substr(0, 1);
    v.mlDuplicado = mlDuplicado_;
    return v;
}

void Principal::LeeConexion() {
    const ConexionValues v = sorvex::LeeConexion(archivoConexion());
    campos.contrasena = v.passwd;
    campos.usuario = v.usuario;
    campos.servidor = v.servidor;
    campos.carpetaDatos = v.datos;
    campos.protocolo = v.tipoConexion;
    campos.empresa = v.empresa;
    // Any value other than "R", including an empty one, reads back as local.
    campos.conexion = std::string(v.lr == "R" ? textos::kRemota : textos::kLocal);
    mlDuplicado_ = v.mlDuplicado;
}

void Principal::ActivaServidor() {
    // Local forces the server to "Localhost" and disables the edit. Remote only enables it again
    // and keeps whatever server text it had.
    if (campos.conexion == textos::kLocal) {
        campos.servidor = "Localhost";
        campos.servidorHabilitado = false;
    } else {
        campos.servidorHabilitado = true;
    }
}

// Only 'A' enables the panels; 'D' or any other character disables them.
void Principal::HabilitaPaneles(char modo) { panelesHabilitados = modo == 'A'; }

void Principal::cierraGrupos() {
    // Each closing runs in its own try, so one group's failure does not leave the later groups'
    // transactions open.
    for (auto& cierre : cierres_) {
        try {
            cierre();
        } catch (const std::exception&) {
        }
    }
}

void Principal::sueltaConexion() {
    // The session's models and the window's own transactions go before the connection they were
    // made on.
    sesion_.reset();
    trAux_.reset();
    trMetadatos_.reset();
    if (!conexion_) return;
    try {
        // Disconnecting a lost attachment may throw; the object is dropped either way.
        conexion_->disconnect();
    } catch (...) {
    }
    conexion_.reset();
}

void Principal::intenta(const std::function<void(const std::function<void()>& mientras)>& intento) {
    ui_.setWaitCursor(true);
    if (espera.alEmpezar) espera.alEmpezar();
    intentando_ = true;
    // Runs on both the success and the rethrow path. The deferred Cierra comes last, after
    // intentando_ is cleared, so it closes instead of deferring again. std::exchange clears the
    // request so it runs once.
    const auto termina = [this] {
        intentando_ = false;
        if (espera.alTerminar) espera.alTerminar();
        ui_.setWaitCursor(false);
        if (std::exchange(cierrePedido_, false)) Cierra();
    };
    try {
        intento([this] {
            // During start-up mientras is skipped, but the close request is still checked on every
            // wait, so a close then unwinds the attach with IntentoAbandonado.
            if (espera.mientras && !arrancando_) espera.mientras();
            if (cierrePedido_) throw IntentoAbandonado();
        });
    } catch (...) {
        termina();
        throw;
    }
    termina();
}

// The old attachment is let go whatever its state: the new one is what the user asked for.
void Principal::ConectaEmpresa() {
    // Rolls every group back and releases the old connection before the new attach is tried.
    Cierra();
    reconectando_ = false;
    const db::ConnectionSpec destino = configuratorConnectionSpec(valores());
    try {
        intenta([&](const std::function<void()>& mientras) {
            // An injected conecta is called directly and gets no wait callback, so it cannot be
            // abandoned midway.
            conexion_ = opciones_.conecta ? opciones_.conecta(destino) : db::Connection::attach(destino, mientras);
        });
    } catch (const std::exception& error) {
        conexion_.reset();
        // No box once the program is ending, so an attach abandoned by a close ends silently.
        if (!terminando_) ui_.error(TraduceErrorConexion(error.what(), campos.empresa, destino.database));
        return;
    }
    if (!conexion_) return;  // closed while it attached
    // Raised only after a successful attach; each group compares it with its own value to find a
    // transaction of an older connection.
    ++generacion_;
    trMetadatos_ = std::make_unique<db::Transaction>(*conexion_, opcionesTransaccion());
}

bool Principal::CompruebaVersionQdx(int minimo) {
    bool resultado = true;
    try {
        // "S" before the query and "N" after the catch, so the second call runs on both the
        // success and the failure path.
        Inicializar_Transacciones(*trMetadatos_, "S");
        db::Query q(*trMetadatos_, "SELECT MAX(VERSION_DB) VERSION FROM VERSIONES_DB");
        q.execute();
        // No row counts as version 0, which is below any positive minimum.
        const int64_t version = q.next() ? q.field("VERSION").asInt() : 0;
        // For example, with the minimum of 1257, a database at 1256 gets kVersionBaja and the
        // program is asked to end.
        if (version < minimo) {
            ui_.information(std::string(textos::kVersionBaja));
            Termina();
            resultado = false;
        }
    } catch (const std::exception&) {
        // Any failure reading the version, such as a missing table, counts as incompatible and
        // ends the program.
        ui_.information(std::string(textos::kVersionIlegible));
        Termina();
        resultado = false;
    }
    Inicializar_Transacciones(*trMetadatos_, "N");
    return resultado;
}

void Principal::IntegraMetadatos() {
    bool correcto = true;
    if (!schema::ActualizaMetadatos(*trMetadatos_, ui_, opciones_.archivos)) {
        correcto = false;
        ui_.information(std::string(textos::kErrorMetadatos));
        Termina();
    }
    // The portal ladder runs also when the main one failed.
    if (!schema::ActualizaMetadatosB2B(*trMetadatos_, ui_, opciones_.pasosPortal)) {
        correcto = false;
        ui_.information(std::string(textos::kErrorMetadatosB2B));
        Termina();
    }
    if (!correcto) return;
    // Loaders run in registration order and stop as soon as one of them has asked for the end.
    for (auto& cargador : cargadores_) {
        if (terminando_) return;
        cargador();
    }
}

void Principal::Arranca() {
    arrancando_ = true;
    try {
        pestanaGeneral = true;
        // Without Conexion.ini the panels are disabled, nothing is attached and the fields keep
        // their design-time values.
        if (!fs::exists(archivoConexion())) {
            HabilitaPaneles('D');
        } else {
            LeeConexion();
            ConectaEmpresa();
            if (!conectado()) {
                ui_.informationOkCancel(std::string(textos::kSinConexion));
            } else if (CompruebaVersionQdx(kVersionOrdaxisMinima)) {
                IntegraMetadatos();
                HabilitaPaneles('A');
                // The Mercado Libre duplicate controls show only when the file's value is exactly
                // "S".
                duplicadosVisibles = mlDuplicado_ == "S";
            }
        }
    } catch (const std::exception& error) {
        // Any exception of the sequence becomes "Configure una conexión." followed by its text;
        // nothing escapes Arranca.
        ui_.informationOkCancel(std::string(textos::kConfigure) + error.what());
    }
    arrancando_ = false;
    // Runs after the catch, so the server edit's state follows the combo on every path, even a
    // failed one.
    ActivaServidor();
}

void Principal::GuardaryConectar() {
    if (terminando_) return;
    try {
        // The fields are written and read back, so the attach uses what the file now holds, with
        // the combo normalised to "L (LOCAL)" or "R (REMOTA)".
        GuardaConexion(archivoConexion(), valores());
        LeeConexion();
        ConectaEmpresa();
        if (conectado() && CompruebaVersionQdx(kVersionOrdaxisMinima)) {
            ui_.information(std::string(textos::kConexionExitosa));
            IntegraMetadatos();
            HabilitaPaneles('A');
        }
    } catch (const std::exception& error) {
        ui_.information(error.what());
    }
}

// Lost when a reattach has failed or when the driver reports the loss on the connection.
bool Principal::perdida() const { return conexion_ && (reconectando_ || conexion_->lostError()); }

void Principal::Reconecta() {
    if (!conexion_) return;
    // Set before the attempt: if reconnect throws, the flag stays true and perdida() keeps
    // reporting the loss.
    reconectando_ = true;
    intenta([this](const std::function<void()>& mientras) { conexion_->reconnect(mientras); });
    // A close during the attempt released conexion_, so there is nothing to reload.
    if (!conexion_) return;  // closed while it attached
    reconectando_ = false;
    // generacion_ is not raised here, so the groups keep their transactions on the same connection
    // object; each loader's reinicia restarts them.
    for (auto& cargador : cargadores_) {
        if (terminando_) return;
        cargador();
    }
}

void Principal::Cierra() {
    if (intentando_) {
        cierrePedido_ = true;
        // The end is set at once, so loaders and saves stop even before the deferred close runs.
        terminando_ = true;
        return;
    }
    sesion_.reset();  // its models hold transactions of the attachment
    cierraGrupos();
    sueltaConexion();
}

// The closing captures this, so Principal calls back into this group on every Cierra.
TransaccionGrupo::TransaccionGrupo(Principal& principal, std::function<void()> cargador) : principal_(principal) {
    principal.agregaCargador(std::move(cargador));
    principal.agregaAlCerrar([this] { Cierra(); });
}

bool TransaccionGrupo::reinicia() {
    bool nueva = false;
    // A new transaction is made on the first load or after a new attach. For example, a group made
    // at generation 1 gets a new one when the connection is at 2, and reinicia returns true.
    if (!tr_ || generacion_ != principal_.generacion()) {
        if (!principal_.conexion()) throw std::runtime_error(std::string(textos::kSinConexionBase));
        tr_ = std::make_unique<db::Transaction>(*principal_.conexion(), opcionesTransaccion());
        generacion_ = principal_.generacion();
        nueva = true;
    }
    // Rolling back before starting drops whatever the previous load left uncommitted.
    if (tr_->isActive()) tr_->rollback();
    tr_->start();
    return nueva;
}

bool TransaccionGrupo::guarda(const std::function<void(db::Transaction&)>& escribe) {
    if (principal_.terminando()) return false;
    try {
        // Never loaded, or loaded on a connection since lost: nothing to save into.
        if (!tr_ || generacion_ != principal_.generacion() || !principal_.conectado())
            throw std::runtime_error(std::string(textos::kSinConexionBase));
        // A transaction the previous save committed is inactive and is started again.
        if (!tr_->isActive()) tr_->start();
        // The savepoint lets a failed write roll back only its own changes, keeping the
        // transaction the load started.
        tr_->savepoint("Guardar");
        escribe(*tr_);
        if (tr_->isActive()) tr_->commit();
        return true;
    } catch (const std::exception& error) {
        try {
            // Rolls back only while connected. A failure here is swallowed so the box still
            // reports the first error.
            if (tr_ && principal_.conectado() && tr_->isActive()) tr_->rollbackToSavepoint("Guardar");
        } catch (const std::exception&) {
        }
        // A refused row has shown its own box; anything else says what failed.
        schema::InformaFallo(principal_.ui(), std::string(textos::kErrorGuardar), error);
        return false;
    }
}

void TransaccionGrupo::Cierra() {
    // Only an active transaction is rolled back, so calling this twice or before any load does
    // nothing.
    if (tr_ && tr_->isActive()) tr_->rollback();
}

}  // namespace sorvex::configurator
