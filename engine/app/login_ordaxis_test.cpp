// The Ordaxis login on real embedded databases: an Ordaxis data folder with its system database
// (System/Config.fdb) and company databases, connection profiles in the registry stand-in.
#include "engine/app/login_ordaxis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "fixtures/ordaxis/system_db.h"
#include "platform/ini/ini_file.h"
#include "tests/support/company_db.h"
#include "tests/support/fake_ui.h"

namespace sorvex::engine::app {
namespace {

namespace fs = std::filesystem;
using Estado = ResultadoLogin::Estado;

// A SYSDBA login with no password or role, used by the fixture to prepare and inspect databases
// outside the code under test.
db::ConnectionSpec sysdba(const fs::path& base) {
    db::ConnectionSpec params;
    params.database = base.string();
    params.user = "SYSDBA";
    return params;
}

// Attachments to the database other than the caller's own.
int64_t otrosAdjuntos(const fs::path& base) {
    // Opens its own attachment, which the query leaves out through CURRENT_CONNECTION.
    // MON$SYSTEM_FLAG = 0 leaves out the engine's own attachments, so 0 means no test or login
    // connection is still open.
    auto c = db::Connection::attach(sysdba(base));
    db::Transaction tr(*c);
    tr.start();
    db::Query q(tr,
                "SELECT COUNT(*) FROM MON$ATTACHMENTS "
                "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
    q.execute();
    // COUNT(*) yields exactly one row, so the row is read without checking next().
    q.next();
    return q.field(0).asInt();
}

class LoginOrdaxisTest : public ::testing::Test {
protected:
    LoginOrdaxisTest() {
        std::string patron = (fs::temp_directory_path() / "sorvex-login-ordaxis-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and returns the new folder, so each test gets a
        // fresh root, which the destructor removes.
        raiz_ = ::mkdtemp(patron.data());
        fs::create_directories(datos());
        fs::create_directories(programa());
        // The registry is built only after the root folder exists, which is why it is held in an
        // optional.
        registro_.emplace(raiz_ / "registro");
        {
            // The system connection is confined to this block, so it is closed before any test
            // counts attachments.
            auto sistema = fixture::createSystemDatabase(fixture::systemDatabasePath(datos()));
            for (const char* e : {"BETA", "ACME", "ZETA"}) fixture::addSystemCompany(*sistema, e);
            // VENTAS may open only BETA and ACME, GERENTE may open all companies, and NUEVO may
            // open none. The id of VENTAS is kept to check SesionOrdaxis::usuarioId.
            idVentas_ = fixture::addSystemUser(*sistema, "VENTAS", false, {"BETA", "ACME"});
            fixture::addSystemUser(*sistema, "GERENTE", true);
            fixture::addSystemUser(*sistema, "NUEVO", false);
        }
        // ZETA has no database file. The Ordaxis users hold the role in the company databases too.
        for (const char* e : {"ACME", "BETA"}) {
            const fs::path base = datos() / (std::string(e) + ".fdb");
            // Each company database starts as a copy of the shared template and is then adjusted
            // as SYSDBA.
            fs::copy_file(testkit::companyTemplate(), base);
            auto c = db::Connection::attach(sysdba(base));
            db::Transaction tr(*c);
            tr.start();
            tr.executeImmediate("GRANT USUARIO_ORDAXIS TO VENTAS");
            tr.executeImmediate("GRANT USUARIO_ORDAXIS TO GERENTE");
            tr.commit();
        }
        // Local and Remota point at the same data folder, Remota through a server address;
        // SinCarpeta points at a folder that is never created, so opening Config.fdb there fails.
        grabaPerfil(*registro_, {.nombre = "Local", .local = true, .protocolo = 0,
                                 .directorio = datos().string() + "/", .servidor = ""});
        // Nothing listens on port 1 of this machine.
        grabaPerfil(*registro_, {.nombre = "Remota", .local = false, .protocolo = 0,
                                 .directorio = datos().string() + "/", .servidor = "127.0.0.1/1"});
        grabaPerfil(*registro_, {.nombre = "SinCarpeta", .local = true, .protocolo = 0,
                                 .directorio = (raiz_ / "no-existe").string() + "/", .servidor = ""});
    }
    ~LoginOrdaxisTest() override { fs::remove_all(raiz_); }

    fs::path datos() const { return raiz_ / "datos"; }
    fs::path programa() const { return raiz_ / "programa"; }
    fs::path configKX() const { return programa() / "ConfigKX.ini"; }
    fs::path sistema() const { return fixture::systemDatabasePath(datos()); }

    // Records every login handed to the connection layer.
    LoginOrdaxis login() {
        // Each call builds a fresh LoginOrdaxis whose connect function logs the spec and then
        // really attaches, so tests can check both what was asked for and what was opened.
        return LoginOrdaxis(ui_, *registro_, configKX(), [this](const db::ConnectionSpec& params) {
            specs_.push_back(params);
            return db::Connection::attach(params);
        });
    }

    // A chooser that records the list it got and answers `respuesta`; `antes` runs first.
    LoginOrdaxis::EligeEmpresa eligiendo(std::string respuesta, std::function<void()> antes = {}) {
        // The lambda captures copies of the answer and the hook, so the chooser stays valid after
        // eligiendo returns.
        return [this, respuesta, antes](const std::vector<std::string>& empresas) {
            listas_.push_back(empresas);
            if (antes) antes();
            return respuesta;
        };
    }

    fs::path raiz_;
    std::optional<registry::Registry> registro_;
    testkit::FakeUi ui_;
    int64_t idVentas_ = 0;
    std::vector<db::ConnectionSpec> specs_;
    std::vector<std::vector<std::string>> listas_;
};

// Empty user, user of spaces, and empty password: each must give kFaltanDatos before any
// connection or chooser call.
TEST_F(LoginOrdaxisTest, SinUsuarioOContrasenaNoSeIntentaConectar) {
    struct Caso {
        const char* usuario;
        const char* contrasena;
    };
    for (const Caso c : {Caso{"", "x"}, Caso{"   ", "x"}, Caso{"SYSDBA", ""}}) {
        ResultadoLogin r = login().Conectar(c.usuario, c.contrasena, "Local", 0, eligiendo("ACME"));
        EXPECT_EQ(r.estado, Estado::Fallido);
    }
    EXPECT_EQ(ui_.texts(), std::vector<std::string>(3, std::string(textosLogin::kFaltanDatos)));
    EXPECT_TRUE(specs_.empty());
    EXPECT_TRUE(listas_.empty());
}

TEST_F(LoginOrdaxisTest, CadaUsuarioVeLasEmpresasQueLeTocan) {
    struct Caso {
        const char* usuario;
        std::vector<std::string> empresas;
        std::optional<std::string> rol;
    };
    const std::vector<std::string> todas{"ACME", "BETA", "ZETA"};
    // Cancelling in the chooser keeps each case to one connection, the system database, so
    // specs_[0] is the only login made.
    const Caso casos[] = {
        {"SYSDBA", todas, std::nullopt},
        {"sysdba", todas, std::nullopt},         // any case: no role
        {"gerente", todas, "USUARIO_ORDAXIS"},   // ACCESO_EMPRESAS 'T'
        {"Ventas", {"ACME", "BETA"}, "USUARIO_ORDAXIS"},  // its own, by short name
    };
    for (const Caso& c : casos) {
        specs_.clear();
        listas_.clear();
        ResultadoLogin r = login().Conectar(c.usuario, "clave", "Local", 0, eligiendo(std::string(textosLogin::kNinguna)));
        EXPECT_EQ(r.estado, Estado::Cancelado) << c.usuario;
        ASSERT_EQ(listas_.size(), 1u) << c.usuario;
        EXPECT_EQ(listas_[0], c.empresas) << c.usuario;
        ASSERT_EQ(specs_.size(), 1u) << c.usuario;
        // The profile's directory ends with '/', so the system path is the folder plus
        // "/System/Config.fdb" with no doubled separator.
        EXPECT_EQ(specs_[0].database, datos().string() + "/System/Config.fdb");
        EXPECT_EQ(specs_[0].user, c.usuario);
        EXPECT_EQ(specs_[0].password, "clave");
        EXPECT_EQ(specs_[0].role, c.rol) << c.usuario;
    }
    EXPECT_TRUE(ui_.boxes().empty()) << ::testing::PrintToString(ui_.texts());
    EXPECT_EQ(otrosAdjuntos(sistema()), 0);
    EXPECT_FALSE(fs::exists(configKX()));  // nothing chosen, nothing written
}

TEST_F(LoginOrdaxisTest, SinEmpresasPropiasSeAvisaYSoloQuienVeTodasEligeDeUnaListaVacia) {
    // NUEVO is a restricted user with no companies, so it is refused before the chooser runs.
    ResultadoLogin r = login().Conectar("NUEVO", "clave", "Local", 0, eligiendo("ACME"));
    EXPECT_EQ(r.estado, Estado::Fallido);
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{std::string(textosLogin::kSinEmpresas)});
    EXPECT_TRUE(listas_.empty());
    EXPECT_EQ(otrosAdjuntos(sistema()), 0);

    {
        auto c = db::Connection::attach(sysdba(sistema()));
        db::Transaction tr(*c);
        tr.start();
        // With EMPRESAS empty, SYSDBA still reaches the chooser, but with an empty list.
        tr.executeImmediate("DELETE FROM EMPRESAS");
        tr.commit();
    }
    r = login().Conectar("SYSDBA", "clave", "Local", 0, eligiendo(std::string(textosLogin::kNinguna)));
    EXPECT_EQ(r.estado, Estado::Cancelado);
    ASSERT_EQ(listas_.size(), 1u);
    EXPECT_TRUE(listas_[0].empty());
    // The only box is still the one from NUEVO; the cancelled SYSDBA login adds none.
    EXPECT_EQ(ui_.boxes().size(), 1u);
}

TEST_F(LoginOrdaxisTest, LaEmpresaElegidaQuedaAbiertaConSuTransaccionYSeRecuerdaElAcceso) {
    struct Caso {
        const char* usuario;
        const char* empresa;
        int indice;
    };
    // The two cases use different indices, so each run's CONEXION write can be told apart.
    for (const Caso c : {Caso{"sysdba", "ACME", 2}, Caso{"ventas", "BETA", 1}}) {
        specs_.clear();
        ResultadoLogin r = login().Conectar(c.usuario, "clave", "Local", c.indice, eligiendo(c.empresa));
        ASSERT_EQ(r.estado, Estado::Conectado) << ::testing::PrintToString(ui_.texts());
        ASSERT_TRUE(r.sesion.has_value());
        SesionOrdaxis& s = *r.sesion;
        const std::string ruta = datos().string() + "/" + c.empresa + ".fdb";
        EXPECT_EQ(s.ruta, ruta);
        EXPECT_EQ(s.empresa, c.empresa);
        EXPECT_EQ(s.panelEmpresa(), std::string("Conectado a << ") + c.empresa + " >>");
        EXPECT_EQ(s.usuario, c.usuario);
        // SYSDBA skips the USUARIOS lookup, so its usuarioId stays 0.
        EXPECT_EQ(s.usuarioId, std::string(c.usuario) == "ventas" ? idVentas_ : 0);
        ASSERT_EQ(specs_.size(), 2u);
        EXPECT_EQ(specs_[1].database, ruta);
        EXPECT_EQ(specs_[1].user, c.usuario);
        // The company login reuses the system login's role: none for sysdba, USUARIO_ORDAXIS for
        // ventas.
        EXPECT_EQ(specs_[1].role, specs_[0].role);
        ASSERT_TRUE(s.trTrans && s.trTrans->isActive());
        // A read through the returned transaction shows that it is started on the company
        // database.
        db::Query q(*s.trTrans, "SELECT MAX(VERSION_DB) FROM VERSIONES_DB");
        q.execute();
        EXPECT_TRUE(q.next());
        q.close();
        EXPECT_FALSE(r.focoUsuario);
        EXPECT_EQ(r.barraEstado, "");
        EXPECT_EQ(ini::readString(configKX(), "CONEXION", "USUARIO"), c.usuario);
        EXPECT_EQ(ini::readString(configKX(), "CONEXION", "CONEXION"), std::to_string(c.indice));
        // The system database is not kept open.
        EXPECT_EQ(otrosAdjuntos(sistema()), 0);
        // One attachment: the session's own connection, which r still holds.
        EXPECT_EQ(otrosAdjuntos(ruta), 1);
    }
    EXPECT_TRUE(ui_.boxes().empty()) << ::testing::PrintToString(ui_.texts());
}

TEST_F(LoginOrdaxisTest, UnaConexionFallidaDiceQueFalloYDevuelveElFocoAlUsuario) {
    struct Caso {
        const char* perfil;
        const char* empresa;
        std::string_view mensaje;
        bool barra;  // the company's connection failed
    };
    // SinCarpeta and the blank profile both get kCarpetaInvalida, the blank one without any
    // connection attempt. Remota gets kSinServidor. ZETA is listed but has no file, so only the
    // company connection fails and barraEstado is set.
    const Caso casos[] = {
        {"SinCarpeta", "ACME", textosLogin::kCarpetaInvalida, false},
        {"Remota", "ACME", textosLogin::kSinServidor, false},
        {"Local", "ZETA", textosLogin::kCarpetaInvalida, true},  // listed, but no database file
        {"", "ACME", textosLogin::kCarpetaInvalida, false},      // no profile chosen
    };
    for (const Caso& c : casos) {
        // Boxes accumulate across cases, so each case checks for exactly one new box.
        const size_t antes = ui_.boxes().size();
        ResultadoLogin r = login().Conectar("SYSDBA", "clave", c.perfil, 0, eligiendo(c.empresa));
        EXPECT_EQ(r.estado, Estado::Fallido) << c.perfil;
        ASSERT_EQ(ui_.boxes().size(), antes + 1) << c.perfil;
        EXPECT_EQ(ui_.boxes().back().text, c.mensaje) << c.perfil;
        EXPECT_TRUE(r.focoUsuario) << c.perfil;
        EXPECT_EQ(r.barraEstado, c.barra ? std::string(textosLogin::kErrorEmpresa) : std::string()) << c.perfil;
        EXPECT_FALSE(r.sesion.has_value());
    }
    EXPECT_EQ(otrosAdjuntos(sistema()), 0);
    EXPECT_FALSE(fs::exists(configKX()));
}

TEST_F(LoginOrdaxisTest, OtraFallaCierraTodoConSuAviso) {
    // Not an Ordaxis user: the embedded engine lets the login in, but without the role it may not
    // read the users.
    ResultadoLogin r = login().Conectar("INTRUSO", "clave", "Local", 0, eligiendo("ACME"));
    EXPECT_EQ(r.estado, Estado::Fallido);
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{std::string(textosLogin::kOtraFalla)});
    // The generic failure path does not set focoUsuario, unlike a connection failure.
    EXPECT_FALSE(r.focoUsuario);
    EXPECT_TRUE(listas_.empty());
    EXPECT_EQ(otrosAdjuntos(sistema()), 0);
}

TEST_F(LoginOrdaxisTest, UnUsuarioQueYaNoExisteNoSeQuedaConectado) {
    // The user is removed while the company chooser is open.
    auto quita = [this] {
        auto c = db::Connection::attach(sysdba(sistema()));
        db::Transaction tr(*c);
        tr.start();
        tr.executeImmediate("DELETE FROM USUARIOS WHERE NOMBRE = 'VENTAS'");
        tr.commit();
    };
    ResultadoLogin r = login().Conectar("ventas", "clave", "Local", 0, eligiendo("ACME", quita));
    EXPECT_EQ(r.estado, Estado::Fallido);
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"El usuario ventas no existe en la base de datos Ordaxis."});
    EXPECT_FALSE(r.sesion.has_value());
    EXPECT_EQ(otrosAdjuntos(sistema()), 0);
    // The company database was opened and then closed again when the user was not found.
    EXPECT_EQ(otrosAdjuntos(datos() / "ACME.fdb"), 0);
    EXPECT_FALSE(fs::exists(configKX()));
}

