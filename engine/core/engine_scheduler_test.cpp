// The scheduler: producer ticks queue pending rows in ZELTAR_LOG on the schedules, the consumer runs
// the earliest due row, the delete button, and failed runs. The server clock is the test's.
#include "engine/core/engine_test_support.h"

namespace sorvex::engine::testing {
namespace {

// Adds to the shared engine fixture a start-up with Amazon as the only enabled store, so each run
// records just Amazon's calls, plus a view of the engine's own queue to compare with the table.
class SchedulerTest : public EngineTest {
protected:
    // Started in stopped mode with recording workers; Amazon enabled in every load.
    Engine& arrancaConTiendas() {
        // Order matters: the engine must exist before its workers are registered, and activas_ is
        // what the loads read when a run asks which stores are enabled.
        arranca();
        registraTodos();
        activas_ = {"AM"};
        return *engine_;
    }
    // Flattens the engine's in-memory queue as "PROCESO FECHA;" entries in the engine's own order,
    // which is by due time, while cola() lists the ZELTAR_LOG rows; the two can differ in order.
    std::string pendientes() {
        std::string out;
        for (const auto& f : engine_->cola()) out += f.PROCESO + " " + f.FECHA_HORA.toString() + ";";
        return out;
    }
};

// The clock starts at 2026-01-15 10:00:00, so a 60-minute interval queues DOC for 11:00:00, while
// ART's only fixed hour, 23:59, queues nothing.
TEST_F(SchedulerTest, Intervalo60EncolaParaDentroDeUnaHoraYSeEjecutaSoloPasadaLaHora) {
    frecuencia(1, "P", "M", 60);
    frecuencia(2, "A", "H", 0, {"23:59"});
    arrancaConTiendas();
    engine_->VerificaEventos();
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | N | 2026-01-15 11:00:00"});
    EXPECT_EQ(pendientes(), "DOC 2026-01-15 11:00:00;");

    engine_->Iniciar();
    reloj_ = {2026, 1, 15, 11, 0, 0, 0};
    engine_->tEjecutaEventoTimer();
    // At exactly 11:00:00 the row is due but not yet run: the consumer only takes rows strictly
    // past their time.
    EXPECT_TRUE(llamadas_.empty());  // due, but not past due
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | N | 2026-01-15 11:00:00"});
    EXPECT_TRUE(engine_->estado().tEjecutaEvento);

    // One second later the row runs, is closed as P in the table and leaves the engine's queue.
    reloj_ = {2026, 1, 15, 11, 0, 1, 0};
    engine_->tEjecutaEventoTimer();
    EXPECT_EQ(llamadas_, std::vector<std::string>{"Amazon 1 Documentos 1"});
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | P | 2026-01-15 11:00:00"});
    EXPECT_TRUE(engine_->cola().empty());
    // After the run, the document flag is back to "N" and both timers are still on, so the
    // producer and consumer keep going.
    EXPECT_EQ(engine_->gProcesaDocTim, "N");
    EXPECT_TRUE(engine_->estado().tEjecutaEvento);
    EXPECT_TRUE(engine_->estado().tGrabaEjecuciones);

    // The next producer tick counts the interval from now.
    reloj_ = {2026, 1, 15, 11, 0, 20, 0};
    // The producer counts the interval from the tick's time, not from the last row's time:
    // 11:00:20 plus 60 minutes gives 12:00:20.
    engine_->VerificaEventos();
    EXPECT_EQ(pendientes(), "DOC 2026-01-15 12:00:20;");
}

// While a type has a pending row, neither the producer nor a direct GrabaEjecuciones call adds a
// second row for it.
TEST_F(SchedulerTest, ComoMaximoUnaFilaPendientePorTipo) {
    frecuencia(1, "P", "M", 60);
    frecuencia(2, "A", "M", 15);
    arrancaConTiendas();
    // The first tick at 10:00:00 queues DOC for 11:00 and ART for 10:15, with 15 minutes; the
    // ticks at 10:00:30 and 10:01:00 find both types pending and add nothing.
    for (int i = 0; i < 3; ++i) {
        engine_->VerificaEventos();
        reloj_ = reloj_.addSeconds(30);
    }
    engine_->GrabaEjecuciones("DOC", reloj_);
    // The table lists DOC first, while the engine's queue puts ART first because 10:15 comes
    // before 11:00.
    EXPECT_EQ(cola(), (std::vector<std::string>{"DOC | N | 2026-01-15 11:00:00", "ART | N | 2026-01-15 10:15:00"}));
    EXPECT_EQ(pendientes(), "ART 2026-01-15 10:15:00;DOC 2026-01-15 11:00:00;");
}

// A fixed-hour schedule queues when the tick's hour and minute match one of its hours, using the
// tick's full time, seconds included.
TEST_F(SchedulerTest, HoraFijaEncolaUnaVezEnElMinutoQueCoincide) {
    frecuencia(1, "P", "H", 0, {"08:00", "14:30"});
    frecuencia(2, "A", "H", 0, {"23:59"});
    arrancaConTiendas();
    // At 14:29:50 no hour matches. At 14:30:05 DOC is queued, and the 14:30:35 tick in the same
    // minute adds nothing because the row is still pending.
    reloj_ = {2026, 1, 15, 14, 29, 50, 0};
    engine_->VerificaEventos();
    EXPECT_TRUE(cola().empty());
    reloj_ = {2026, 1, 15, 14, 30, 5, 0};
    engine_->VerificaEventos();
    reloj_ = {2026, 1, 15, 14, 30, 35, 0};
    engine_->VerificaEventos();
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | N | 2026-01-15 14:30:05"});

    // A run that ends within the minute is queued again by the next tick of that minute.
    engine_->Iniciar();
    // The run at 14:30:40 closes the row. The 14:30:50 tick, still in minute 14:30, queues again,
    // and 14:31:20 no longer matches.
    reloj_ = {2026, 1, 15, 14, 30, 40, 0};
    engine_->tEjecutaEventoTimer();
    reloj_ = {2026, 1, 15, 14, 30, 50, 0};
    engine_->VerificaEventos();
    reloj_ = {2026, 1, 15, 14, 31, 20, 0};
    engine_->VerificaEventos();
    EXPECT_EQ(cola(), (std::vector<std::string>{"DOC | P | 2026-01-15 14:30:05", "DOC | N | 2026-01-15 14:30:50"}));
    // Both types have a schedule here, so no "No se..." warning is written.
    EXPECT_FALSE(engine_->ctx().mEventos.contains("No se"));
}

// Each case is a test name suffix, the schedule option given to both types with zero minutes and
// no hours, and the warning each type must print.
struct CasoSinProgramar {
    const char* nombre;
    const char* opcion;
    std::string_view mensajeDoc;
    std::string_view mensajeArt;
};

class SinProgramarTest : public SchedulerTest, public ::testing::WithParamInterface<CasoSinProgramar> {};

// Each producer tick prints one warning per unscheduled type, documents before articles, and
// queues nothing, so two ticks give four lines.
TEST_P(SinProgramarTest, CadaTickAvisaYNoEncola) {
    frecuencia(1, "P", GetParam().opcion, 0);
    frecuencia(2, "A", GetParam().opcion, 0);
    arrancaConTiendas();
    engine_->VerificaEventos();
    engine_->VerificaEventos();
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(engine_->ctx().mEventos.lines(),
              (std::vector<std::string>{std::string(GetParam().mensajeDoc), std::string(GetParam().mensajeArt),
                                        std::string(GetParam().mensajeDoc), std::string(GetParam().mensajeArt)}));
}

INSTANTIATE_TEST_SUITE_P(
    Productor, SinProgramarTest,
    ::testing::Values(
        CasoSinProgramar{"IntervaloCero", "M",
                         "No se ha configurado el tiempo para sincronización de documentos. Agregar desde el "
                         "configurador en la sección Parámetros Generales.",
                         "No se ha configurado el tiempo para sincronización de artículos. Agregar desde el "
                         "configurador en la sección Parámetros Generales."},
        CasoSinProgramar{"HorasSinFilas", "H",
                         "No se han agregado frecuencias de hora para la sincronización de documentos. Agréguelas "
                         "desde el configurador en la sección Parámetros Generales.",
                         "No se han agregado frecuencias de hora para la sincronización de artículos. Agréguelas "
                         "desde el configurador en la sección Parámetros Generales."}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The consumer takes the earliest due row whatever the insertion order: DOC at 10:00 runs before
// ART at 10:05, one row per consumer tick.
TEST_F(SchedulerTest, DocumentosDeLas10AntesQueArticulosDeLas1005) {
    arrancaConTiendas();
    engine_->GrabaEjecuciones("ART", {2026, 1, 15, 10, 5, 0, 0});
    engine_->GrabaEjecuciones("DOC", {2026, 1, 15, 10, 0, 0, 0});
    engine_->Iniciar();
    reloj_ = {2026, 1, 15, 10, 6, 0, 0};
    engine_->tEjecutaEventoTimer();
    EXPECT_EQ(llamadas_, std::vector<std::string>{"Amazon 1 Documentos 1"});
    EXPECT_EQ(cola(), (std::vector<std::string>{"ART | N | 2026-01-15 10:05:00", "DOC | P | 2026-01-15 10:00:00"}));
    engine_->tEjecutaEventoTimer();
    EXPECT_EQ(llamadas_.size(), 3u);  // Articulos and Variantes of Amazon
    // The article run's first call carries the date 1900-01-01 00:00:00 for Amazon.
    EXPECT_EQ(llamadas_[1], "Amazon 1 Articulos 1900-01-01 00:00:00");
    EXPECT_EQ(cola(), (std::vector<std::string>{"ART | P | 2026-01-15 10:05:00", "DOC | P | 2026-01-15 10:00:00"}));
}

// The delete button takes a LOG_ID. It removes that row from the table and from the engine's
// queue, which frees its type for the producer.
TEST_F(SchedulerTest, EliminarElSelectBorraLaFilaYElTipoSeEncolaDeNuevo) {
    frecuencia(1, "P", "M", 60);
    frecuencia(2, "A", "M", 30);
    arrancaConTiendas();
    engine_->VerificaEventos();
    ASSERT_EQ(engine_->cola().size(), 2u);
    // The engine's queue is ordered by time, so index 0 is ART at 10:30, ahead of DOC at 11:00.
    const int64_t art = engine_->cola()[0].LOG_ID;

    // An id of 0 stands for no selection and deletes nothing.
    engine_->Button3Click(0);  // nothing selected
    EXPECT_EQ(engine_->cola().size(), 2u);
    engine_->Button3Click(art);
    EXPECT_EQ(pendientes(), "DOC 2026-01-15 11:00:00;");
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | N | 2026-01-15 11:00:00"});

    // The next tick at 10:00:30 queues ART again from that time: 10:00:30 plus 30 minutes gives
    // 10:30:30.
    reloj_ = reloj_.addSeconds(30);
    engine_->VerificaEventos();
    EXPECT_EQ(pendientes(), "ART 2026-01-15 10:30:30;DOC 2026-01-15 11:00:00;");
}

// A rejected queue insert must not leave its type marked as pending, or the type would never be
// queued again.
TEST_F(SchedulerTest, UnaFilaQueNoSePudoEncolarNoDejaOcupadoElTipo) {
    frecuencia(1, "P", "M", 60);
    frecuencia(2, "A", "H", 0, {"23:59"});
    // Queue inserts fail while PRUEBA_FALLA has a row.
    ejecuta("CREATE TABLE PRUEBA_FALLA (X INTEGER)");
    // The trigger raises the exception on every ZELTAR_LOG insert while PRUEBA_FALLA holds a row,
    // so the producer's insert fails inside the database.
    ejecuta("CREATE EXCEPTION PRUEBA_FALLA_COLA 'cola no disponible'");
    ejecuta("CREATE TRIGGER PRUEBA_FALLA_BI FOR ZELTAR_LOG BEFORE INSERT AS BEGIN "
            "IF (EXISTS(SELECT 1 FROM PRUEBA_FALLA)) THEN EXCEPTION PRUEBA_FALLA_COLA; END");
    ejecuta("INSERT INTO PRUEBA_FALLA (X) VALUES (1)");
    arrancaConTiendas();
    engine_->VerificaEventos();
    EXPECT_TRUE(cola().empty());
    EXPECT_TRUE(engine_->ctx().mEventos.lines().empty());  // a failed insert is silent
    // Once the table is empty, the tick at 10:00:30 queues DOC for 11:00:30. This shows the failed
    // attempt left nothing behind.
    ejecuta("DELETE FROM PRUEBA_FALLA");
    reloj_ = reloj_.addSeconds(30);
    engine_->VerificaEventos();
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | N | 2026-01-15 11:00:30"});
}

// With a 5-minute interval, DOC is queued for 10:05, and the load made for the run is set to fail.
TEST_F(SchedulerTest, UnaCorridaQueFallaCierraSuFilaConElFalloYSeEncolaLaSiguiente) {
    frecuencia(1, "P", "M", 5);
    frecuencia(2, "A", "H", 0, {"23:59"});
    arrancaConTiendas();
    engine_->VerificaEventos();
    engine_->Iniciar();
    // falloCarga_ makes the run's load fail with this text, which must end up in the row's stored
    // log.
    falloCarga_ = "la base de datos no responde";
    // At 10:06 the 10:05 row is past due, so the consumer takes it.
    reloj_ = reloj_.addMinutes(6);
    engine_->tEjecutaEventoTimer();
    const auto filasLog = filas("SELECT ESTATUS, LOG FROM ZELTAR_LOG");
    ASSERT_EQ(filasLog.size(), 1u);
    // A failed run still closes its row as P, and its log holds the process header followed by the
    // failure text.
    EXPECT_EQ(filasLog[0].substr(0, 4), "P | ");
    EXPECT_NE(filasLog[0].find("Proceso de sincronización de documentos: "), std::string::npos);
    EXPECT_NE(filasLog[0].find("la base de datos no responde"), std::string::npos);
    // The failure leaves the engine as a finished run would: flag back to "N", sync label hidden,
    // stop button enabled and the consumer timer running.
    EXPECT_EQ(engine_->gProcesaDocTim, "N");
    EXPECT_FALSE(engine_->estado().lSincVisible);
    EXPECT_TRUE(engine_->estado().btnDetenerHabilitado);
    EXPECT_TRUE(engine_->estado().tEjecutaEvento);

    // Not taken again: the consumer finds nothing due, and the schedule queues the next run.
    engine_->tEjecutaEventoTimer();
    EXPECT_EQ(cargas_, 2);  // Iniciar's load and the failed run's
    // The failed row is not queued again. The producer queues the next run 5 minutes from the
    // tick's time.
    engine_->VerificaEventos();
    EXPECT_EQ(engine_->cola().size(), 1u);
    EXPECT_EQ(engine_->cola()[0].FECHA_HORA, reloj_.addMinutes(5));
}

// A producer tick that comes during a run skips only the running type. Here the Amazon worker
// calls the producer while the article run is under way.
TEST_F(SchedulerTest, ElProductorSigueDuranteUnaCorridaConElOtroTipo) {
    frecuencia(1, "P", "M", 5);
    frecuencia(2, "A", "M", 10);
    arrancaConTiendas();
    // ART is due at 10:00 and runs at 10:01. The producer tick made inside it queues DOC for 10:01
    // plus 5 minutes, 10:06, but no new ART row.
    engine_->GrabaEjecuciones("ART", reloj_);
    engine_->Iniciar();
    reloj_ = reloj_.addMinutes(1);
    workers_["AM"]->alTrabajar = [this] { engine_->VerificaEventos(); };
    engine_->tEjecutaEventoTimer();
    // During the article run the producer queued documents, not articles.
    EXPECT_EQ(cola(), (std::vector<std::string>{"ART | P | 2026-01-15 10:00:00", "DOC | N | 2026-01-15 10:06:00"}));
}

// In stopped mode the producer still queues rows but nothing runs them; Iniciar turns the consumer
// timer on and Detener turns it off again.
TEST_F(SchedulerTest, EnModoDetenidoLasFilasEsperanYIniciarLasEjecuta) {
    frecuencia(1, "P", "M", 1);
    frecuencia(2, "A", "H", 0, {"23:59"});
    arrancaConTiendas();
    engine_->VerificaEventos();
    EXPECT_FALSE(engine_->estado().tEjecutaEvento);
    // Ninety minutes later there is still a single row, because the pending DOC row blocks a
    // second one.
    reloj_ = reloj_.addMinutes(90);
    engine_->VerificaEventos();
    EXPECT_EQ(cola().size(), 1u);
    engine_->Iniciar();
    EXPECT_TRUE(engine_->estado().tEjecutaEvento);
    engine_->tEjecutaEventoTimer();
    EXPECT_EQ(llamadas_, std::vector<std::string>{"Amazon 1 Documentos 1"});
    engine_->Detener();
    EXPECT_FALSE(engine_->estado().tEjecutaEvento);
    EXPECT_EQ(engine_->estado().Label1, textos::kAutomaticaDetenida);
}

}  // namespace
}  // namespace sorvex::engine::testing
