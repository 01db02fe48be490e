// The program itself through an outage where the database's address leads to a server that accepts
// the connection and never answers: every attempt to attach again ends within its limit, the attempts
// are kept apart, the program comes back once the database is there again, it says both in standard
// error, and SIGTERM during an attempt ends it cleanly.
//
// The program opens a local file; with the file away the database client goes on to the server of
// its loopback provider (RemoteServicePort of the client's configuration), which here is a listener
// of the test that never answers: the same connect as to "127.0.0.1/<port>:<path>", and the file put
// back is the database that is there again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "engine/app/programa_test_support.h"
#include "engine/core/engine.h"
#include "tests/support/mute_server.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"

namespace sorvex::engine::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

using testkit::ServidorMudo;
using testkit::raizCliente;

int64_t primerEntero(const db::ConnectionSpec& params, const char* sql) {
    auto c = db::Connection::attach(params);
    db::Transaction tr(*c);
    tr.start();
    const int64_t n = db::primerEntero(tr, sql);
    tr.commit();
    return n;
}

void ejecuta(const db::ConnectionSpec& params, const char* sql) {
    auto c = db::Connection::attach(params);
    db::Transaction tr(*c);
    tr.start();
    tr.executeImmediate(sql);
    tr.commit();
}

class ServidorMudoTest : public ::testing::Test {
protected:
    // Waits for `listo`, failing the test when the program ended meanwhile or `limite` ran out.
    template <typename F>
    bool espera(F listo, std::chrono::seconds limite, const char* que) {
        const auto fin = Reloj::now() + limite;
        int estado = 0;
        while (Reloj::now() < fin) {
            if (listo()) return true;
            if (programa_->terminado(estado)) {
                ADD_FAILURE() << "el programa terminó esperando " << que << ": " << programa_->errores();
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "no llegó: " << que << "\n" << programa_->errores();
        return false;
    }
    // The program's attachment ended and its database file away.
    void corta() {
        ejecuta(base_.params(),
                "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
        testkit::closeReader(base_.path().string());
        fs::rename(base_.path(), aparte());
    }
    fs::path aparte() const { return base_.path().string() + ".aparte"; }
    size_t lineas(std::string_view texto) const {
        const std::string e = programa_->errores();
        size_t n = 0;
        for (size_t i = e.find(texto); i != std::string::npos; i = e.find(texto, i + 1)) ++n;
        return n;
    }

    testkit::SchemaDatabase base_;
    ServidorMudo servidor_;
    std::optional<prueba::ProgramaSorvex> programa_;
};

TEST_F(ServidorMudoTest, CadaIntentoTerminaEnSuPlazoLosIntentosSeEspacianYLaSenalTerminaLimpio) {
    // Automatic mode: the consumer's tick every 2 s is what looks at the connection.
    ejecuta(base_.params(),
            "INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, VALOR) VALUES (GEN_ID(ID_CATALOGOS, 1), 'INICIO_ATM', 'S')");
    // One document run due: the first tick runs it, and its row is marked done ('P') once the start-up
    // is over (a cut during the start-up would be a failed start, which is another test's matter).
    ejecuta(base_.params(), "INSERT INTO ZELTAR_LOG (LOG_ID, FECHA_HORA, PROCESO, ESTATUS) "
                            "VALUES (-1, DATEADD(-1 DAY TO CURRENT_TIMESTAMP), 'DOC', 'N')");
    programa_.emplace(base_.folder() / "programa");
    programa_->conexion(base_.path());
    const fs::path raiz = raizCliente(base_.folder() / "cliente", servidor_.puerto());
    programa_->arranca({"FIREBIRD=" + raiz.string()});
    ASSERT_TRUE(espera([&] { return primerEntero(base_.params(), "SELECT COUNT(*) FROM ZELTAR_LOG WHERE ESTATUS = 'P'") > 0; },
                       60s, "el arranque"));

    corta();
    ASSERT_TRUE(espera([&] { return servidor_.visitas().size() >= 2 && servidor_.visitas()[1].cerrada; }, 90s,
                       "dos intentos"));
    EXPECT_EQ(lineas(textos::kConexionPerdida), 1u) << programa_->errores();
    const auto visitas = servidor_.visitas();
    const auto plazo = std::chrono::duration_cast<Reloj::duration>(kPlazoIntento);
    for (const auto& v : visitas) {
        ASSERT_TRUE(v.cerrada);
        EXPECT_LE(*v.cerrada - v.abierta, plazo + 5s);
    }
    // The second attempt waited its pause after the first, not the consumer's 2 s.
    EXPECT_GE(visitas[1].abierta - *visitas[0].cerrada, kPausaPrimera - 1s);

    // The database is there again: the next attempt attaches.
    fs::rename(aparte(), base_.path());
    ASSERT_TRUE(espera([&] { return lineas(textos::kConexionRestablecida) == 1; }, 60s, "la reconexión"));
    EXPECT_EQ(servidor_.visitas().size(), 2u);
    const std::string errores = programa_->errores();
    EXPECT_LT(errores.find(textos::kConexionPerdida), errores.find(textos::kConexionRestablecida));

    // Away again: SIGTERM while an attempt waits on the silent server.
    corta();
    ASSERT_TRUE(espera([&] { return servidor_.visitas().size() == 3; }, 30s, "el tercer intento"));
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(servidor_.visitas()[2].cerrada);
    ::kill(programa_->pid(), SIGTERM);
    int estado = 0;
    ASSERT_TRUE(programa_->espera(5s, estado)) << "la señal no terminó el programa";
    EXPECT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0) << programa_->errores();
}

// Started while its server does not answer: whatever the network does with the attempt (a server that
// accepts and never answers, a host that drops it), the program says it could not connect and ends
// with 1 within the attach's bound, for a service manager to start it again.
TEST(ArranqueSinServidorTest, ElArranqueSeRindeEnElPlazoDelIntentoConSuMensajeYSale1) {
    testkit::conCadaPuertoSinRespuesta([](int puerto) {
        testkit::SchemaDatabase base;
        prueba::ProgramaSorvex programa(base.folder() / "programa");
        ConexionValues v;
        v.usuario = "SYSDBA";
        v.servidor = "127.0.0.1/" + std::to_string(puerto);
        v.datos = base.path().parent_path().string() + "/";
        v.empresa = base.path().filename().string();
        v.lr = "R";
        v.tipoConexion = "TCP";
        programa.conexion(v);

        const auto inicio = Reloj::now();
        programa.arranca();
        int estado = 0;
        // The bound, and a margin for the program's own start under the sanitizers.
        ASSERT_TRUE(programa.espera(db::kPlazoConexion + 20s, estado)) << "el arranque no se rindió";
        EXPECT_GE(Reloj::now() - inicio, db::kPlazoConexion - 1s);
        ASSERT_TRUE(WIFEXITED(estado));
        EXPECT_EQ(WEXITSTATUS(estado), 1);
        EXPECT_NE(programa.errores().find(textos::kNoConecta.substr(0, 50)), std::string::npos) << programa.errores();
    });
}

}  // namespace
}  // namespace sorvex::engine::app
