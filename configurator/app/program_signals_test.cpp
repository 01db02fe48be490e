// ConfigSorvex itself, on a copy of the demo company, started as a user starts it: SIGTERM and SIGINT
// close its window as "Salir" does, with exit code 0, every time; and its title bar, on a real X
// display, reads the caption alone. A small library loaded into the program leaves an edit pending in a
// page once the window has loaded, and marks when the window's close has run to its end; a program
// killed outright leaves no such mark.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "configurator/main/main_test_support.h"
#include "fixtures/ordaxis/make_demo.h"
#include "shared/conexion_ini.h"
#include "tests/support/child_process.h"
#include "tests/support/mute_server.h"
#include "tests/support/temp_database.h"

namespace sorvex::configurator::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// What LD_PRELOAD must hold for the hook: under AddressSanitizer (this test program built with it, as the
// program is) its runtime has to come first in the program's library list, so it is preloaded too.
std::string precarga() {
    std::ifstream mapas("/proc/self/maps");
    std::string linea;
    while (std::getline(mapas, linea))
        if (const auto i = linea.find('/'); i != std::string::npos && linea.find("/libasan.so") != std::string::npos)
            return linea.substr(i) + " " + SORVEX_GANCHO_SENALES;
    return SORVEX_GANCHO_SENALES;
}

// One start of the program: a copy of it beside its own copy of the demo company, the hook loaded.
// A program still running when this goes is killed.
struct Arranque {
    testkit::TempDatabase base;
    fs::path programa = base.folder() / "programa", marcas = base.folder() / "marcas";
    pid_t pid = -1;
    bool termino = false;
    int estado = 0;

    explicit Arranque(const fs::path& demo) : base(testkit::TempDatabase::Options{.copyFrom = demo}) {}
    ~Arranque() {
        if (pid > 0 && !termino) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::string salida() const { return lee(programa / "salida.txt"); }
};

// The demo company, made once for each suite; each start works on a copy of it.
class ProgramaConstruido : public ::testing::Test {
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

