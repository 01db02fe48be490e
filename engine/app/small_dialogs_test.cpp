// The printer chooser and the module-preferences dialog.
#include "engine/app/small_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <QApplication>
#include <QTest>

#include "engine/app/preferencias.h"
#include "platform/ini/ini_file.h"
#include "tests/support/fake_ui.h"

namespace sorvex::engine::app {
namespace {

namespace fs = std::filesystem;

class DialogosTest : public ::testing::Test {
protected:
    DialogosTest() : app_(argc_, argv_) {
        raiz_ = fs::temp_directory_path() / ("sorvex-dialogos-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(raiz_);
        fs::create_directories(carpeta());
        registro_.emplace(raiz_ / "registro");
    }
    ~DialogosTest() override { fs::remove_all(raiz_); }
    fs::path carpeta() const { return raiz_ / "programa"; }
    fs::path conexion() const { return carpeta() / "Conexion.ini"; }

    int argc_ = 1;
    char nombre_[8] = "sorvex";
    char* argv_[2] = {nombre_, nullptr};
    QApplication app_;
    fs::path raiz_;
    std::optional<registry::Registry> registro_;
    testkit::FakeUi ui_;
};

TEST_F(DialogosTest, PreferenciasLeenConexionIniCuandoExisteYSiNoElRegistro) {
    registro_->writeString(kClaveModulo, "TIMER", "10");
    {
        TfmPreferMod dialogo(carpeta(), *registro_, ui_);
        dialogo.show();
        EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("Preferencias del módulo"));
        EXPECT_EQ(dialogo.segundos()->text(), QStringLiteral("10"));
    }
    ini::writeString(conexion(), "CONEXION", "TIMER", "45");
    TfmPreferMod dialogo(carpeta(), *registro_, ui_);
    dialogo.show();
    EXPECT_EQ(dialogo.segundos()->text(), QStringLiteral("45"));
}

TEST_F(DialogosTest, GuardarEscribeEnAmbosLugaresYConservaLasDemasClaves) {
    ini::writeString(conexion(), "CONEXION", "PASSWD", "secreta");
    TfmPreferMod dialogo(carpeta(), *registro_, ui_);
    dialogo.show();
    dialogo.segundos()->clear();
    QTest::keyClicks(dialogo.segundos(), "a1b2");  // only digits are taken
    EXPECT_EQ(dialogo.segundos()->text(), QStringLiteral("12"));
    dialogo.guardar();
    EXPECT_FALSE(dialogo.isVisible());
    EXPECT_EQ(ini::readString(conexion(), "CONEXION", "TIMER"), "12");
    EXPECT_EQ(ini::readString(conexion(), "CONEXION", "PASSWD"), "secreta");
    EXPECT_EQ(fs::status(conexion()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(registro_->readString(kClaveModulo, "TIMER"), std::optional<std::string>("12"));
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(DialogosTest, ImpresorasSinUnaValidaPideElegirYNoGuarda) {
    TfmImpresoras dialogo(*registro_, ui_);
    dialogo.show();
    EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("Lista de Impresoras"));
    EXPECT_EQ(dialogo.impresoras()->currentIndex(), -1);
    EXPECT_EQ(dialogo.impresoras()->placeholderText(), QStringLiteral("Seleccione una impresora"));
    dialogo.aceptar();
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Seleccione una impresora válida."});
    EXPECT_TRUE(dialogo.isVisible());
    EXPECT_FALSE(impresoraGuardada(*registro_).has_value());
}

}  // namespace
}  // namespace sorvex::engine::app
