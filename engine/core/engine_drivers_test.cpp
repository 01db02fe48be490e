// The run drivers: which store workers a document run and an article run call, in which order and
// with which period or cut-off; the event log of a run and its row; the store-log row; closing the
// program during a run.
#include "engine/core/engine_test_support.h"
#include "engine/core/settings_loader.h"
#include "engine/core/store_log.h"
#include "platform/text/reply_quote.h"

namespace sorvex::engine::testing {
namespace {

// Codes of the accounts that arrancaConTiendas enables by default. workers_ is keyed by them, and
// the list is alphabetical, not the order in which the drivers call the accounts.
const std::vector<std::string> kTodas = {"AM", "C", "E", "G", "L", "M", "M2", "M3", "O",
                                         "O2", "O3", "O4", "PS", "S", "S2", "S3"};

class DriversTest : public EngineTest {
protected:
    // Starts the engine and registers a recording worker for every account. activas_ then chooses
    // which of them the runs reach: later tests pass {"AM"}, a handful, or {} for none.
    Engine& arrancaConTiendas(std::vector<std::string> activas = kTodas) {
        arranca();
        registraTodos();
        activas_ = std::move(activas);
        return *engine_;
    }
    // A queued run of that kind, due a minute ago, taken by the consumer.
    void corridaProgramada(const std::string& tipo) {
        // Queued with a time one minute before reloj_, so the row is already due when the consumer
        // tick reads the queue.
        engine_->GrabaEjecuciones(tipo, reloj_.addMinutes(-1));
        // The scheduler is switched on only once; a second queued run in the same test finds it
        // already on.
        if (!engine_->automatico()) engine_->Iniciar();
        // The consumer tick takes the due row and works it to the end before returning, so the
        // test can check the calls, state and row right after.
        engine_->tEjecutaEventoTimer();
    }
};

// The document calls expected with every account enabled, in the driver's order. lTipo is appended
// as the recorder writes it: 1 for scheduled runs, 2 for the button. The second WooCommerce
// account makes the OAuth call because the tests using this list set oauthWoo_[1] to "S".
std::vector<std::string> documentosEsperados(int lTipo) {
    const std::string t = " " + std::to_string(lTipo);
    return {"Amazon 1 Documentos" + t,
            "Mercado Libre 1 Documentos" + t,
            "Mercado Libre 2 Documentos" + t,
            "Mercado Libre 3 Documentos" + t,
            "WooCommerce 1 Documentos" + t,
            "WooCommerce 2 DocumentosOAuth" + t,
            "WooCommerce 3 Documentos" + t,
            "WooCommerce 4 Documentos" + t,
            "Shopify 1 Documentos" + t,
            "Shopify 2 Documentos" + t,
            "Shopify 3 Documentos" + t,
            "Magento 1 Documentos" + t,
            "PrestaShop 1 Documentos" + t,
            "eBay 1 Documentos" + t,
            "Linio 1 Documentos" + t};
}

TEST_F(DriversTest, CorridaProgramadaDeDocumentosLlamaALasCuentasEnOrdenConElPeriodoAutomatico) {
    arrancaConTiendas();
    oauthWoo_[1] = "S";
    // reloj_ is the clock the run's period is measured from.
    reloj_ = {2026, 2, 1, 9, 0, 0, 0};
    // 48 hours back from 2026-02-01 09:00:00 gives a period start of 2026-01-30 09:00:00, as the
    // expectation below shows.
    engine_->setHoras("1", "48");
    std::vector<std::string> periodos;
    // Captured while the run works, from inside one account's call, so it records the period the
    // workers actually see.
    workers_["M"]->alTrabajar = [&] {
        periodos.push_back(engine_->ctx().fechaIni(1).toString() + " - " + engine_->ctx().fechaFin(1).toString());
    };
    corridaProgramada("DOC");
    EXPECT_EQ(llamadas_, documentosEsperados(1));
    EXPECT_EQ(periodos, std::vector<std::string>{"2026-01-30 09:00:00 - 2026-02-01 09:00:00"});
    // A scheduled run stamps lbHoraUltSinDoc and leaves lUltTiempoDoc, the button's field, at its
    // initial "...".
    EXPECT_NE(engine_->estado().lbHoraUltSinDoc, "...");
    EXPECT_EQ(engine_->estado().lUltTiempoDoc, "...");
}

TEST_F(DriversTest, BotonDeDocumentosUsaElPeriodoDelUsuario) {
    arrancaConTiendas();
    oauthWoo_[1] = "S";
    // Sets the lTipo 2 period, which fechaIni(2) and fechaFin(2) read back during the button run.
    engine_->setPeriodoManual({2025, 12, 1, 0, 0, 0, 0}, {2025, 12, 31, 0, 0, 0, 0});
    std::vector<std::string> periodos;
    workers_["S3"]->alTrabajar = [&] {
        periodos.push_back(engine_->ctx().fechaIni(2).toString() + " - " + engine_->ctx().fechaFin(2).toString());
        // The run controls are off while it works.
        EXPECT_FALSE(engine_->estado().btnSincDocHabilitado);
        EXPECT_FALSE(engine_->estado().btnIniciarHabilitado);
        EXPECT_FALSE(engine_->estado().fechasHabilitadas);
        EXPECT_FALSE(engine_->estado().menuHerramientasHabilitado);
    };
    engine_->btnSincDocClick();
    EXPECT_EQ(llamadas_, documentosEsperados(2));
    EXPECT_EQ(periodos, std::vector<std::string>{"2025-12-01 00:00:00 - 2025-12-31 00:00:00"});
    // The button stamps lUltTiempoDoc with the start text of the workstation's time and leaves the
    // scheduled field alone.
    EXPECT_EQ(engine_->estado().lUltTiempoDoc, textoInicioCorrida(engine_->ctx().horaEstacion()));
    EXPECT_EQ(engine_->estado().lbHoraUltSinDoc, "...");
    // After the run the controls are back, and the scheduler shows its Iniciar button as before.
    EXPECT_TRUE(engine_->estado().btnSincDocHabilitado);
    EXPECT_TRUE(engine_->estado().btnIniciarVisible);
    EXPECT_FALSE(engine_->estado().btnDetenerVisible);
    EXPECT_EQ(engine_->gProcesaDocTim, "N");
    // A button run also leaves a ZELTAR_LOG row, closed with status P.
    EXPECT_EQ(filas("SELECT PROCESO, ESTATUS FROM ZELTAR_LOG"), std::vector<std::string>{"DOC | P"});
}

TEST_F(DriversTest, CargaInicialDeArticulosEnOrdenConSusReglas) {
    arrancaConTiendas();
    // Makes the third Shopify account call VariantesParciales instead of Variantes.
    parcialesShopify_[2] = "S";
    engine_->btnSincArtClick();
    // Cut-off 1900-01-01 00:00:00: the button's initial load sends everything.
    const std::string c = " 1900-01-01 00:00:00";
    std::vector<std::string> esperado = {"Amazon 1 Articulos" + c, "Amazon 1 Variantes" + c};
    for (int n = 1; n <= 3; ++n) {
        const std::string ml = "Mercado Libre " + std::to_string(n);
        // Each Mercado Libre account takes four steps, catalogues first.
        for (const char* op : {" Catalogos", " Articulos", " Variantes", " Duplicados"}) esperado.push_back(ml + op + c);
    }
    for (int n = 1; n <= 4; ++n) {
        esperado.push_back("WooCommerce " + std::to_string(n) + " Articulos" + c);
        esperado.push_back("WooCommerce " + std::to_string(n) + " Variantes" + c);
    }
    esperado.insert(esperado.end(), {"Shopify 1 Articulos" + c, "Shopify 1 Variantes" + c, "Shopify 2 Articulos" + c,
                                     "Shopify 2 Variantes" + c, "Shopify 3 Articulos" + c,
                                     "Shopify 3 VariantesParciales" + c, "Magento 1 Articulos sin corte",
                                     "PrestaShop 1 Articulos" + c, "PrestaShop 1 Variantes" + c,
                                     "eBay 1 Articulos sin corte", "Linio 1 Articulos sin corte"});
    EXPECT_EQ(llamadas_, esperado);
    // The article button stamps lUltTiempoArt with reloj_'s starting time and leaves the scheduled
    // field at "...".
    EXPECT_EQ(engine_->estado().lUltTiempoArt, "15/01/26 10:00:00");
    EXPECT_EQ(engine_->estado().lbHoraUltSinArt, "...");
    EXPECT_EQ(filas("SELECT PROCESO, ESTATUS FROM ZELTAR_LOG"), std::vector<std::string>{"ART | P"});
}

TEST_F(DriversTest, ArticulosQueDevuelvenFalsoSaltanSusVariantesYLaSiguienteTiendaSigue) {
    arrancaConTiendas({"O", "O2", "S", "PS"});
    // A false from an account's articles step skips that WooCommerce or Shopify account's
    // variants, and the next account still runs. PrestaShop's Variantes is still called after its
    // false, as the expectation shows.
    workers_["O"]->articulosOk = false;
    workers_["S"]->articulosOk = false;
    workers_["PS"]->articulosOk = false;
    engine_->btnSincArtClick();
    const std::string c = " 1900-01-01 00:00:00";
    EXPECT_EQ(llamadas_, (std::vector<std::string>{"WooCommerce 1 Articulos" + c, "WooCommerce 2 Articulos" + c,
                                                   "WooCommerce 2 Variantes" + c, "Shopify 1 Articulos" + c,
                                                   "PrestaShop 1 Articulos" + c, "PrestaShop 1 Variantes" + c}));
}

// One cut-off case. The hours of both fields go to Conexion.ini through escribeConexion before
// start-up.
struct CasoCorte {
    const char* nombre;
    const char* enviaSoloModif;  // ENVIA_SOLO_MODIF (scheduled runs); nullptr: the button "por actualización"
    const char* horasAuto;
    const char* horasManual;
    const char* corte;
};

class CorteTest : public DriversTest, public ::testing::WithParamInterface<CasoCorte> {};

TEST_P(CorteTest, CorteDeLaCorridaDeArticulos) {
    const CasoCorte& caso = GetParam();
    // Only the scheduled cases store ENVIA_SOLO_MODIF; the button case leaves it unset.
    if (caso.enviaSoloModif) config("ENVIA_SOLO_MODIF", caso.enviaSoloModif);
    escribeConexion(caso.horasAuto, caso.horasManual);
    arrancaConTiendas({"AM"});
    reloj_ = {2026, 1, 15, 16, 45, 10, 0};
    // The stored setting is read only by scheduled runs, so those cases go through the queue and
    // the button case goes straight to btnSincArtPerioClick.
    if (caso.enviaSoloModif)
        corridaProgramada("ART");
    else
        engine_->btnSincArtPerioClick();
    ASSERT_FALSE(llamadas_.empty());
    // Worked cases from 2026-01-15 16:45:10. The button with 48 manual hours cuts at 2026-01-13
    // 16:45:10. Changes-only "S" with 24 manual hours cuts at 2026-01-14 16:45:10. "N", and "S "
    // with its trailing blank, give the full 1900 cut-off. The automatic field's 72 is not used in
    // any case.
    EXPECT_EQ(llamadas_[0], std::string("Amazon 1 Articulos ") + caso.corte);
    // The scheduled run stamps lbHoraUltSinArt and the button stamps lUltTiempoArt, both with
    // reloj_'s time.
    EXPECT_EQ(caso.enviaSoloModif ? engine_->estado().lbHoraUltSinArt : engine_->estado().lUltTiempoArt,
              "15/01/26 16:45:10");
}

INSTANTIATE_TEST_SUITE_P(
    Articulos, CorteTest,
    ::testing::Values(CasoCorte{"BotonPorActualizacion48Horas", nullptr, "72", "48", "2026-01-13 16:45:10"},
                      CasoCorte{"ProgramadaSoloModificadosUsaHorasManuales", "S", "72", "24", "2026-01-14 16:45:10"},
                      CasoCorte{"ProgramadaCompleta", "N", "72", "24", "1900-01-01 00:00:00"},
                      CasoCorte{"ProgramadaSConBlancoEsCompleta", "S ", "72", "24", "1900-01-01 00:00:00"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(DriversTest, CuentaSinConectorSeSaltaSinLinea) {
    arranca();
    // Only the second Shopify account gets a worker. The other enabled accounts (AM, S, L) have
    // none and must be passed over.
    auto w = std::make_unique<RecordingWorker>(llamadas_, StoreKind::Shopify, 2);
    engine_->workers().registrar(StoreKind::Shopify, 2, std::move(w));
    activas_ = {"AM", "S", "S2", "L"};
    engine_->btnSincDocClick();
    EXPECT_EQ(llamadas_, std::vector<std::string>{"Shopify 2 Documentos 2"});
    // The skipped accounts add no line of their own: the log holds only the empty line, the header
    // and the settings load's line.
    EXPECT_EQ(engine_->ctx().mEventos.lines().size(), 3u);  // empty line, header, the load's line
}

TEST_F(DriversTest, SinTiendasActivasLaFilaProgramadaSeCierraConEncabezadoYLineasDeLaCarga) {
    arrancaConTiendas({});
    corridaProgramada("ART");
    EXPECT_TRUE(llamadas_.empty());
    // The scheduled row still closes as P. Its LOG opens with an empty line, then the header with
    // the start time, then the load's lines joined by "\r\n".
    EXPECT_EQ(filas("SELECT ESTATUS, LOG FROM ZELTAR_LOG"),
              std::vector<std::string>{"P | \r\n15/01/26 10:00:00: Proceso de sincronización de artículos... \r\n"
                                       "Tiendas activas: \r\n"
                                       "No se han seleccionado tiendas a sincronizar. Agréguelas desde el configurador."});
    // Nothing ran, so the scheduled article stamp stays "...".
    EXPECT_EQ(engine_->estado().lbHoraUltSinArt, "...");
}

TEST_F(DriversTest, ConLaCargaRealSinTiendasLaFilaGuardaLasLineasDelCargador) {
    // The real settings load, with no accounts configured, replaces the test's load.
    arranca(&ObtenerDatosTienda);
    registraTodos();
    corridaProgramada("DOC");
    EXPECT_TRUE(llamadas_.empty());
    const auto log = filas("SELECT ESTATUS, LOG FROM ZELTAR_LOG");
    ASSERT_EQ(log.size(), 1u);
    // The header text depends on the real clock, so only its start and the loader's lines are
    // matched.
    EXPECT_EQ(log[0].rfind("P | \r\nProceso de sincronización de documentos: ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("\r\nTiendas activas: \r\n"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("No se han seleccionado tiendas a sincronizar. Agréguelas desde el configurador."),
              std::string::npos);
}

TEST_F(DriversTest, SinTiendasActivasElBotonDeDocumentosNoEscribeFila) {
    arrancaConTiendas({});
    engine_->btnSincDocClick();
    // Unlike a scheduled run, a button run with no enabled accounts writes no queue row, stamps
    // nothing and gives its button back.
    EXPECT_TRUE(filas("SELECT * FROM ZELTAR_LOG").empty());
    EXPECT_EQ(engine_->estado().lUltTiempoDoc, "...");
    EXPECT_TRUE(engine_->estado().btnSincDocHabilitado);
}

TEST_F(DriversTest, ElRegistroDeEventosSeVaciaAlEmpezarYSeGuardaEnteroAlTerminar) {
    arrancaConTiendas({"M", "S"});
    // A line from before the run, which the run must empty away.
    engine_->ctx().mEventos.add("línea de antes");
    // A line carrying its own "\r" keeps it inside the stored text, after the "\r\n" that joins
    // log lines.
    workers_["M"]->alTrabajar = [this] { engine_->ctx().mEventos.add("Pedido 1 creado.\rFolio A-1"); };
    corridaProgramada("DOC");
    const auto& lineas = engine_->ctx().mEventos.lines();
    ASSERT_GE(lineas.size(), 3u);
    EXPECT_EQ(lineas[0], "");
    EXPECT_EQ(lineas[1].rfind("Proceso de sincronización de documentos: ", 0), 0u);
    EXPECT_FALSE(engine_->ctx().mEventos.contains("línea de antes"));
    // The row's LOG is the event log's whole text at the end of the run.
    EXPECT_EQ(filas("SELECT LOG FROM ZELTAR_LOG"), std::vector<std::string>{engine_->ctx().mEventos.text()});
    EXPECT_NE(engine_->ctx().mEventos.text().find("\r\nPedido 1 creado.\rFolio A-1"), std::string::npos);
}

TEST_F(DriversTest, EstadoDeLaVentanaDuranteUnaCorridaProgramada) {
    arrancaConTiendas({"AM"});
    EstadoVentana durante;
    workers_["AM"]->alTrabajar = [&] { durante = engine_->estado(); };
    corridaProgramada("DOC");
    EXPECT_TRUE(durante.lSincVisible);
    EXPECT_EQ(durante.lSinc, "Sincronizando Docs...");
    // During a scheduled run the stop button is shown but disabled, so the run cannot be stopped
    // halfway.
    EXPECT_FALSE(durante.btnDetenerHabilitado);
    EXPECT_FALSE(engine_->estado().lSincVisible);
    EXPECT_EQ(engine_->estado().lSinc, "Detenido");
    EXPECT_TRUE(engine_->estado().btnDetenerHabilitado);
    corridaProgramada("ART");
    // The same capture, taken again by the article run, shows the article label.
    EXPECT_EQ(durante.lSinc, "Sincronizando artículos...");
}

TEST_F(DriversTest, CadaCorridaTomaUnIdNuevo) {
    arrancaConTiendas({"AM"});
    std::vector<int> ids;
    workers_["AM"]->alTrabajar = [&] { ids.push_back(engine_->ctx().gProcesoLog); };
    corridaProgramada("DOC");
    // Moves the clock on, so the second queued run is due at a later time than the first.
    reloj_ = reloj_.addMinutes(10);
    corridaProgramada("DOC");
    engine_->btnSincDocClick();
    engine_->Detener();
    engine_->btnSincArtClick();
    // Each run takes a fresh gProcesoLog. The article run calls Amazon twice (articles, then
    // variants), and both calls share one id.
    ASSERT_EQ(ids.size(), 5u);  // three document runs, one article run (two calls)
    EXPECT_GT(ids[0], 0);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[2], ids[3]);
    EXPECT_EQ(ids[3], ids[4]);
}

TEST_F(DriversTest, GuardaLogEscribeUnaFilaPorCuentaEnLaTransaccionPrincipal) {
    arrancaConTiendas({"O", "S"});
    for (const char* code : {"O", "S"}) {
        // Each account writes its own store-log row inside trTrans, with TIENDA_ID 7 or 9, then
        // ends that transaction. Only WooCommerce's row is committed.
        workers_[code]->alTrabajar = [this, code] {
            EngineContext& ctx = engine_->ctx();
            ctx.gLogEvento.clear();
            // addStoreLog ends the line with "\r", which shows in the stored LOG.
            addStoreLog(ctx.gLogEvento, std::string("Artículo enviado a ") + code);
            GuardaLog(ctx, ctx.gLogEvento, ctx.gProcesoLog, code[0] == 'O' ? 7 : 9, "A");
            if (code[0] == 'O')
                ctx.trTrans->commit();
            else
                ctx.trTrans->rollback();  // the store's work rolled back: its row goes too
            ctx.trTrans->start();
        };
        // Keeps each account to a single call, so each writes exactly one row.
        workers_[code]->articulosOk = false;
    }
    engine_->btnSincArtClick();
    EXPECT_EQ(filas("SELECT TIENDA_ID, PROCESO_ID, TIPO, LOG FROM ZELTAR_LOG_EVENTOS"),
              std::vector<std::string>{"7 | " + std::to_string(engine_->ctx().gProcesoLog) +
                                       " | A | Artículo enviado a O\r"});
    // Created at the workstation's time.
    EXPECT_EQ(filas("SELECT FECHA_HORA_CREACION FROM ZELTAR_LOG_EVENTOS"),
              std::vector<std::string>{engine_->ctx().horaEstacion().toString()});
}

TEST_F(DriversTest, DosCuentasEscribenDosFilasConElMismoIdDeCorrida) {
    arrancaConTiendas({"AM", "PS"});
    for (const char* code : {"AM", "PS"}) {
        workers_[code]->alTrabajar = [this, code] {
            EngineContext& ctx = engine_->ctx();
            ctx.mEventos.add(std::string("línea de ") + code);
            GuardaLog(ctx, std::string(code) + "\r", ctx.gProcesoLog, 1, "A");
            ctx.trTrans->commit();
            ctx.trTrans->start();
        };
    }
    corridaProgramada("ART");
    const std::string id = std::to_string(engine_->ctx().gProcesoLog);
    EXPECT_EQ(filas("SELECT PROCESO_ID, TIPO FROM ZELTAR_LOG_EVENTOS"),
              (std::vector<std::string>{id + " | A", id + " | A", id + " | A", id + " | A"}));
    const auto log = filas("SELECT LOG FROM ZELTAR_LOG");
    ASSERT_EQ(log.size(), 1u);
    // The run's own row collects the event lines of both accounts.
    EXPECT_NE(log[0].find("línea de AM"), std::string::npos);
    EXPECT_NE(log[0].find("línea de PS"), std::string::npos);
}

TEST_F(DriversTest, GuardaLogFallidoNoDejaFilaNiLinea) {
    arrancaConTiendas({});
    // Without the table the insert fails.
    ejecuta("DROP TABLE ZELTAR_LOG_EVENTOS");
    EngineContext& ctx = engine_->ctx();
    const size_t lineas = ctx.mEventos.lines().size();
    GuardaLog(ctx, "x\r", 1, 1, "D");
    // The failure adds no event-log line and shows no box.
    EXPECT_EQ(ctx.mEventos.lines().size(), lineas);
    EXPECT_TRUE(ui_.boxes().empty());
}

// Lines a store built whole, without quoting anything: the run's row and the store-log row (saved, then
// completed) hold each at the bounded length with the size of the whole line. The marker is stored as
// written (the Latin-1 columns hold it), and a stored text read back is already bounded: bounding it
// again changes nothing.
TEST_F(DriversTest, CadaLineaGuardadaQuedaAcotadaConSuTamano) {
    arrancaConTiendas({"O"});
    // 1 MiB of '7': far beyond the bound of one stored line.
    const std::string clave(1 << 20, '7');
    workers_["O"]->alTrabajar = [&] {
        EngineContext& ctx = engine_->ctx();
        ctx.mEventos.add("Procesando venta " + clave);
        ctx.gLogEvento.clear();
        ctx.gLogEvento += "Error al procesar documento " + clave + "\r";
        // GuardaLog's returned id lets CompletaLog rewrite that same row later with the longer
        // text.
        const int64_t id = GuardaLog(ctx, ctx.gLogEvento, ctx.gProcesoLog, 7, "D");
        ctx.trTrans->commit();
        ctx.trTrans->start();
        ctx.gLogEvento += "Falló la corrida: " + clave + "\r";
        CompletaLog(ctx, id, ctx.gLogEvento);
        ctx.trTrans->commit();
        ctx.trTrans->start();
    };
    corridaProgramada("DOC");
    const auto cita = [&](const std::string& inicio) { return text::citaRespuesta(inicio + clave, text::kLineaRegistro); };
    const auto tienda = filas("SELECT LOG FROM ZELTAR_LOG_EVENTOS");
    // The store-log row holds both lines, each bounded and ending in "\r".
    EXPECT_EQ(tienda,
              std::vector<std::string>{cita("Error al procesar documento ") + "\r" + cita("Falló la corrida: ") + "\r"});
    const auto log = filas("SELECT LOG FROM ZELTAR_LOG");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\r\n" + cita("Procesando venta ")), std::string::npos) << log[0].substr(0, 300);
    EXPECT_LT(log[0].size(), 3 * text::kLineaRegistro);
    // Worked size: "Procesando venta " (17 bytes) plus 1048576 sevens makes 1048593 bytes. The
    // bounded line keeps kLineaRegistro bytes of it, then the marker with that size.
    EXPECT_NE(log[0].find("Procesando venta " + std::string(text::kLineaRegistro - 17, '7') + " ... (1048593 bytes)"),
              std::string::npos);
    for (const std::string& guardado : {log[0], tienda.at(0)}) EXPECT_EQ(text::acotaLineas(guardado), guardado);
}

TEST_F(DriversTest, DuranteUnaCorridaLosAvisosVanAlRegistroYNoACajas) {
    arrancaConTiendas({"AM"});
    // Inside a run, avisar writes to the event log instead of opening a box.
    workers_["AM"]->alTrabajar = [this] { engine_->ctx().avisar("Aviso de la tienda."); };
    corridaProgramada("DOC");
    EXPECT_TRUE(ui_.boxes().empty());
    EXPECT_TRUE(engine_->ctx().mEventos.contains("Aviso de la tienda."));
    engine_->ctx().avisar("Fuera de corrida.");
    // Once the run is over, the same call opens an information box.
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Fuera de corrida."});
}

TEST_F(DriversTest, CerrarDuranteUnaCorridaLaDetieneEnSuSiguienteBombeoYTermina) {
    arrancaConTiendas({"AM", "M", "S"});
    // Keeps the hook to one close request. Without it, the Cerrar_la_aplicacion called inside the
    // hook would ask again at every pump.
    bool hecho = false;  // once only (the hook must not replace itself while it runs)
    ui_.onPump = [this, &hecho] {
        if (hecho) return;
        hecho = true;
        ui_.answerNext(true);
        // A Yes during a run does not close at once. The connection is still open here, while the
        // run has yet to unwind.
        EXPECT_FALSE(engine_->Cerrar_la_aplicacion());  // not now: the run must unwind first
        EXPECT_TRUE(engine_->ctx().connected());
    };
    workers_["M"]->alTrabajar = [this] {
        // Throws CorridaCancelada, so control never reaches the failure line below and the
        // accounts after Mercado Libre 1 are never called.
        engine_->ctx().pump();
        ADD_FAILURE() << "the run went on after the close";
    };
    corridaProgramada("DOC");
    EXPECT_EQ(llamadas_, (std::vector<std::string>{"Amazon 1 Documentos 1", "Mercado Libre 1 Documentos 1"}));
    // Once the run has unwound, the program is asked to end exactly once, with the database
    // detached and both timers off.
    EXPECT_EQ(ui_.exitRequests(), 1);
    EXPECT_FALSE(engine_->ctx().connected());
    EXPECT_FALSE(engine_->estado().tEjecutaEvento);
    EXPECT_FALSE(engine_->estado().tGrabaEjecuciones);
    // The unfinished run's row stays pending.
    EXPECT_EQ(filas("SELECT ESTATUS FROM ZELTAR_LOG"), std::vector<std::string>{"N"});
}

TEST_F(DriversTest, CerrarConNoDuranteUnaCorridaLaDejaSeguir) {
    arrancaConTiendas({"AM", "M"});
    bool hecho = false;  // once only (the hook must not replace itself while it runs)
    ui_.onPump = [this, &hecho] {
        if (hecho) return;
        hecho = true;
        // A No leaves the run running: both accounts finish all their calls, nothing asks the
        // program to end, and the connection stays open.
        ui_.answerNext(false);
        EXPECT_FALSE(engine_->Cerrar_la_aplicacion());
    };
    workers_["AM"]->alTrabajar = [this] { engine_->ctx().pump(); };
    engine_->btnSincArtClick();
    EXPECT_EQ(llamadas_.size(), 6u);  // Amazon 2 + Mercado Libre 4
    EXPECT_EQ(ui_.exitRequests(), 0);
    EXPECT_TRUE(engine_->ctx().connected());
}

}  // namespace
}  // namespace sorvex::engine::testing
