/*
 * Carries out the Ordaxis login. Conectar checks the typed user and password, reads the chosen
 * profile from the registry, opens the system database System/Config.fdb under the profile's
 * folder and lists the companies the user may open. It then hands that list to the chooser, opens
 * the chosen company's database with the same login and starts its main transaction. Every
 * database opens through the injected connect function with a spec from specOrdaxis, which adds
 * the Ordaxis role for every user but SYSDBA. Failures reach the user as boxes through the UI
 * services, and desconecta closes whatever is still open on each exit path.
 */
#include "engine/app/login_ordaxis.h"

#include <stdexcept>

#include "platform/ini/ini_file.h"
#include "shared/connection_errors.h"

namespace sorvex::engine::app {

namespace fs = std::filesystem;

namespace {

bool contiene(const std::string& texto, std::string_view parte) { return texto.find(parte) != std::string::npos; }

// Closes and releases a connection that may be null. An exception from disconnect is swallowed so
// that cleanup on an error path cannot throw past the caller, and the pointer is reset either way.
void desconecta(std::unique_ptr<db::Connection>& conexion) {
    if (!conexion) return;
    try {
        conexion->disconnect();
    } catch (const std::exception&) {
    }
    conexion.reset();
}

// What a connection failure tells the caller: the box, and the focus back on the user name.
ResultadoLogin fallaDeConexion(ui::UiServices& ui, const std::exception& error) {
    ui.information(mensajeErrorConexion(error.what()));
    ResultadoLogin r;
    r.focoUsuario = true;
    return r;
}

}  // namespace

// The checks run in order and the first match wins; for example "Can't load library fbclient.dll"
// matches none of the first three and gets kSinFbclient. Text that matches nothing gets
// kErrorConexion with the raw error appended.
std::string mensajeErrorConexion(const std::string& error) {
    if (contiene(error, "Your user name and password are not defined")) return std::string(textosLogin::kLoginInvalido);
    if (contiene(error, "Unable to complete network request")) return std::string(textosLogin::kSinServidor);
    if (esErrorDeArchivo(error)) return std::string(textosLogin::kCarpetaInvalida);
    if (contiene(error, "load library fbclient")) return std::string(textosLogin::kSinFbclient);
    return std::string(textosLogin::kErrorConexion) + error;
}

std::string mayusculas(std::string_view texto) {
    std::string out(texto);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = out[i];
        if (c >= 'a' && c <= 'z') {
            // An ASCII lower-case letter is 32 above its capital, e.g. 'a' (0x61) becomes 'A'
            // (0x41).
            out[i] = static_cast<char>(c - 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // à..þ (UTF-8 C3 A0..C3 BE) but ÷ (C3 B7): the capital is 0x20 lower.
            const unsigned char next = out[i + 1];
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = static_cast<char>(next - 0x20);
            // Skips the continuation byte so it is not examined again as if it were a lead byte.
            ++i;
        }
    }
    return out;
}

db::ConnectionSpec specOrdaxis(const std::string& ruta, const std::string& usuario, const std::string& contrasena) {
    db::ConnectionSpec params;
    params.database = ruta;
    params.user = usuario;
    params.password = contrasena;
    // Compared in upper case, so "sysdba" also logs in without the role; every other name gets
    // kRolOrdaxis.
    if (mayusculas(usuario) != "SYSDBA") params.role = kRolOrdaxis;
    return params;
}

LoginOrdaxis::LoginOrdaxis(ui::UiServices& ui, const registry::Registry& registro, fs::path archivoConfigKX,
                           Conecta conecta)
    : ui_(ui), registro_(registro), archivoConfigKX_(std::move(archivoConfigKX)), conecta_(std::move(conecta)) {
    // An empty function falls back to attaching directly, so the rest of the class calls conecta_
    // without checking it.
    if (!conecta_) conecta_ = [](const db::ConnectionSpec& params) { return db::Connection::attach(params); };
}

ResultadoLogin LoginOrdaxis::Conectar(const std::string& usuario, const std::string& contrasena,
                                      const std::string& perfil, int indicePerfil, const EligeEmpresa& eligeEmpresa) {
    // A user name made only of spaces counts as empty; no database is touched when either field is
    // missing.
    if (usuario.find_first_not_of(' ') == std::string::npos || contrasena.empty()) {
        ui_.information(std::string(textosLogin::kFaltanDatos));
        return {};
    }
    const std::string nombre = mayusculas(usuario);
    const bool esSysdba = nombre == "SYSDBA";

    // Without a profile there is no data folder to look in.
    if (!nombrePerfilValido(perfil)) {
        ui_.information(std::string(textosLogin::kCarpetaInvalida));
        ResultadoLogin r;
        r.focoUsuario = true;
        return r;
    }
    const PerfilConexion p = leePerfil(registro_, perfil);
    // The data folder as the connection layer sees it, e.g. a local profile with directorio
    // "/datos/" gives "/datos/", and a remote one with servidor "srv" gives "srv:/datos/".
    // Database names are appended directly, so directorio must end with its separator.
    const std::string carpeta = p.prefijo() + p.directorio;

    std::unique_ptr<db::Connection> sistema;
    std::unique_ptr<db::Connection> empresa;
    // The outer try catches any failure not handled below, such as a failing query on the system
    // database, and closes both connections before showing the generic kOtraFalla box.
    try {
        try {
            sistema = conecta_(specOrdaxis(carpeta + "System/Config.fdb", usuario, contrasena));
        } catch (const std::exception& e) {
            // Nothing is open yet, so there is nothing to close.
            return fallaDeConexion(ui_, e);
        }

        // The companies this user may open.
        std::vector<std::string> empresas;
        // SYSDBA sees every company without a USUARIOS lookup; any other user sees all of them
        // only when ACCESO_EMPRESAS is 'T'.
        bool todas = esSysdba;
        {
            db::Transaction tr(*sistema, db::TxOptions{db::Isolation::ReadCommitted, true, 5});
            tr.start();
            if (!todas) {
                db::Query q(tr, "SELECT ACCESO_EMPRESAS FROM USUARIOS WHERE NOMBRE = :NOM");
                q.setParam("NOM", nombre);
                q.execute();
                // A user with no row leaves todas false, so the join below lists only that user's
                // companies, which is none in that case.
                todas = q.next() && q.field(0).asString() == "T";
            }
            db::Query q(tr, todas ? "SELECT NOMBRE_CORTO FROM EMPRESAS ORDER BY NOMBRE_CORTO"
                                  : "SELECT C.NOMBRE_CORTO FROM USUARIOS A "
                                    "JOIN EMPRESAS_USUARIOS B ON B.USUARIO_ID = A.USUARIO_ID "
                                    "JOIN EMPRESAS C ON C.EMPRESA_ID = B.EMPRESA_ID "
                                    "WHERE A.NOMBRE = :NOM ORDER BY C.NOMBRE_CORTO");
            if (!todas) q.setParam("NOM", nombre);
            q.execute();
            while (q.next()) empresas.push_back(q.field(0).asString());
            tr.commit();
        }
        // Only a restricted user with no companies is refused here; a user who may see all of them
        // reaches the chooser even with an empty list.
        if (empresas.empty() && !todas) {
            desconecta(sistema);
            ui_.information(std::string(textosLogin::kSinEmpresas));
            return {};
        }

        // Without a chooser the login counts as cancelled.
        const std::string elegida = eligeEmpresa ? eligeEmpresa(empresas) : std::string(textosLogin::kNinguna);
        // An empty answer and kNinguna both cancel: the system connection is closed and no box is
        // shown.
        if (elegida.empty() || elegida == textosLogin::kNinguna) {
            desconecta(sistema);
            ResultadoLogin r;
            r.estado = ResultadoLogin::Estado::Cancelado;
            return r;
        }

        SesionOrdaxis sesion;
        sesion.empresa = elegida;
        // E.g. folder "/datos/" and company "ACME" give "/datos/ACME.fdb".
        sesion.ruta = carpeta + elegida + ".fdb";
        sesion.usuario = usuario;
        try {
            empresa = conecta_(specOrdaxis(sesion.ruta, usuario, contrasena));
        } catch (const std::exception& e) {
            desconecta(sistema);
            ResultadoLogin r = fallaDeConexion(ui_, e);
            // Same box and focus as a failure on the system database, plus the status-bar text
            // that tells the two failures apart.
            r.barraEstado = textosLogin::kErrorEmpresa;
            return r;
        }
        sesion.trTrans = std::make_unique<db::Transaction>(*empresa);
        sesion.trTrans->start();

        // Every user but SYSDBA must be an Ordaxis user.
        if (!esSysdba) {
            db::Transaction tr(*sistema, db::TxOptions{db::Isolation::ReadCommitted, true, 5});
            tr.start();
            // The check runs after the company is open, on a new transaction, so a user removed
            // while the chooser was open is caught here.
            db::Query q(tr, "SELECT USUARIO_ID,NOMBRE FROM USUARIOS WHERE NOMBRE =:NOM");
            q.setParam("NOM", nombre);
            q.execute();
            const bool existe = q.next();
            if (existe) sesion.usuarioId = q.field("USUARIO_ID").asInt();
            q.close();
            tr.commit();
            if (!existe) {
                // The transaction is released before its connection is closed, because it was
                // built on that connection.
                sesion.trTrans.reset();
                desconecta(empresa);
                desconecta(sistema);
                ui_.information("El usuario " + usuario + " no existe en la base de datos Ordaxis.");
                return {};
            }
        }
        // The system database is no longer needed once the user and the company are confirmed.
        desconecta(sistema);

        // The last user and profile, for the next time. Like at start-up, a file that cannot be
        // written costs only that.
        try {
            ini::writeString(archivoConfigKX_, "CONEXION", "USUARIO", usuario);
            ini::writeString(archivoConfigKX_, "CONEXION", "CONEXION", std::to_string(indicePerfil));
        } catch (const std::exception&) {
        }

        // Moved only at the end, so that every earlier return still owns empresa here and closes
        // it through desconecta.
        sesion.conexion = std::move(empresa);
        ResultadoLogin r;
        r.estado = ResultadoLogin::Estado::Conectado;
        r.sesion = std::move(sesion);
        return r;
    } catch (const std::exception&) {
        desconecta(empresa);
        desconecta(sistema);
        ui_.information(std::string(textosLogin::kOtraFalla));
        return {};
    }
}

}  // namespace sorvex::engine::app
