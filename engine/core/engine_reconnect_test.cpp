// The engine after its attachment was ended from outside (a server restart, a network cut), with
// recording workers: a tick from a cut run's event pump, and "Iniciar" while the database is away.
#include <algorithm>
#include <filesystem>

#include "engine/core/engine_test_support.h"
#include "tests/support/rows.h"

namespace sorvex::engine::testing {
namespace {

class ReconexionMotorTest : public EngineTest {
protected:
    Engine& arrancaConTiendas() {
        frecuencia(1, "P", "M", 60);
        frecuencia(2, "A", "H", 0, {"23:59"});
        arranca();
        registraTodos();
        activas_ = {"AM", "M"};
        engine_->ctx().mEventos.setListener([this](const std::string& l) { lineas_.push_back(l); });
        return *engine_;
    }
    int perdidas() const {
        int n = 0;
        for (const auto& l : lineas_) n += l.starts_with(textos::kConexionPerdida) ? 1 : 0;
        return n;
    }
    std::vector<std::string> lineas_;
};

// The producer's tick comes from the cut run's event pump: it must not attach again under the run,
// which would go on with the next account in fresh transactions, its first part gone with the old
// attachment. The run stops at the loss, its row stays pending, and the tick after the run attaches
// again and runs it whole.
TEST_F(ReconexionMotorTest, UnTickDentroDeLaCorridaCortadaNoReconectaYLaCorridaSeRepiteEntera) {
    arrancaConTiendas();
    const int64_t id = idConexionMotor();
    bool cortar = true;
    workers_["AM"]->alTrabajar = [&] {
        if (!cortar) return;
        cortar = false;
        terminaConexion(id);
        EXPECT_THROW(db::primerEntero(*engine_->ctx().trTrans, "SELECT 1 FROM RDB$DATABASE"), db::Error);
        engine_->VerificaEventos();
        EXPECT_FALSE(engine_->ctx().connected());
    };
    engine_->GrabaEjecuciones("DOC", reloj_.addMinutes(-1));
    engine_->Iniciar();
    engine_->tEjecutaEventoTimer();
    EXPECT_EQ(llamadas_, std::vector<std::string>{"Amazon 1 Documentos 1"});
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | N | 2026-01-15 09:59:00"});
    EXPECT_EQ(perdidas(), 1) << ::testing::PrintToString(lineas_);

    engine_->tEjecutaEventoTimer();
    EXPECT_EQ(llamadas_, (std::vector<std::string>{"Amazon 1 Documentos 1", "Amazon 1 Documentos 1",
                                                   "Mercado Libre 1 Documentos 1"}));
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | P | 2026-01-15 09:59:00"});
    EXPECT_EQ(perdidas(), 1);
    EXPECT_EQ(std::count(lineas_.begin(), lineas_.end(), std::string(textos::kConexionRestablecida)), 1)
        << ::testing::PrintToString(lineas_);
}

// "Iniciar" with the database away switches the schedule on without a line of its own; the ticks
// then say nothing more until the database can be opened, and the next one attaches again.
TEST_F(ReconexionMotorTest, IniciarConLaBaseAusenteEnciendeElHorarioYVuelveSolaDespues) {
    arrancaConTiendas();
    engine_->GrabaEjecuciones("DOC", reloj_.addMinutes(-1));
    terminaConexion(idConexionMotor());
    engine_->VerificaEventos();
    EXPECT_EQ(perdidas(), 1) << ::testing::PrintToString(lineas_);
    EXPECT_FALSE(engine_->ctx().connected());

    testkit::closeReader(db_.path().string());
    const fs::path aparte = db_.path().string() + ".aparte";
    fs::rename(db_.path(), aparte);
    const size_t antes = lineas_.size();
    engine_->Iniciar();
    EXPECT_TRUE(engine_->automatico());
    EXPECT_TRUE(engine_->estado().tEjecutaEvento);
    for (int i = 0; i < 3; ++i) {
        engine_->VerificaEventos();
        engine_->tEjecutaEventoTimer();
        engine_->btnSincDocClick();
    }
    EXPECT_EQ(lineas_.size(), antes) << ::testing::PrintToString(lineas_);
    EXPECT_TRUE(llamadas_.empty());
    fs::rename(aparte, db_.path());

    engine_->tEjecutaEventoTimer();
    EXPECT_TRUE(engine_->ctx().connected());
    EXPECT_EQ(llamadas_, (std::vector<std::string>{"Amazon 1 Documentos 1", "Mercado Libre 1 Documentos 1"}));
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | P | 2026-01-15 09:59:00"});
    EXPECT_EQ(std::count(lineas_.begin(), lineas_.end(), std::string(textos::kConexionRestablecida)), 1);
    EXPECT_EQ(perdidas(), 1);
}

}  // namespace
}  // namespace sorvex::engine::testing