    // Starts the program with `entorno` (platform variables) and returns once its window has loaded
    // with the edit pending. Limits are generous: only a program that never gets there fails them.
    static void arranca(Arranque& a, const std::vector<std::string>& entorno) {
        fs::create_directories(a.programa);
        fs::create_directories(a.marcas);
        fs::copy_file(fs::path(SORVEX_BINARY_DIR) / "bin" / "configsorvex", a.programa / "configsorvex");
        fs::copy(fs::path(SORVEX_BINARY_DIR) / "bin" / "schema", a.programa / "schema", fs::copy_options::recursive);
        GuardaConexion(a.programa / "Conexion.ini", test::conexionA(a.base.path()));
        std::vector<std::string> variables = {"XDG_CONFIG_HOME=" + (a.programa / "config").string(),
                                              "LD_PRELOAD=" + precarga(),
                                              "SORVEX_MARCAS_PRUEBA=" + a.marcas.string()};
        variables.insert(variables.end(), entorno.begin(), entorno.end());
        a.pid = testkit::lanzaPrograma((a.programa / "configsorvex").string(), variables,
                                       (a.programa / "salida.txt").string());
        const auto fin = std::chrono::steady_clock::now() + 180s;
        while (!fs::exists(a.marcas / "editado") && !fs::exists(a.marcas / "fallo") &&
               std::chrono::steady_clock::now() < fin) {
            ASSERT_NE(::waitpid(a.pid, &a.estado, WNOHANG), a.pid) << "el programa terminó al arrancar: " << a.salida();
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(fs::exists(a.marcas / "fallo")) << lee(a.marcas / "fallo");
        ASSERT_TRUE(fs::exists(a.marcas / "editado")) << a.salida();
    }

    static inline testkit::TempDatabase* carpeta_ = nullptr;
};

class SenalesConfigurador : public ProgramaConstruido, public ::testing::WithParamInterface<int> {};

// Each signal several times, each close bounded well inside the program's own exit deadline: a close
// that only ends when that deadline runs out (the program then exits with 128 + the signal) fails.
TEST_P(SenalesConfigurador, LaSenalCierraLaVentanaComoSalirYDeshaceLaEdicionPendiente) {
    const int senal = GetParam();
    const int veces = senal == SIGKILL ? 1 : 5;
    for (int vez = 1; vez <= veces; ++vez) {
        SCOPED_TRACE("vez " + std::to_string(vez));
        Arranque a(demo());
        arranca(a, {"QT_QPA_PLATFORM=offscreen"});
        if (HasFatalFailure()) return;
        const int64_t guardadas = filasDeAlmacenes(a.base);

        ::kill(a.pid, senal);
        a.termino = testkit::esperaHijo(a.pid, 5s, a.estado);
        ASSERT_TRUE(a.termino) << "la señal no terminó el programa en 5 s";
        // The pending row is gone for any other attachment: rolled back, or dead with a killed program.
        EXPECT_EQ(filasDeAlmacenes(a.base), guardadas);
        if (senal == SIGKILL) {
            // What tells a close that ran from a program that merely vanished.
            ASSERT_TRUE(WIFSIGNALED(a.estado));
            EXPECT_FALSE(fs::exists(a.marcas / "cerrada"));
            continue;
        }
        ASSERT_TRUE(WIFEXITED(a.estado)) << "terminó por la señal " << WTERMSIG(a.estado);
        EXPECT_EQ(WEXITSTATUS(a.estado), 0) << "128 + señal: el plazo de salida venció sin que el cierre acabara. "
                                            << a.salida();
        EXPECT_TRUE(fs::exists(a.marcas / "cerrada")) << "el cierre de la ventana no llegó a su fin";
    }
}

INSTANTIATE_TEST_SUITE_P(Senales, SenalesConfigurador, ::testing::Values(SIGTERM, SIGINT, SIGKILL),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGKILL";
                         });

// SIGTERM while the program attaches again after a loss and the database's address leads to a server
// that accepts and never answers (the program's client sends the attach there once the file is away):
// it ends at once with exit code 0, not at the program's exit deadline.
TEST_F(ProgramaConstruido, LaSenalDuranteUnIntentoDeReconexionTerminaConCero) {
    testkit::ServidorMudo servidor;
    Arranque a(demo());
    arranca(a, {"QT_QPA_PLATFORM=offscreen",
                "FIREBIRD=" + testkit::raizCliente(a.base.folder() / "cliente", servidor.puerto()).string()});
    if (HasFatalFailure()) return;
    {
        auto c = a.base.connect();
        test::ejecutaSql(*c, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                             "AND MON$SYSTEM_FLAG = 0");
    }
    fs::rename(a.base.path(), a.base.path().string() + ".aparte");
    // General's "Aceptar": the action meets the loss and, its box answered, attaches again.
    std::ofstream(a.marcas / "aceptar").flush();
    const auto fin = std::chrono::steady_clock::now() + 60s;
    while (servidor.visitas().empty() && std::chrono::steady_clock::now() < fin) {
        ASSERT_NE(::waitpid(a.pid, &a.estado, WNOHANG), a.pid) << "el programa terminó: " << a.salida();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(servidor.visitas().size(), 1u) << "ningún intento llegó al servidor: " << a.salida();

    ::kill(a.pid, SIGTERM);
    a.termino = testkit::esperaHijo(a.pid, 5s, a.estado);
    ASSERT_TRUE(a.termino) << "la señal no terminó el programa en 5 s";
    ASSERT_TRUE(WIFEXITED(a.estado)) << "terminó por la señal " << WTERMSIG(a.estado);
    EXPECT_EQ(WEXITSTATUS(a.estado), 0) << a.salida();
}

// The title bar as the window system has it: the program on a virtual X display, its top-level
// window's name read back from the X server (a platform window appends the application's display
// name to a title that does not already end with it).
TEST_F(ProgramaConstruido, LaBarraDeTituloDiceElTituloSolo) {
    Arranque a(demo());
    fs::create_directories(a.programa);
    // Xvfb picks a free display and writes its number on its standard output. Another Xvfb starting
    // at the same moment may take the same number first; this one then says so on its standard error
    // (kept apart: only the number is read) and tries the next number, or ends, and is started again.
    const fs::path guion = a.base.folder() / "xvfb.sh";
    std::ofstream(guion) << "#!/bin/sh\nexec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp\n";
    const fs::path errores = a.base.folder() / "xvfb-errores.txt";
    fs::permissions(guion, fs::perms::owner_all);
    struct Servidor {
        pid_t pid = -1;
        ~Servidor() {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } xvfb;
    std::string pantalla;
    for (int intento = 0; intento < 5 && pantalla.find('\n') == std::string::npos; ++intento) {
        const fs::path salida = a.base.folder() / ("display" + std::to_string(intento) + ".txt");
        xvfb.pid = testkit::lanzaPrograma(guion.string(), {}, salida.string(), errores.string());
        bool termino = false;
        for (int i = 0; i < 100 && !termino && pantalla.find('\n') == std::string::npos; ++i) {
            std::this_thread::sleep_for(100ms);
            pantalla = lee(salida);
            int estado = 0;
            termino = pantalla.find('\n') == std::string::npos && ::waitpid(xvfb.pid, &estado, WNOHANG) == xvfb.pid;
        }
        if (termino) xvfb.pid = -1;
    }
    ASSERT_NE(pantalla.find('\n'), std::string::npos)
        << "Xvfb no arrancó (scripts/install-deps lo instala): " << lee(errores);
    const std::string numero = pantalla.substr(0, pantalla.find('\n'));
    ASSERT_TRUE(!numero.empty() && numero.find_first_not_of("0123456789") == std::string::npos) << pantalla;
    const std::string display = ":" + numero;

    arranca(a, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
    if (HasFatalFailure()) return;
    const fs::path arbol = a.base.folder() / "ventanas.txt";
    ASSERT_EQ(std::system(("xwininfo -root -tree -display " + display + " > " + arbol.string() + " 2>&1").c_str()), 0)
        << lee(arbol);
    const std::string ventanas = lee(arbol);
    EXPECT_NE(ventanas.find("\"Configurador Sorvex V3.01.00\""), std::string::npos) << ventanas;

    ::kill(a.pid, SIGTERM);
    a.termino = testkit::esperaHijo(a.pid, 5s, a.estado);
    EXPECT_TRUE(a.termino);
}

}  // namespace
}  // namespace sorvex::configurator::app
