// The login dialog's creation: ConfigKX.ini and the profile list from the registry stand-in.
#include "engine/app/login_settings.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "engine/app/small_dialogs.h"
#include "platform/ini/ini_file.h"
#include "tests/support/fake_ui.h"

namespace sorvex::engine::app {
namespace {

namespace fs = std::filesystem;

// Each test gets its own root folder, named after the process id and the test name, so concurrent
// runs and tests never share files. Anything left from an earlier run is removed before the
// program folder is created.
class LoginTest : public ::testing::Test {
protected:
    LoginTest() {
        raiz_ = fs::temp_directory_path() / ("sorvex-login-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(raiz_);
        fs::create_directories(carpeta());
    }
    ~LoginTest() override { fs::remove_all(raiz_); }
    fs::path carpeta() const { return raiz_ / "programa"; }
    // Returns a fresh Registry on the same folder at every call, so values written through one are
    // read by the next. Every test relies on this.
    registry::Registry registro() const { return registry::Registry(raiz_ / "registro"); }
    // One value is written under each profile so that its key exists; the value itself is not
    // checked by the login tests.
    void perfiles(std::initializer_list<const char*> nombres) {
        auto r = registro();
        for (const char* n : nombres)
            r.writeString(std::string(kClaveConexiones) + "\\" + n, "Directorio de datos", "C:\\Ordaxis datos\\");
    }

    fs::path raiz_;
};

// Without ConfigKX.ini the file is created with USUARIO SYSDBA and CONEXION 0, and with no
// profiles the selection is -1.
TEST_F(LoginTest, PrimerArranqueCreaConfigKXConLosValoresPorOmision) {
    const EstadoLogin e = creaLogin(carpeta(), registro());
    const fs::path archivo = carpeta() / "ConfigKX.ini";
    ASSERT_TRUE(fs::exists(archivo));
    EXPECT_EQ(ini::readString(archivo, "CONEXION", "USUARIO"), "SYSDBA");
    EXPECT_EQ(ini::readString(archivo, "CONEXION", "CONEXION"), "0");
    EXPECT_EQ(e.usuario, "SYSDBA");
    EXPECT_TRUE(e.perfiles.empty());  // no registry key: silent, empty list
    EXPECT_EQ(e.seleccion, -1);
}

// conexion is the raw text written to CONEXION; seleccion is the expected profile index.
struct CasoConfigKX {
    const char* conexion;
    int seleccion;
};

TEST_F(LoginTest, ConfigKXExistenteSeLeeYElegeElPerfil) {
    perfiles({"Central", "Local", "Sucursal"});
    // An index within the three profiles is used as it is. Anything else falls back to 0: 5, 3
    // (one past the last index, 2), -1 and non-numeric text.
    const CasoConfigKX casos[] = {{"2", 2}, {"1", 1}, {"5", 0}, {"3", 0}, {"-1", 0}, {"x", 0}};
    for (const auto& c : casos) {
        // Both keys are rewritten in every round because the cases share one file.
        ini::writeString(carpeta() / "ConfigKX.ini", "CONEXION", "USUARIO", "ventas");
        ini::writeString(carpeta() / "ConfigKX.ini", "CONEXION", "CONEXION", c.conexion);
        const EstadoLogin e = creaLogin(carpeta(), registro());
        EXPECT_EQ(e.perfiles, (std::vector<std::string>{"Central", "Local", "Sucursal"}));
        EXPECT_EQ(e.seleccion, c.seleccion) << c.conexion;
        EXPECT_EQ(e.usuario, "ventas");
        // Reading does not write.
        EXPECT_EQ(ini::readString(carpeta() / "ConfigKX.ini", "CONEXION", "CONEXION"), c.conexion);
    }
}

// The file exists but lacks the CONEXION section: the user falls back to SYSDBA and the missing
// index to 0, the one profile.
TEST_F(LoginTest, SinClaveUsuarioSeUsaSYSDBA) {
    ini::writeString(carpeta() / "ConfigKX.ini", "OTRA", "X", "1");
    perfiles({"Local"});
    const EstadoLogin e = creaLogin(carpeta(), registro());
    EXPECT_EQ(e.usuario, "SYSDBA");
    EXPECT_EQ(e.seleccion, 0);
}

// creaLogin must not fail on a folder it cannot write to. Permissions are restored before the
// checks so the destructor can still remove the folder.
TEST_F(LoginTest, CarpetaSinPermisoDeEscrituraNoReportaNada) {
    fs::permissions(carpeta(), fs::perms::owner_read | fs::perms::owner_exec);
    const EstadoLogin e = creaLogin(carpeta(), registro());
    fs::permissions(carpeta(), fs::perms::owner_all);
    EXPECT_EQ(e.usuario, "SYSDBA");
    // Root ignores permission bits and could create the file, so the check is skipped there.
    if (::geteuid() != 0) {
        EXPECT_FALSE(fs::exists(carpeta() / "ConfigKX.ini"));
    }
}

// Widgets need a QApplication; argc is a local because QApplication keeps a reference to it.
// CONEXION "1" selects the second profile, "Remota", and creating the dialog does not show it.
TEST_F(LoginTest, ElDialogoDeAccesoMuestraLoLeidoAlCrearse) {
    int argc = 1;
    char nombre[] = "prueba";
    char* argv[] = {nombre, nullptr};
    QApplication app(argc, argv);
    perfiles({"Local", "Remota"});
    ini::writeString(carpeta() / "ConfigKX.ini", "CONEXION", "USUARIO", "CAJERO");
    ini::writeString(carpeta() / "ConfigKX.ini", "CONEXION", "CONEXION", "1");
    testkit::FakeUi ui;
    const registry::Registry r = registro();
    TfmConfigConexion dialogo(carpeta(), r, ui);
    EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("Bienvenido"));
    EXPECT_EQ(dialogo.perfiles()->count(), 2);
    EXPECT_EQ(dialogo.perfiles()->currentText(), QStringLiteral("Remota"));
    EXPECT_EQ(dialogo.usuario()->text(), QStringLiteral("CAJERO"));
    EXPECT_FALSE(dialogo.isVisible());
}

}  // namespace
}  // namespace sorvex::engine::app

