// ConfigSorvex itself, offscreen on a copy of the demo company, started as a user starts it: SIGTERM
// and SIGINT close its window as "Salir" does, with exit code 0. A small library loaded into the
// program leaves an edit pending in a page once the window has loaded, and marks when the window's
// close has run to its end; a program killed outright leaves no such mark.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "configurator/main/main_test_support.h"
#include "fixtures/ordaxis/make_demo.h"
#include "shared/conexion_ini.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_database.h"

namespace sorvex::configurator::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The demo company, made once for the suite; each test works on a copy of it.
class SenalesConfigurador : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        carpeta_ = new testkit::TempDatabase();
        ASSERT_TRUE(fixture::makeDemo(demo()));
    }
    static void TearDownTestSuite() {
        delete carpeta_;
        carpeta_ = nullptr;
    }
    static fs::path demo() { return carpeta_->folder() / "DEMO.FDB"; }

    static inline testkit::TempDatabase* carpeta_ = nullptr;
};

std::string lee(const fs::path& archivo) {
    std::ifstream in(archivo, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Committed warehouse rows, as another attachment sees them.
int64_t filasDeAlmacenes(const testkit::TempDatabase& base) {
    auto c = base.connect();
    return test::consultaEntero(*c, "SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES");
}

TEST_P(SenalesConfigurador, LaSenalCierraLaVentanaComoSalirYDeshaceLaEdicionPendiente) {
    const int senal = GetParam();
    const testkit::TempDatabase base(testkit::TempDatabase::Options{.copyFrom = demo()});
    const fs::path programa = base.folder() / "programa", marcas = base.folder() / "marcas";
    fs::create_directories(programa);
    fs::create_directories(marcas);
    fs::copy_file(fs::path(SORVEX_BINARY_DIR) / "bin" / "configsorvex", programa / "configsorvex");
    fs::copy(fs::path(SORVEX_BINARY_DIR) / "bin" / "schema", programa / "schema", fs::copy_options::recursive);
    GuardaConexion(programa / "Conexion.ini", test::conexionA(base.path()));

    const pid_t pid = testkit::lanzaPrograma(
        (programa / "configsorvex").string(),
        {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (programa / "config").string(),
         std::string("LD_PRELOAD=") + SORVEX_GANCHO_SENALES, "SORVEX_MARCAS_PRUEBA=" + marcas.string()},
        (programa / "salida.txt").string());
    struct Hijo {
        pid_t pid;
        bool termino = false;
        ~Hijo() {
            if (!termino) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } hijo{pid};

    // The window loaded, with the edit pending in Mercado Libre's page. Limits are generous: only a
    // program that never gets there fails them.
    int estado = 0;
    const auto fin = std::chrono::steady_clock::now() + 180s;
    while (!fs::exists(marcas / "editado") && !fs::exists(marcas / "fallo") && std::chrono::steady_clock::now() < fin) {
        ASSERT_NE(::waitpid(pid, &estado, WNOHANG), pid) << "el programa terminó al arrancar: "
                                                          << lee(programa / "salida.txt");
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(fs::exists(marcas / "fallo")) << lee(marcas / "fallo");
    ASSERT_TRUE(fs::exists(marcas / "editado")) << lee(programa / "salida.txt");
    const int64_t guardadas = filasDeAlmacenes(base);

    ::kill(pid, senal);
    hijo.termino = testkit::esperaHijo(pid, 120s, estado);
    ASSERT_TRUE(hijo.termino) << "la señal no terminó el programa";
    // The pending row is gone for any other attachment: rolled back, or dead with a killed program.
    EXPECT_EQ(filasDeAlmacenes(base), guardadas);
    if (senal == SIGKILL) {
        // What tells a close that ran from a program that merely vanished.
        ASSERT_TRUE(WIFSIGNALED(estado));
        EXPECT_FALSE(fs::exists(marcas / "cerrada"));
        return;
    }
    ASSERT_TRUE(WIFEXITED(estado)) << "terminó por la señal " << WTERMSIG(estado);
    EXPECT_EQ(WEXITSTATUS(estado), 0) << "128 + señal: el plazo de salida venció sin que el cierre acabara. "
                                      << lee(programa / "salida.txt");
    EXPECT_TRUE(fs::exists(marcas / "cerrada")) << "el cierre de la ventana no llegó a su fin";
}

INSTANTIATE_TEST_SUITE_P(Senales, SenalesConfigurador, ::testing::Values(SIGTERM, SIGINT, SIGKILL),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGKILL";
                         });

}  // namespace
}  // namespace sorvex::configurator::app
