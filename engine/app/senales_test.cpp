// SIGINT and SIGTERM: the handler's action runs on the window thread, and the program itself, started
// offscreen on a company database, ends cleanly on either.
#include "engine/app/senales.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QApplication>
#include <QTest>

#include "shared/conexion_ini.h"
#include "tests/support/schema_db.h"

extern char** environ;

namespace sorvex::engine::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SalidaPorSenal, LaSenalLlegaAlHiloDeLaVentana) {
    int argc = 1;
    char nombre[] = "prueba";
    char* argv[] = {nombre, nullptr};
    QApplication app(argc, argv);
    std::vector<int> recibidas;
    struct sigaction antes {};
    ::sigaction(SIGTERM, nullptr, &antes);
    {
        SalidaPorSenal senales([&](int s) { recibidas.push_back(s); });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        EXPECT_TRUE(QTest::qWaitFor([&] { return recibidas.size() == 2; }, 2000));
    }
    EXPECT_EQ(recibidas, (std::vector<int>{SIGTERM, SIGINT}));
    // The previous handlers are back.
    struct sigaction actual {};
    ::sigaction(SIGTERM, nullptr, &actual);
    EXPECT_EQ(actual.sa_handler, antes.sa_handler);
}

int64_t filas(const db::ConnectionSpec& params, const char* sql) {
    auto c = db::Connection::attach(params);
    db::Transaction tr(*c);
    tr.start();
    db::Query q(tr, sql);
    q.execute();
    q.next();
    return q.field(0).asInt();
}

// Waits up to `limite` for the child; true with its status when it ended.
bool espera(pid_t pid, std::chrono::milliseconds limite, int& estado) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fin) {
        if (::waitpid(pid, &estado, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class ProgramaTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramaTest, TerminaLimpioConLaSenal) {
    testkit::SchemaDatabase base;
    const fs::path carpeta = base.folder() / "programa";
    fs::create_directories(carpeta);
    // The program reads Conexion.ini beside itself: a copy of it in a folder of its own.
    fs::copy_file(fs::path(SORVEX_BINARY_DIR) / "bin" / "sorvex", carpeta / "sorvex");
    ConexionValues v;
    v.usuario = "SYSDBA";
    v.datos = base.path().parent_path().string() + "/";
    v.empresa = base.path().filename().string();
    v.lr = "L";
    v.tipoConexion = "TCP";
    GuardaConexion(carpeta / "Conexion.ini", v);
    {
        auto c = base.connect();
        db::Transaction tr(*c);
        tr.start();
        tr.executeImmediate("INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA) VALUES (-1, 'X', 1)");
        tr.commit();
    }

    const std::string programa = (carpeta / "sorvex").string();
    const std::string salida = (carpeta / "salida.txt").string();
    std::vector<std::string> entorno;
    for (char** e = environ; *e; ++e) {
        const std::string_view var(*e);
        if (!var.starts_with("QT_QPA_PLATFORM=") && !var.starts_with("XDG_CONFIG_HOME=")) entorno.emplace_back(var);
    }
    entorno.push_back("QT_QPA_PLATFORM=offscreen");
    entorno.push_back("XDG_CONFIG_HOME=" + (base.folder() / "config").string());
    std::vector<char*> envp;
    for (auto& e : entorno) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&acciones, 1, 2);
    char* argv[] = {const_cast<char*>(programa.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&acciones);

    // Start-up empties the catalogue snapshots once it is connected and past the version checks.
    const auto fin = std::chrono::steady_clock::now() + 30s;
    bool arranco = false;
    int estado = 0;
    while (!arranco && std::chrono::steady_clock::now() < fin) {
        arranco = filas(base.params(), "SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP") == 0;
        if (!arranco) {
            ASSERT_NE(::waitpid(pid, &estado, WNOHANG), pid) << "el programa terminó al arrancar";
            std::this_thread::sleep_for(100ms);
        }
    }
    if (!arranco) ::kill(pid, SIGKILL);
    ASSERT_TRUE(arranco);

    ::kill(pid, GetParam());
    const bool termino = espera(pid, 10s, estado);
    if (!termino) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &estado, 0);
    }
    ASSERT_TRUE(termino) << "la señal no terminó el programa";
    EXPECT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
}

INSTANTIATE_TEST_SUITE_P(Senales, ProgramaTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
}  // namespace sorvex::engine::app
