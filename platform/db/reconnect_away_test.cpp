// Attaching again on a thread of its own (startReconnect / finishReconnect), against a real embedded
// database: the same objects work on the new attachment, a failed attempt leaves the connection closed
// for the next, and an attempt given up on leaves no attachment behind when it completes later.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/db/db.h"
#include "tests/support/mute_server.h"
#include "tests/support/temp_database.h"

namespace sorvex::db {
namespace {

using namespace std::chrono_literals;

class ReconexionAparteTest : public ::testing::Test {
protected:
    // The attachments other than the reader's own.
    int64_t otras() {
        auto lector = db.connect();
        Transaction t(*lector);
        t.start();
        Query q(t, "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                   "AND MON$SYSTEM_FLAG = 0");
        q.execute();
        q.next();
        return q.field(0).asInt();
    }
    // Waits (bounded) for attempt threads to leave the client.
    static void esperaHilos() { ASSERT_TRUE(testkit::esperaIntentosFuera()); }

    testkit::TempDatabase db;
};

TEST_F(ReconexionAparteTest, UnIntentoFallidoDejaLaConexionCerradaYElSiguienteLaAbre) {
    auto conn = db.connect();
    Transaction t(*conn);
    conn->disconnect();

    const std::filesystem::path aparte = db.path().string() + ".aparte";
    std::filesystem::rename(db.path(), aparte);
    conn->startReconnect(10s);
    EXPECT_TRUE(conn->reconnecting());
    EXPECT_THROW(while (!conn->finishReconnect(100ms)) {}, Error);
    EXPECT_FALSE(conn->reconnecting());
    EXPECT_FALSE(conn->connected());
    std::filesystem::rename(aparte, db.path());

    conn->startReconnect(10s);
    bool listo = false;
    while (!listo) listo = conn->finishReconnect(100ms);
    EXPECT_TRUE(conn->connected());
    t.start();
    Query q(t, "SELECT 1 FROM RDB$DATABASE");
    q.execute();
    EXPECT_TRUE(q.next());
    t.commit();
    esperaHilos();
}

// Given up at once (a limit already over): the attachment its thread makes afterwards is detached there,
// never handed to the connection, and the connection may try again.
TEST_F(ReconexionAparteTest, UnIntentoAbandonadoNoDejaUnaConexionAbierta) {
    auto conn = db.connect();
    conn->disconnect();
    bool abandonado = false;
    for (int i = 0; i < 5 && !abandonado; ++i) {
        conn->startReconnect(0s);
        try {
            if (conn->finishReconnect(0ms)) conn->disconnect();  // the thread won the race: try again
        } catch (const Error&) {
            abandonado = true;
        }
    }
    ASSERT_TRUE(abandonado);
    EXPECT_FALSE(conn->connected());
    esperaHilos();
    EXPECT_EQ(otras(), 0);

    conn->startReconnect(10s);
    bool listo = false;
    while (!listo) listo = conn->finishReconnect(100ms);
    EXPECT_EQ(otras(), 1);
}

// A first attach, as a program's start-up or "Guardar y Conectar" makes it, to a server address whose
// end does nothing: it is given up within its bound whatever the network does with it, and the caller's
// `mientras` keeps being called meanwhile (a window turns its events there).
TEST_F(ReconexionAparteTest, UnPrimerAttachASinRespuestaSeRindeEnSuPlazo) {
    testkit::conCadaPuertoSinRespuesta([&](int puerto) {
        ConnectionSpec params = db.params();
        params.database = "127.0.0.1/" + std::to_string(puerto) + ":" + db.path().string();
        int llamadas = 0;
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_THROW(Connection::attach(params, [&] { ++llamadas; }), Error);
        const auto tardo = std::chrono::steady_clock::now() - inicio;
        EXPECT_GE(tardo, kPlazoConexion - 1s);
        EXPECT_LE(tardo, kPlazoConexion + 5s);
        // About every 50 ms: a window that pumps there never stands still for long.
        EXPECT_GE(llamadas, 100);
    });
    // The ports are closed now: an attempt the system still retries is refused at its next retry.
    esperaHilos();
}

}  // namespace
}  // namespace sorvex::db