namespace sorvex::engine::app {
namespace {

// Same fixture; only the profile functions are exercised.
class PerfilTest : public LoginTest {};

// A remote profile is stored with "Tipo de acceso" "0". It is then read back by the lower-case
// name "matriz", so the lookup ignores case.
TEST_F(PerfilTest, UnPerfilSeGuardaComoTextoYSeLeeIgual) {
    auto r = registro();
    const PerfilConexion remoto{.nombre = "Matriz", .local = false, .protocolo = 2,
                                .directorio = "/srv/ordaxis/", .servidor = "servidor1"};
    grabaPerfil(r, remoto);
    const std::string clave = std::string(kClaveConexiones) + "\\Matriz";
    EXPECT_EQ(r.readString(clave, "Tipo de acceso"), std::optional<std::string>("0"));
    EXPECT_EQ(r.readString(clave, "Protocolo"), std::optional<std::string>("2"));
    EXPECT_EQ(r.readString(clave, "Directorio de datos"), std::optional<std::string>("/srv/ordaxis/"));
    EXPECT_EQ(r.readString(clave, "Nombre del servidor"), std::optional<std::string>("servidor1"));
    const PerfilConexion leido = leePerfil(r, "matriz");
    EXPECT_FALSE(leido.local);
    EXPECT_EQ(leido.protocolo, 2);
    EXPECT_EQ(leido.directorio, "/srv/ordaxis/");
    EXPECT_EQ(leido.prefijo(), "servidor1:");

    // perfilNuevo is the local profile "Local" with protocol 0 and the default data folder; a
    // local profile has an empty prefix.
    grabaPerfil(r, perfilNuevo());
    const PerfilConexion local = leePerfil(r, "Local");
    EXPECT_TRUE(local.local);
    EXPECT_EQ(local.protocolo, 0);
    EXPECT_EQ(local.directorio, "C:\\Ordaxis datos\\");
    EXPECT_EQ(local.prefijo(), "");
    // Profiles were written as Matriz then Local, yet the list is expected as Local, Matriz.
    EXPECT_EQ(ObtenerConexiones(r), (std::vector<std::string>{"Local", "Matriz"}));

    // Deleting by "MATRIZ" removes the key saved as "Matriz".
    eliminaPerfil(r, "MATRIZ");
    EXPECT_EQ(ObtenerConexiones(r), std::vector<std::string>{"Local"});
    EXPECT_FALSE(r.keyExists(clave));
}

// Differently cased value names are still read. Protocol 7 is expected to fall back to 0, and a
// missing server to an empty string.
TEST_F(PerfilTest, ValoresEscritosAManoOFaltantesTomanSuValorPorOmision) {
    auto r = registro();
    // Readers and writers of other programs spell the names in other cases.
    r.writeString("Software\\Ordaxis\\Conexiones\\Viejo", "Tipo de Acceso", "0");
    r.writeString("Software\\Ordaxis\\Conexiones\\Viejo", "Directorio de Datos", "D:\\Datos\\");
    r.writeString("Software\\Ordaxis\\Conexiones\\Viejo", "Protocolo", "7");
    const PerfilConexion p = leePerfil(r, "Viejo");
    EXPECT_FALSE(p.local);
    EXPECT_EQ(p.directorio, "D:\\Datos\\");
    EXPECT_EQ(p.protocolo, 0);
    EXPECT_EQ(p.servidor, "");
    EXPECT_EQ(p.prefijo(), ":");  // remote without a server: the path says so, the server says no
    // A profile that does not exist reads as local with an empty data folder.
    const PerfilConexion vacio = leePerfil(r, "Inexistente");
    EXPECT_TRUE(vacio.local);
    EXPECT_EQ(vacio.directorio, "");
}

// Empty and blank names are refused, as is a backslash, which would make a nested key. Both saving
// and deleting throw, and the existing Local profile stays.
TEST_F(PerfilTest, UnNombreQueNoEsUnaClaveNoSeEscribeNiSeBorra) {
    auto r = registro();
    grabaPerfil(r, perfilNuevo());
    for (const char* nombre : {"", "   ", "Otra\\Local"}) {
        EXPECT_FALSE(nombrePerfilValido(nombre)) << nombre;
        PerfilConexion p = perfilNuevo();
        p.nombre = nombre;
        EXPECT_THROW(grabaPerfil(r, p), std::runtime_error) << nombre;
        EXPECT_THROW(eliminaPerfil(r, nombre), std::runtime_error) << nombre;
    }
    EXPECT_EQ(ObtenerConexiones(r), std::vector<std::string>{"Local"});
}

}  // namespace
}  // namespace sorvex::engine::app
