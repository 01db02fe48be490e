// ConfigSorvex itself, offscreen on a copy of the demo company: SIGTERM and SIGINT end it through the
// window's close, with exit code 0, and leave no transaction of it open.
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

// Transactions of other attachments than the asking one (the program keeps its pages' transactions
// open while its window runs).
int64_t transaccionesAjenas(const testkit::TempDatabase& base) {
    auto c = base.connect();
    return test::consultaEntero(*c, "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
}

std::string lee(const fs::path& archivo) {
    std::ifstream in(archivo, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_P(SenalesConfigurador, LaSenalCierraLaVentanaYNoDejaTransaccionesAbiertas) {
    const testkit::TempDatabase base(testkit::TempDatabase::Options{.copyFrom = demo()});
    const fs::path programa = base.folder() / "programa";
    fs::create_directories(programa);
    fs::copy_file(fs::path(SORVEX_BINARY_DIR) / "bin" / "configsorvex", programa / "configsorvex");
    fs::copy(fs::path(SORVEX_BINARY_DIR) / "bin" / "schema", programa / "schema", fs::copy_options::recursive);
    GuardaConexion(programa / "Conexion.ini", test::conexionA(base.path()));

    const pid_t pid = testkit::lanzaPrograma((programa / "configsorvex").string(),
                                             {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (programa / "config").string()},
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

    // Running its window: connected, with its pages' transactions open.
    int estado = 0;
    const auto fin = std::chrono::steady_clock::now() + 60s;
    bool abierto = false;
    while (!abierto && std::chrono::steady_clock::now() < fin) {
        abierto = transaccionesAjenas(base) > 0;
        if (!abierto) {
            ASSERT_NE(::waitpid(pid, &estado, WNOHANG), pid) << "el programa terminó al arrancar: "
                                                              << lee(programa / "salida.txt");
            std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_TRUE(abierto) << lee(programa / "salida.txt");

    ::kill(pid, GetParam());
    hijo.termino = testkit::esperaHijo(pid, 10s, estado);
    ASSERT_TRUE(hijo.termino) << "la señal no terminó el programa";
    ASSERT_TRUE(WIFEXITED(estado)) << "terminó por la señal " << WTERMSIG(estado);
    EXPECT_EQ(WEXITSTATUS(estado), 0) << lee(programa / "salida.txt");
    EXPECT_EQ(transaccionesAjenas(base), 0);
}

INSTANTIATE_TEST_SUITE_P(Senales, SenalesConfigurador, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
}  // namespace sorvex::configurator::app
