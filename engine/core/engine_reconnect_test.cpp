// The engine after its attachment was ended from outside (a server restart, a network cut), with
// recording workers: a tick from a cut run's event pump, a run whose last store loses it, "Iniciar"
// and the buttons while the database is away, and the pauses between attempts to attach again.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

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
    // Distinct lines with the fragment: a run's log opens with the outage's lines again.
    int cuenta(std::string_view fragmento) const {
        const std::set<std::string> distintas(lineas_.begin(), lineas_.end());
        return static_cast<int>(std::count_if(distintas.begin(), distintas.end(), [&](const std::string& l) {
            return l.find(fragmento) != std::string::npos;
        }));
    }
    int perdidas() const { return cuenta(textos::kConexionPerdida); }
    int vueltas() const { return cuenta(textos::kConexionRestablecida); }
    // The database file away: no attachment can be made until it is back.
    void apartaBase() {
        testkit::closeReader(db_.path().string());
        fs::rename(db_.path(), aparte());
    }
    void devuelveBase() { fs::rename(aparte(), db_.path()); }
    fs::path aparte() const { return db_.path().string() + ".aparte"; }
    // The stored log of the queue's rows, in order.
    std::vector<std::string> logs() { return filas("SELECT LOG FROM ZELTAR_LOG ORDER BY LOG_ID"); }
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
    EXPECT_EQ(vueltas(), 1) << ::testing::PrintToString(lineas_);

    // The row's stored log: what the cut attempt wrote, the loss and the return, then the whole run.
    const std::vector<std::string> guardados = logs();
    ASSERT_EQ(guardados.size(), 1u);
    const std::string& log = guardados[0];
    const size_t perdida = log.find(textos::kConexionPerdida);
    const size_t vuelta = log.find(textos::kConexionRestablecida);
    const size_t primera = log.find("Proceso de sincronización de documentos");
    const size_t segunda = log.find("Proceso de sincronización de documentos", primera + 1);
    ASSERT_NE(segunda, std::string::npos) << log;
    EXPECT_LT(primera, perdida) << log;
    EXPECT_LT(perdida, vuelta) << log;
    EXPECT_LT(vuelta, segunda) << log;
}

// The last store of a run loses the connection: the run did not work, so the "last synchronisation"
// label keeps its value and the row stays queued for the run again.
struct CasoUltimaTienda {
    const char* proceso;
    std::string EstadoVentana::*etiqueta;
    const char* llamada;  // the last store's call
};

class UltimaTiendaTest : public ReconexionMotorTest, public ::testing::WithParamInterface<CasoUltimaTienda> {};

TEST_P(UltimaTiendaTest, UnaCorridaCuyaUltimaTiendaPierdeLaConexionNoCuentaComoHecha) {
    const CasoUltimaTienda caso = GetParam();
    arrancaConTiendas();
    activas_ = {"AM", "L"};  // Linio is the last account both drivers visit
    const int64_t id = idConexionMotor();
    workers_["L"]->alTrabajar = [&] {
        terminaConexion(id);
        // The store's own write finds the attachment gone and goes on, as a worker catches its failures.
        EXPECT_THROW(db::primerEntero(*engine_->ctx().trTrans, "SELECT 1 FROM RDB$DATABASE"), db::Error);
    };
    engine_->GrabaEjecuciones(caso.proceso, reloj_.addMinutes(-1));
    engine_->Iniciar();
    engine_->tEjecutaEventoTimer();
    ASSERT_FALSE(llamadas_.empty());
    EXPECT_EQ(llamadas_.back(), caso.llamada);
    EXPECT_EQ(engine_->estado().*caso.etiqueta, "...");
    EXPECT_EQ(cola(), std::vector<std::string>{std::string(caso.proceso) + " | N | 2026-01-15 09:59:00"});
    EXPECT_EQ(perdidas(), 1) << ::testing::PrintToString(lineas_);
}

INSTANTIATE_TEST_SUITE_P(Corridas, UltimaTiendaTest,
                         ::testing::Values(CasoUltimaTienda{"DOC", &EstadoVentana::lbHoraUltSinDoc, "Linio 1 Documentos 1"},
                                           CasoUltimaTienda{"ART", &EstadoVentana::lbHoraUltSinArt,
                                                            "Linio 1 Articulos sin corte"}),
                         [](const auto& info) { return std::string(info.param.proceso); });

