// Start-up: connecting through Conexion.ini, the ERP and schema version checks, the start-up reads
// and the hours fields, closing the program.
#include "engine/core/engine_test_support.h"
#include "platform/ini/ini_file.h"

namespace sorvex::engine::testing {
namespace {

using Box = testkit::FakeUi::Box;
using Kind = testkit::FakeUi::Kind;

// With no Conexion.ini, Conectar fails without trying, and FormShow then reports the Ordaxis
// version check failure and asks for a failure exit. No load runs, the timer stays off and the
// file is not created.
TEST_F(EngineTest, SinConexionIniNoConectaYTerminaConElMensajeDeOrdaxis) {
    crea();
    EXPECT_FALSE(engine_->Conectar());
    EXPECT_TRUE(ui_.boxes().empty());  // no attempt, so no connection message
    EXPECT_FALSE(engine_->FormShow());
    EXPECT_EQ(ui_.boxes(), (std::vector<Box>{{Kind::Information, "", std::string(textos::kVersionOrdaxisFalla)}}));
    EXPECT_EQ(ui_.exitRequests(), 1);
    EXPECT_EQ(ui_.failureExitRequests(), 1);
    EXPECT_FALSE(engine_->ctx().connected());
    EXPECT_EQ(cargas_, 0);
    EXPECT_FALSE(engine_->estado().tGrabaEjecuciones);
    EXPECT_FALSE(fs::exists(archivoConexion()));
}

// Every entry point of an unconnected engine does nothing: no load, no event line and no message
// box.
TEST_F(EngineTest, SinConexionLosBotonesYTimersNoHacenNada) {
    crea();
    engine_->Conectar();
    engine_->VerificaEventos();
    engine_->tEjecutaEventoTimer();
    engine_->btnSincDocClick();
    engine_->btnSincArtClick();
    engine_->btnSincArtPerioClick();
    engine_->Button3Click(1);
    engine_->Iniciar();
    EXPECT_EQ(cargas_, 0);
    EXPECT_TRUE(engine_->ctx().mEventos.lines().empty());
    EXPECT_TRUE(ui_.boxes().empty());
}

// The data folder does not exist, so the attachment fails. Conectar shows its own error box and
// asks for a failure exit, and a later FormShow adds no box of its own.
TEST_F(EngineTest, ConexionFallidaMuestraSuMensajeYNoSigueElArranque) {
    ConexionValues v;
    v.usuario = "SYSDBA";
    v.datos = (db_.folder() / "no-existe").string() + "/";
    v.empresa = "EMPRESA.FDB";
    GuardaConexion(archivoConexion(), v);
    crea();
    EXPECT_FALSE(engine_->Conectar());
    EXPECT_EQ(ui_.boxes(), (std::vector<Box>{{Kind::Error, "", std::string(textos::kNoConecta)}}));
    EXPECT_EQ(ui_.exitRequests(), 1);
    EXPECT_EQ(ui_.failureExitRequests(), 1);
    EXPECT_FALSE(engine_->FormShow());
    EXPECT_EQ(ui_.boxes().size(), 1u);
}

// The status bar shows the database file's name as the company and the user from Conexion.ini.
TEST_F(EngineTest, ConexionMuestraEmpresaYUsuarioEnLaBarraDeEstado) {
    escribeConexion();
    crea();
    ASSERT_TRUE(engine_->Conectar());
    EXPECT_EQ(engine_->estado().empresa, db_.path().filename().string());
    EXPECT_EQ(engine_->estado().usuario, "SYSDBA");
}

// Each case has a test name suffix, the SQL run on the database before start-up, and the
// information box expected from FormShow.
struct CasoVersion {
    const char* nombre;
    const char* preparacion;  // statements separated by ';'
    std::string_view mensaje;  // empty: start-up goes on
};

class VersionTest : public EngineTest, public ::testing::WithParamInterface<CasoVersion> {};

TEST_P(VersionTest, ComprobacionDeVersiones) {
    const CasoVersion& caso = GetParam();
    std::string sql = caso.preparacion;
    // The statements are split on ';'. Each pass takes the text before the next ';' and keeps what
    // follows it; when no ';' is left, find gives npos and the rest is taken whole. For example,
    // "A;B" runs A, then B, then ends. Empty pieces, such as after a trailing ';', are skipped.
    for (size_t p = 0; !sql.empty();) {
        p = sql.find(';');
        const std::string stmt = sql.substr(0, p);
        if (!stmt.empty()) ejecuta(stmt);
        sql = p == std::string::npos ? "" : sql.substr(p + 1);
    }
    // The connection must succeed here, so any failure comes from the checks FormShow runs.
    escribeConexion();
    crea();
    ASSERT_TRUE(engine_->Conectar());
    const bool ok = engine_->FormShow();
    // An empty message marks a case whose checks pass and whose start-up goes on.
    if (caso.mensaje.empty()) {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(ui_.boxes().empty()) << ::testing::PrintToString(ui_.texts());
        EXPECT_EQ(ui_.exitRequests(), 0);
        EXPECT_TRUE(engine_->estado().tGrabaEjecuciones);
        EXPECT_TRUE(engine_->ctx().connected());
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(ui_.boxes(), (std::vector<Box>{{Kind::Information, "", std::string(caso.mensaje)}}));
        EXPECT_EQ(ui_.exitRequests(), 1);
        EXPECT_EQ(ui_.failureExitRequests(), 1);
        // A failed check disconnects and leaves the producer timer off.
        EXPECT_FALSE(engine_->ctx().connected());
        EXPECT_FALSE(engine_->estado().tGrabaEjecuciones);
        // Nothing after the failed check ran: the catalogue snapshots are still there.
        EXPECT_EQ(filas("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP"), std::vector<std::string>{"1"});
    }
}

// A single catalogue snapshot row, which start-up is expected to delete.
constexpr const char* kSnapshot = "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA) VALUES (-1, 'X', 1);";

// Each case runs against the shared test database. The first leaves its versions as they are and
// must pass; the others lower or remove VERSIONES_DB, or lower, raise or remove ZELTAR_VERSION,
// and each expects its own message.
INSTANTIATE_TEST_SUITE_P(
    Arranque, VersionTest,
    ::testing::Values(
        CasoVersion{"Ordaxis1257y107", "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA) VALUES (-1, 'X', 1)", {}},
        CasoVersion{"Ordaxis1256",
                    "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA) VALUES (-1, 'X', 1);"
                    "DELETE FROM VERSIONES_DB;INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (1256)",
                    textos::kVersionOrdaxisBaja},
        CasoVersion{"OrdaxisSinTabla",
                    "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA) VALUES (-1, 'X', 1);"
                    "DROP TABLE VERSIONES_DB",
                    textos::kVersionOrdaxisFalla},
        CasoVersion{"Metadatos106",
                    "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA) VALUES (-1, 'X', 1);"
                    "DELETE FROM ZELTAR_VERSION WHERE VERSION > 106",
                    textos::kMetadatosBajos},
        CasoVersion{"Metadatos108",
                    "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA) VALUES (-1, 'X', 1);"
                    "INSERT INTO ZELTAR_VERSION (VERSION_ID, VERSION) VALUES (-1, 108)",
                    textos::kMetadatosAltos},
        CasoVersion{"MetadatosSinTabla",
                    "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA) VALUES (-1, 'X', 1);"
                    "DROP TABLE ZELTAR_VERSION",
                    textos::kMetadatosFalla}),
    [](const ::testing::TestParamInfo<CasoVersion>& info) { return std::string(info.param.nombre); });

// Once the version checks pass, a failing start-up step shows an error box naming the missing
// table, disconnects, keeps the timer off and asks for a failure exit.
TEST_F(EngineTest, UnPasoDelArranqueQueFallaMuestraElErrorYTerminaComoFallo) {
    // Past the version checks, the snapshot table is gone: the engine would sit without schedules.
    ejecuta("DROP TABLE ZELTAR_PRODUCTOS_TEMP");
    escribeConexion();
    crea();
    ASSERT_TRUE(engine_->Conectar());
    EXPECT_FALSE(engine_->FormShow());
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(ui_.boxes()[0].kind, Kind::Error);
    EXPECT_NE(ui_.boxes()[0].text.find("ZELTAR_PRODUCTOS_TEMP"), std::string::npos) << ui_.boxes()[0].text;
    EXPECT_EQ(ui_.failureExitRequests(), 1);
    EXPECT_FALSE(engine_->ctx().connected());
    EXPECT_FALSE(engine_->estado().tGrabaEjecuciones);
}

// The version texts break their lines with '\r' and contain no '\n'.
TEST(TextosDeVersion, LosSaltosDeLineaSonRetornosDeCarro) {
    EXPECT_NE(textos::kMetadatosBajos.find(".\rEjecute el Configurador_Sorvex.exe"), std::string_view::npos);
    EXPECT_NE(textos::kMetadatosFalla.find("datos.\rVerifique"), std::string_view::npos);
    EXPECT_NE(textos::kMetadatosFalla.find("botón \"Guardar y Conectar\" para"), std::string_view::npos);
    EXPECT_EQ(textos::kMetadatosBajos.find('\n'), std::string_view::npos);
}

// Start-up trims the stored settings except ENVIA_SOLO_MODIF, which keeps its trailing blank.
// MENSAJE_DOCTOS loses its trailing CR LF, and a missing TLS row reads as 0.
TEST_F(EngineTest, ArranqueVaciaInstantaneasYLeeCorreoProgramasYAvisos) {
    ejecuta(kSnapshot);
    config("MAILS_RECEPTOR", " a@b.mx ");
    config("SERVIDOR_SMTP", " smtp.ejemplo.mx ");
    config("MAIL_EMISOR", "envia@ejemplo.mx");
    config("PUERTO", " 587 ");
    config("PASS_EMISOR", " secreta ");
    config("SSL", " 1 ");
    config("ENVIA_SOLO_MODIF", "S ");
    config("NOTIFICA_DOCTOS", " S");
    config("ASUNTO_DOCTOS", "  Pedido [FOLIO] ", true);
    config("MENSAJE_DOCTOS", "<p>Gracias</p>\r\n", true);
    config("CC_DOCTOS", " cc@ejemplo.mx ", true);
    frecuencia(5, "A", "M", 30);
    frecuencia(6, "P", "H", 0, {"08:00"});
    arranca();
    const EngineContext& ctx = engine_->ctx();
    // Start-up empties ZELTAR_PRODUCTOS_TEMP, so the snapshot inserted earlier is gone.
    EXPECT_EQ(filas("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP"), std::vector<std::string>{"0"});
    EXPECT_EQ(ctx.mail.gMAILS_RECEPTOR, "a@b.mx");
    EXPECT_EQ(ctx.mail.gSMTP, "smtp.ejemplo.mx");
    EXPECT_EQ(ctx.mail.gCORREO, "envia@ejemplo.mx");
    EXPECT_EQ(ctx.mail.gPUERTO, "587");
    EXPECT_EQ(ctx.mail.gPASS, "secreta");
    EXPECT_EQ(ctx.mail.gSSL, 1);
    EXPECT_EQ(ctx.mail.gTLS, 0);  // no row
    EXPECT_EQ(ctx.gEnviaSoloArtModif, "S ");  // as stored
    EXPECT_EQ(ctx.mail.gNOTIFICA_DOCTOS, "S");
    EXPECT_EQ(ctx.mail.gASUNTO, "Pedido [FOLIO]");
    EXPECT_EQ(ctx.mail.gMENSAJE, "<p>Gracias</p>");
    EXPECT_EQ(ctx.mail.gCC, "cc@ejemplo.mx");
    // The frequency ids come from the rows given, 5 for articles and 6 for documents. The article
    // time is its 30 minutes, and the document time is 0 because it uses fixed hours.
    EXPECT_EQ(ctx.gFrecuenciaArtID, 5);
    EXPECT_EQ(ctx.stores.gTiempoArt, 30);
    EXPECT_EQ(ctx.gFrecuenciaDocID, 6);
    EXPECT_EQ(ctx.stores.gTiempoPed, 0);
    EXPECT_TRUE(engine_->estado().tGrabaEjecuciones);
    EXPECT_EQ(engine_->gProcesaArtTim, "N");
    EXPECT_EQ(engine_->gProcesaDocTim, "N");
    EXPECT_FALSE(engine_->estado().lSincVisible);
    EXPECT_EQ(engine_->estado().lSinc, "Detenido");
}

// An SSL value that is not a number reads as 0, while TLS keeps 2. With no frequency rows, the ids
// and times are 0.
TEST_F(EngineTest, SslConPalabraEsCeroYSinProgramasLosIdsSonCero) {
    config("SSL", "abc");
    config("TLS", "2");
    arranca();
    EXPECT_EQ(engine_->ctx().mail.gSSL, 0);
    EXPECT_EQ(engine_->ctx().mail.gTLS, 2);
    EXPECT_EQ(engine_->ctx().gFrecuenciaArtID, 0);
    EXPECT_EQ(engine_->ctx().stores.gTiempoPed, 0);
}

// valor is the INICIO_ATM value to store, with nullopt meaning no row.
struct CasoInicio {
    const char* nombre;
    std::optional<std::string> valor;
    bool automatico;
};

class InicioAtmTest : public EngineTest, public ::testing::WithParamInterface<CasoInicio> {};

// Only the exact value "S" starts in automatic mode, with the consumer timer on, one load, and the
// stop button visible. Utilities, the documents button and the hours fields are disabled; stopped
// mode is the reverse.
TEST_P(InicioAtmTest, SoloUnaSMayusculaExactaArrancaEnAutomatico) {
    if (GetParam().valor) config("INICIO_ATM", *GetParam().valor);
    arranca();
    const EstadoVentana& e = engine_->estado();
    EXPECT_EQ(engine_->automatico(), GetParam().automatico);
    EXPECT_EQ(e.tEjecutaEvento, GetParam().automatico);
    EXPECT_EQ(cargas_, GetParam().automatico ? 1 : 0);
    EXPECT_EQ(e.Label1, GetParam().automatico ? textos::kAutomaticaActivada : textos::kAutomaticaDetenida);
    EXPECT_EQ(e.btnIniciarVisible, !GetParam().automatico);
    EXPECT_EQ(e.btnDetenerVisible, GetParam().automatico);
    EXPECT_EQ(e.menuUtileriasVisible, !GetParam().automatico);
    EXPECT_EQ(e.btnSincDocHabilitado, !GetParam().automatico);
    EXPECT_EQ(e.horasHabilitadas, !GetParam().automatico);
}

INSTANTIATE_TEST_SUITE_P(Arranque, InicioAtmTest,
                         ::testing::Values(CasoInicio{"S", "S", true}, CasoInicio{"MinusculaS", "s", false},
                                           CasoInicio{"SConBlanco", "S ", false}, CasoInicio{"N", "N", false},
                                           CasoInicio{"SinFila", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Each case pairs an hours text with the whole days it should give.
struct CasoPeriodo {
    const char* horas;
    int dias;
};

// diasDeHoras rounds up: 25 hours give 2 days, 24 give 1, 1 gives 1 and 0 gives 0. horasEnteras
// accepts outer blanks and a leading '+'. It rejects empty text, letters, an inner blank, a
// suffix, a decimal, and a number too large for an int.
TEST(Periodos, DiasDeHoras) {
    const CasoPeriodo casos[] = {{"72", 3}, {"25", 2}, {"24", 1}, {"1", 1}, {"0", 0}, {" 48 ", 2}, {"+48", 2}};
    for (const auto& c : casos) {
        int h = -1;
        ASSERT_TRUE(horasEnteras(c.horas, h)) << c.horas;
        EXPECT_EQ(diasDeHoras(h), c.dias) << c.horas;
    }
    int h = 0;
    for (const char* malo : {"", "abc", "4 8", "48h", "1.5", "99999999999"}) EXPECT_FALSE(horasEnteras(malo, h)) << malo;
}

class PeriodoArranqueTest : public EngineTest, public ::testing::WithParamInterface<CasoPeriodo> {};

// Both date ranges end at the clock and start dias days earlier, taken from the automatic hours.
// For example, "72" gives 3 days, so 2026-03-07 14:25:30, even though the manual field shows 48.
TEST_P(PeriodoArranqueTest, LasHorasDeConexionIniDanLosPeriodos) {
    escribeConexion(GetParam().horas, "48");
    reloj_ = {2026, 3, 10, 14, 25, 30, 0};
    arranca();
    const EngineContext& ctx = engine_->ctx();
    EXPECT_EQ(engine_->estado().eDiasArticulosT, GetParam().horas);
    EXPECT_EQ(engine_->estado().eDiasArticulosM, "48");
    const db::Timestamp inicio = reloj_.addDays(-GetParam().dias);
    EXPECT_EQ(ctx.dbdtpFechaFin, reloj_);
    EXPECT_EQ(ctx.dbdtpFechaIni, inicio);
    EXPECT_EQ(ctx.dbdtpFechaFinMan, reloj_);
    EXPECT_EQ(ctx.dbdtpFechaIniMan, inicio);
}

INSTANTIATE_TEST_SUITE_P(Arranque, PeriodoArranqueTest,
                         ::testing::Values(CasoPeriodo{"24", 1}, CasoPeriodo{"1", 1}, CasoPeriodo{"0", 0},
                                           CasoPeriodo{"72", 3}),
                         [](const auto& info) { return std::string("Horas") + info.param.horas; });

// With neither hours key in Conexion.ini, both fields show 72.
TEST_F(EngineTest, SinClavesDeHorasLosCamposMuestran72) {
    arranca();
    EXPECT_EQ(engine_->estado().eDiasArticulosT, "72");
    EXPECT_EQ(engine_->estado().eDiasArticulosM, "72");
}

// --- Hours fields

TEST_F(EngineTest, SalirDeHorasManualesConOtroNumeroPreguntaYSiGraba) {
    // Leaving the manual field with a new value asks for confirmation, and a yes writes it under
    // the manual key. Leaving it again with the stored value shows no second box.
    arranca();
    engine_->setHoras("2", "48");
    ui_.answerNext(true);
    engine_->eDiasArticulosMExit();
    EXPECT_EQ(ui_.boxes().back(), (Box{Kind::Confirmation, "", std::string(textos::kGrabarHoras)}));
    EXPECT_EQ(OptieneIni(archivoConexion(), "2"), "48");
    EXPECT_EQ(engine_->estado().eDiasArticulosM, "48");
    // Leaving it again with the stored value asks nothing.
    engine_->eDiasArticulosMExit();
    EXPECT_EQ(ui_.boxes().size(), 1u);
}

// Answering no writes nothing, and the field keeps the typed text, blanks included.
TEST_F(EngineTest, SalirDeHorasManualesConNoNoGrabaYElCampoConservaElValor) {
    arranca();
    engine_->setHoras("2", " 48 ");
    ui_.answerNext(false);
    engine_->eDiasArticulosMExit();
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{std::string(textos::kGrabarHoras)});
    EXPECT_EQ(ini::readString(archivoConexion(), "CONEXION", "HORAS_SINC_MANUAL"), "");
    EXPECT_EQ(engine_->estado().eDiasArticulosM, " 48 ");
}

// Text that is not a whole number gets an information box instead of the confirmation, resets the
// field to 72 and writes neither key.
TEST_F(EngineTest, HorasConLetrasVuelvenA72ConAvisoYNoSeGraba) {
    arranca();
    for (const char* tipo : {"1", "2"}) {
        engine_->setHoras(tipo, "doce");
        if (std::string(tipo) == "1")
            engine_->eDiasArticulosTExit();
        else
            engine_->eDiasArticulosMExit();
        EXPECT_EQ(ui_.boxes().back(), (Box{Kind::Information, "", std::string(textos::kHorasIncorrectas)}));
    }
    EXPECT_EQ(ui_.boxes().size(), 2u);
    EXPECT_EQ(engine_->estado().eDiasArticulosT, "72");
    EXPECT_EQ(engine_->estado().eDiasArticulosM, "72");
    EXPECT_EQ(ini::readString(archivoConexion(), "CONEXION", "HORAS_SINC_AUTO"), "");
    EXPECT_EQ(ini::readString(archivoConexion(), "CONEXION", "HORAS_SINC_MANUAL"), "");
}

// The automatic field writes only its own key, and the manual key stays empty.
TEST_F(EngineTest, HorasAutomaticasSeGrabanBajoSuClave) {
    arranca();
    engine_->setHoras("1", "12");
    ui_.answerNext(true);
    engine_->eDiasArticulosTExit();
    EXPECT_EQ(OptieneIni(archivoConexion(), "1"), "12");
    EXPECT_EQ(ini::readString(archivoConexion(), "CONEXION", "HORAS_SINC_MANUAL"), "");
}

// --- Closing

TEST_F(EngineTest, CerrarConNoConservaVentanaYConexion) {
    // Answering no to the exit question keeps the attachment, asks for no exit and leaves the
    // producer timer on.
    arranca();
    ui_.answerNext(false);
    EXPECT_FALSE(engine_->Cerrar_la_aplicacion());
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{std::string(textos::kSalir)});
    EXPECT_TRUE(engine_->ctx().connected());
    EXPECT_EQ(ui_.exitRequests(), 0);
    EXPECT_TRUE(engine_->estado().tGrabaEjecuciones);
}

// Answering yes disconnects, stops both timers and asks for a normal exit, not a failure exit.
TEST_F(EngineTest, CerrarConSiDesconectaYTermina) {
    arranca();
    ui_.answerNext(true);
    EXPECT_TRUE(engine_->Cerrar_la_aplicacion());
    EXPECT_FALSE(engine_->ctx().connected());
    EXPECT_EQ(ui_.exitRequests(), 1);
    EXPECT_EQ(ui_.failureExitRequests(), 0);
    EXPECT_FALSE(engine_->estado().tGrabaEjecuciones);
    EXPECT_FALSE(engine_->estado().tEjecutaEvento);
}

}  // namespace
}  // namespace sorvex::engine::testing
