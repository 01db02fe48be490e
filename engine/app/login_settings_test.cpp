// The login dialog's creation: ConfigKX.ini and the profile list from the registry stand-in.
#include "engine/app/login_settings.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "engine/app/small_dialogs.h"
#include "platform/ini/ini_file.h"
#include "tests/support/temp_database.h"

namespace sorvex::engine::app {
namespace {

namespace fs = std::filesystem;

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
    registry::Registry registro() const { return registry::Registry(raiz_ / "registro"); }
    void perfiles(std::initializer_list<const char*> nombres) {
        auto r = registro();
        for (const char* n : nombres)
            r.writeString(std::string(kClaveConexiones) + "\\" + n, "Directorio de datos", "C:\\Ordaxis datos\\");
    }

    fs::path raiz_;
};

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

struct CasoConfigKX {
    const char* conexion;
    int seleccion;
};

TEST_F(LoginTest, ConfigKXExistenteSeLeeYElegeElPerfil) {
    perfiles({"Central", "Local", "Sucursal"});
    const CasoConfigKX casos[] = {{"2", 2}, {"1", 1}, {"5", 0}, {"3", 0}, {"-1", 0}, {"x", 0}};
    for (const auto& c : casos) {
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

TEST_F(LoginTest, SinClaveUsuarioSeUsaSYSDBA) {
    ini::writeString(carpeta() / "ConfigKX.ini", "OTRA", "X", "1");
    perfiles({"Local"});
    const EstadoLogin e = creaLogin(carpeta(), registro());
    EXPECT_EQ(e.usuario, "SYSDBA");
    EXPECT_EQ(e.seleccion, 0);
}

TEST_F(LoginTest, CarpetaSinPermisoDeEscrituraNoReportaNada) {
    fs::permissions(carpeta(), fs::perms::owner_read | fs::perms::owner_exec);
    const EstadoLogin e = creaLogin(carpeta(), registro());
    fs::permissions(carpeta(), fs::perms::owner_all);
    EXPECT_EQ(e.usuario, "SYSDBA");
    if (::geteuid() != 0) {
        EXPECT_FALSE(fs::exists(carpeta() / "ConfigKX.ini"));
    }
}

TEST_F(LoginTest, ElDialogoDeAccesoMuestraLoLeidoAlCrearse) {
    int argc = 1;
    char nombre[] = "prueba";
    char* argv[] = {nombre, nullptr};
    QApplication app(argc, argv);
    perfiles({"Local", "Remota"});
    ini::writeString(carpeta() / "ConfigKX.ini", "CONEXION", "USUARIO", "CAJERO");
    ini::writeString(carpeta() / "ConfigKX.ini", "CONEXION", "CONEXION", "1");
    TfmConfigConexion dialogo(carpeta(), registro());
    EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("Bienvenido"));
    EXPECT_EQ(dialogo.perfiles()->count(), 2);
    EXPECT_EQ(dialogo.perfiles()->currentText(), QStringLiteral("Remota"));
    EXPECT_EQ(dialogo.usuario()->text(), QStringLiteral("CAJERO"));
    EXPECT_FALSE(dialogo.isVisible());
}

}  // namespace
}  // namespace sorvex::engine::app