// "Iniciar" with the database away switches the schedule on without a line of its own; the ticks
// then say nothing more until the database can be opened, and the next one attaches again.
TEST_F(ReconexionMotorTest, IniciarConLaBaseAusenteEnciendeElHorarioYVuelveSolaDespues) {
    arrancaConTiendas();
    engine_->GrabaEjecuciones("DOC", reloj_.addMinutes(-1));
    terminaConexion(idConexionMotor());
    engine_->VerificaEventos();
    EXPECT_EQ(perdidas(), 1) << ::testing::PrintToString(lineas_);
    EXPECT_FALSE(engine_->ctx().connected());

    apartaBase();
    const size_t antes = lineas_.size();
    engine_->Iniciar();
    EXPECT_TRUE(engine_->automatico());
    EXPECT_TRUE(engine_->estado().tEjecutaEvento);
    for (int i = 0; i < 3; ++i) {
        engine_->VerificaEventos();
        engine_->tEjecutaEventoTimer();
        ui_.advance(kPausaMaxima);
    }
    EXPECT_EQ(lineas_.size(), antes) << ::testing::PrintToString(lineas_);
    // The three buttons say why they do nothing, one line each press.
    engine_->btnSincDocClick();
    engine_->btnSincArtClick();
    engine_->btnSincArtPerioClick();
    EXPECT_EQ(std::vector<std::string>(lineas_.begin() + static_cast<std::ptrdiff_t>(antes), lineas_.end()),
              std::vector<std::string>(3, std::string(textos::kSinBase)));
    EXPECT_TRUE(llamadas_.empty());
    devuelveBase();

    ui_.advance(kPausaMaxima);
    engine_->tEjecutaEventoTimer();
    EXPECT_TRUE(engine_->ctx().connected());
    EXPECT_EQ(llamadas_, (std::vector<std::string>{"Amazon 1 Documentos 1", "Mercado Libre 1 Documentos 1"}));
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | P | 2026-01-15 09:59:00"});
    EXPECT_EQ(vueltas(), 1);
    EXPECT_EQ(perdidas(), 1);
    // The outage opens the stored log of the run that came after it.
    const std::string log = logs().at(0);
    EXPECT_LT(log.find(textos::kConexionPerdida), log.find(textos::kConexionRestablecida)) << log;
    EXPECT_LT(log.find(textos::kConexionRestablecida), log.find("Proceso de sincronización de documentos")) << log;
}

// An outage that cuts run after run: the stored log of the run that finally works carries the last few
// cut attempts only, and says how many older ones it left out.
TEST_F(ReconexionMotorTest, VeinteCorridasCortadasSeguidasNoAgrandanSinFinElSiguienteRegistro) {
    arrancaConTiendas();
    constexpr int kCortes = 20;
    int cortes = 0;
    workers_["AM"]->alTrabajar = [&] {
        if (cortes == kCortes) return;
        ++cortes;
        terminaConexion(idConexionMotor());
        EXPECT_THROW(db::primerEntero(*engine_->ctx().trTrans, "SELECT 1 FROM RDB$DATABASE"), db::Error);
    };
    engine_->GrabaEjecuciones("DOC", reloj_.addMinutes(-1));
    engine_->Iniciar();
    for (int i = 0; i <= kCortes && cola() != std::vector<std::string>{"DOC | P | 2026-01-15 09:59:00"}; ++i) {
        engine_->tEjecutaEventoTimer();
        ui_.advance(kPausaMaxima);
    }
    ASSERT_EQ(cortes, kCortes);
    ASSERT_EQ(cola(), std::vector<std::string>{"DOC | P | 2026-01-15 09:59:00"});

    const std::string log = logs().at(0);
    auto veces = [&](std::string_view texto) {
        size_t n = 0;
        for (size_t i = log.find(texto); i != std::string::npos; i = log.find(texto, i + 1)) ++n;
        return n;
    };
    // The runs carried, and the one that worked.
    EXPECT_EQ(veces("Proceso de sincronización de documentos"), 3u + 1u) << log;
    EXPECT_EQ(log.rfind(std::to_string(kCortes - 3) + std::string(textos::kCortadasOmitidas), 0), 0u) << log;
    EXPECT_EQ(veces(textos::kCortadasOmitidas), 1u);
    // The last loss and its return come right before the run that worked.
    const size_t ultima = log.rfind("Proceso de sincronización de documentos");
    EXPECT_LT(log.rfind(textos::kConexionRestablecida), ultima);
    EXPECT_GT(log.rfind(textos::kConexionRestablecida), log.rfind("Proceso de sincronización de documentos", ultima - 1));
}

// After a failed attempt the next waits a pause that grows from 5 s to the producer's 30 s; the
// ticks in between try nothing, so a database back early is found at the end of the pause.
struct CasoPausa {
    int fallidos;  // attempts that failed before the database came back
    int segundos;  // the pause after the last of them
};

class PausaTest : public ReconexionMotorTest, public ::testing::WithParamInterface<CasoPausa> {};

TEST_P(PausaTest, ElSiguienteIntentoEsperaSuPausa) {
    const CasoPausa caso = GetParam();
    arrancaConTiendas();
    terminaConexion(idConexionMotor());
    apartaBase();
    engine_->VerificaEventos();  // finds the loss
    ASSERT_EQ(perdidas(), 1);
    for (int i = 0; i < caso.fallidos; ++i) {
        if (i > 0) ui_.advance(kPausaMaxima);
        engine_->VerificaEventos();  // the first attempt comes at once
    }
    devuelveBase();
    ui_.advance(std::chrono::seconds(caso.segundos - 1));
    for (int i = 0; i < 3; ++i) engine_->tEjecutaEventoTimer();
    EXPECT_FALSE(engine_->ctx().connected());
    EXPECT_EQ(vueltas(), 0);
    ui_.advance(std::chrono::seconds(1));
    engine_->VerificaEventos();
    EXPECT_TRUE(engine_->ctx().connected());
    EXPECT_EQ(vueltas(), 1);
    EXPECT_EQ(perdidas(), 1);
}

INSTANTIATE_TEST_SUITE_P(Intentos, PausaTest,
                         ::testing::Values(CasoPausa{1, 5}, CasoPausa{2, 10}, CasoPausa{3, 20}, CasoPausa{4, 30},
                                           CasoPausa{6, 30}));

}  // namespace
}  // namespace sorvex::engine::testing
