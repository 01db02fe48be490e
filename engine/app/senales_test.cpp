// SIGINT and SIGTERM: the program itself, started offscreen on a company database, ends cleanly on
// either.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "engine/app/programa_test_support.h"
#include "tests/support/schema_db.h"

namespace sorvex::engine::app {
namespace {

using namespace std::chrono_literals;

// Runs `sql` on a fresh attachment and returns the first column of its first row as an integer, as
// for a COUNT(*).
int64_t filas(const db::ConnectionSpec& params, const char* sql) {
    auto c = db::Connection::attach(params);
    db::Transaction tr(*c);
    tr.start();
    db::Query q(tr, sql);
    q.execute();
    q.next();
    return q.field(0).asInt();
}

// Parameterised by the signal number that is sent to the running program.
class ProgramaTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramaTest, TerminaLimpioConLaSenal) {
    testkit::SchemaDatabase base;
    prueba::ProgramaSorvex programa(base.folder() / "programa");
    programa.conexion(base.path());
    {
        auto c = base.connect();
        db::Transaction tr(*c);
        tr.start();
        // Seeds one row, so that an empty table later shows start-up reached that point and not
        // that the table was always empty.
        tr.executeImmediate("INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA) VALUES (-1, 'X', 1)");
        tr.commit();
    }
    programa.arranca();

    // Start-up empties the catalogue snapshots once it is connected and past the version checks.
    const auto fin = std::chrono::steady_clock::now() + 30s;
    bool arranco = false;
    int estado = 0;
    // Polls every 100 ms for up to 30 s. If the program ends early, the test fails at once and
    // shows the program's standard error.
    while (!arranco && std::chrono::steady_clock::now() < fin) {
        arranco = filas(base.params(), "SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP") == 0;
        if (!arranco) {
            ASSERT_FALSE(programa.terminado(estado)) << "el programa terminó al arrancar: " << programa.errores();
            std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_TRUE(arranco);

    ::kill(programa.pid(), GetParam());
    // The signal must lead to a normal exit with status 0 within 10 s, not to death by the signal.
    ASSERT_TRUE(programa.espera(10s, estado)) << "la señal no terminó el programa";
    EXPECT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
}

// Runs the test once per signal and names each instance after its signal.
INSTANTIATE_TEST_SUITE_P(Senales, ProgramaTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
}  // namespace sorvex::engine::app