TEST(MensajeErrorConexion, CadaErrorDeFirebirdTieneSuAviso) {
    struct Caso {
        std::string error;
        std::string mensaje;
    };
    // One error for each kind that mensajeErrorConexion tells apart. The read error and the
    // shutdown match none of them and keep the raw text after the generic prefix.
    const Caso casos[] = {
        {"Your user name and password are not defined. Ask your database administrator to set up a Firebird login.",
         "El usuario o la contraseña no son válidos."},
        {"Unable to complete network request to host \"srv\".\nFailed to establish a connection.",
         "No se puede hacer contacto con el servidor."},
        {"I/O error during \"open\" operation for file \"/datos/System/Config.fdb\"\nError while trying to open file\n"
         "No such file or directory",
         "La carpeta de datos Ordaxis no es válida."},
        {"I/O error for file \"C:\\Datos\\System\\Config.fdb\"", "La carpeta de datos Ordaxis no es válida."},
        {"Can't load library fbclient.dll",
         "No es posible cargar la librería fbclient.dll. \rIntente copiarla a la carpeta del programa e intente "
         "nuevamente."},
        {"I/O error during \"read\" operation", "Ha ocurrido un error al intentarse conectar a la base de datos. \r"
                                                "Error: I/O error during \"read\" operation"},
        {"database /x.fdb shutdown",
         "Ha ocurrido un error al intentarse conectar a la base de datos. \rError: database /x.fdb shutdown"},
    };
    for (const Caso& c : casos) EXPECT_EQ(mensajeErrorConexion(c.error), c.mensaje) << c.error;
}

TEST(Mayusculas, LetrasAsciiYLatin1) {
    EXPECT_EQ(mayusculas("sysdba"), "SYSDBA");
    EXPECT_EQ(mayusculas("Peña_ñandú 1"), "PEÑA_ÑANDÚ 1");
    // ÷ (C3 B7) lies inside the Latin-1 lower-case range but has no capital, so it is left as it
    // is.
    EXPECT_EQ(mayusculas("a÷b"), "A÷B");
}

}  // namespace
}  // namespace sorvex::engine::app
