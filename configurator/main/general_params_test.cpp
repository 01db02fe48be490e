// The general parameters, the schedules and the General tab's buttons on a company database with the
// schema installed.
#include "configurator/main/general_params.h"

#include <gtest/gtest.h>

#include "configurator/main/general_tab.h"
#include "configurator/main/main_test_support.h"
#include "configurator/main/schedules.h"
#include "tests/support/seed.h"

namespace sorvex::configurator::test {
namespace {

using testkit::FakeUi;

// Members are built in declaration order: `base`, then `con` on it, then `principal` in a program
// folder beside the database. `frecuencias` comes before `parametros`, so the schedules register
// on `principal` before the parameters do.
class GeneralTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Arranca runs after the members' constructors, so the loaders they registered on
        // `principal` are already in place when start-up loads.
        principal.Arranca();
        // The streamed text is evaluated only when the check fails, so `front()` is then read from
        // a non-empty list.
        ASSERT_TRUE(ui.boxes().empty()) << ui.texts().front();
        ASSERT_TRUE(principal.conectado());
    }
    // Each helper runs in its own transaction through main_test_support; consultaEntero gives -1
    // when the query returns no row.
    int64_t entero(const std::string& sql) { return consultaEntero(*con, sql); }
    std::string texto(const std::string& sql) { return consultaTexto(*con, sql); }
    void ejecuta(const std::string& sql) { ejecutaSql(*con, sql); }
    // Commits before returning, so a later Carga, which restarts trConfig, lists the new article.
    int64_t articulo(const std::string& nombre, bool kit = false) {
        db::Transaction tr(*con);
        tr.start();
        testkit::seed::ArticleSpec a;
        a.name = nombre;
        a.kit = kit;
        const int64_t id = testkit::seed::article(tr, a);
        tr.commit();
        return id;
    }
    std::string valor(const std::string& clave) {
        // COALESCE makes a NULL VALOR read as "", while a missing row reads as "<ninguna>" from
        // consultaTexto.
        return texto("SELECT COALESCE(VALOR, '') FROM ZELTAR_CONFIG WHERE NOMBRE = '" + clave + "'");
    }

    testkit::SchemaDatabase base;
    std::unique_ptr<db::Connection> con = base.connect();
    FakeUi ui;
    Principal principal{opcionesEn(carpetaPrograma(base.path())), ui};
    Frecuencias frecuencias{principal};
    ParametrosGenerales parametros{principal};
};

TEST_F(GeneralTest, UnGuardadoEscribeLasVeinteClavesEnOrdenActualizandoPorElemId) {
    // A row that exists before the save, with a chosen ELEM_ID, shows that a save updates by
    // ELEM_ID and keeps the id.
    ejecuta("INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, VALOR) VALUES (990005, 'PUERTO', '25')");
    parametros.Carga();
    EXPECT_EQ(parametros.valores.textoDe("PUERTO"), "25");
    parametros.valores.texto["PUERTO"] = "587";
    parametros.valores.texto["PASS_EMISOR"] = "clave secreta";
    ASSERT_TRUE(parametros.Guarda());

    // Twenty rows in all: one updated and nineteen inserted, with no duplicate names.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG"), 20);
    EXPECT_EQ(entero("SELECT COUNT(DISTINCT NOMBRE) FROM ZELTAR_CONFIG"), 20);
    EXPECT_EQ(entero("SELECT ELEM_ID FROM ZELTAR_CONFIG WHERE NOMBRE = 'PUERTO'"), 990005);
    EXPECT_EQ(valor("PUERTO"), "587");
    EXPECT_EQ(valor("PASS_EMISOR"), "clave secreta");  // the engine logs in with it
    // The new rows took their ids in the table's order.
    db::Transaction tr(*con);
    tr.start();
    // Leaving out the pre-existing row, ELEM_ID order is insertion order, so it must match
    // kClavesConfig without PUERTO (19 names).
    db::Query q(tr, "SELECT NOMBRE FROM ZELTAR_CONFIG WHERE ELEM_ID <> 990005 ORDER BY ELEM_ID");
    q.execute();
    std::vector<std::string> orden;
    while (q.next()) orden.push_back(q.field(0).asString());
    std::vector<std::string> esperado;
    for (const auto& c : kClavesConfig)
        if (c.nombre != "PUERTO") esperado.emplace_back(c.nombre);
    EXPECT_EQ(orden, esperado);

    // A second save updates every row in place.
    ASSERT_TRUE(parametros.Guarda());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG"), 20);
}

TEST_F(GeneralTest, CadaCodificacionSeLeeYSeEscribeComoSuTablaDice) {
    struct Caso {
        const char* clave;
        const char* guardado;
        bool marcado;
    };
    // "S" counts as checked for SSL because UnoCero only rejects empty and "0", while "1" is
    // unchecked for INICIO_ATM because SiNo accepts only "S".
    const Caso casos[] = {{"SSL", "1", true}, {"SSL", "S", true},  {"SSL", "0", false}, {"SSL", "", false},
                          {"TLS", "1", true}, {"TLS", "0", false}, {"INICIO_ATM", "S", true},
                          {"INICIO_ATM", "1", false}, {"ENVIA_SOLO_MODIF", "N", false},
                          {"NOTIFICA_DOCTOS_ML", "S", true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.clave) + "=" + c.guardado);
        // Each case starts from an empty table, so only the key under test has a stored value when
        // Carga reads it.
        ejecuta("DELETE FROM ZELTAR_CONFIG");
        ejecuta(std::string("INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, VALOR) VALUES (1, '") + c.clave + "', '" +
                c.guardado + "')");
        parametros.Carga();
        EXPECT_EQ(parametros.valores.estaMarcado(c.clave), c.marcado);
    }
    parametros.valores.marcado["SSL"] = true;
    parametros.valores.marcado["TLS"] = false;
    parametros.valores.marcado["INICIO_ATM"] = true;
    ASSERT_TRUE(parametros.Guarda());
    EXPECT_EQ(valor("SSL"), "1");
    EXPECT_EQ(valor("TLS"), "0");
    EXPECT_EQ(valor("INICIO_ATM"), "S");
    // NOTIFICA_DOCTOS was never checked here, so the SiNo key is still written, as "N".
    EXPECT_EQ(valor("NOTIFICA_DOCTOS"), "N");
}

TEST_F(GeneralTest, LosTextosLargosConAcentosYMarcadoresVuelvenIguales) {
    // 2,000 characters: the placeholders, then accented words.
    std::string mensaje = "Estimado [NOMBRE_CLIENTE] ([CLAVE_CLIENTE]): su pedido [FOLIO_DOCTO] de [PLATAFORMA] ";
    size_t caracteres = mensaje.size();
    const char* letras[] = {"ñ", "a", "n", "d", "ú", " ", "a", "c", "c", "i", "ó", "n", " "};
    // Appends one letter string per step and counts characters, not bytes. The accented letters
    // take more than one byte each, so `mensaje` holds 2000 characters and more bytes than that.
    for (size_t i = 0; caracteres < 2000; ++i, ++caracteres) mensaje += letras[i % std::size(letras)];
    parametros.valores.texto["MENSAJE_DOCTOS"] = mensaje;
    parametros.valores.texto["ASUNTO_DOCTOS_ML"] = "Pedido [FOLIO_DOCTO] en [PLATAFORMA]";
    parametros.valores.texto["CC_DOCTOS"] = "uno@correo.example;dos@correo.example;";
    ASSERT_TRUE(parametros.Guarda());
    // MENSAJE_DOCTOS is kept in VALOR_BLOB, so the plain VALOR column reads empty for it.
    EXPECT_EQ(texto("SELECT VALOR FROM ZELTAR_CONFIG WHERE NOMBRE = 'MENSAJE_DOCTOS'"), "");
    parametros.Carga();
    EXPECT_EQ(parametros.valores.textoDe("MENSAJE_DOCTOS"), mensaje);
    EXPECT_EQ(parametros.valores.textoDe("ASUNTO_DOCTOS_ML"), "Pedido [FOLIO_DOCTO] en [PLATAFORMA]");
    EXPECT_EQ(parametros.valores.textoDe("CC_DOCTOS"), "uno@correo.example;dos@correo.example;");
}

TEST_F(GeneralTest, ElArticuloFleteGuardaElIdElegidoYNuncaElDeUnJuego) {
    // The kit and both plain articles share the name "Flete", so only the id can tell them apart.
    const int64_t kit = articulo("Flete", true);
    const int64_t primero = articulo("Flete");
    const int64_t segundo = articulo("Flete");
    parametros.Carga();
    int listados = 0;
    for (const auto& a : parametros.articulosFlete) {
        EXPECT_NE(a.articuloId, kit);
        // Counts the listed articles named "Flete": exactly two, because the kit is left out of
        // the list.
        listados += a.nombre == "Flete";
    }
    EXPECT_EQ(listados, 2);

    // Picks the second article before the first, so a lookup by name could not return both ids.
    for (int64_t elegido : {segundo, primero}) {
        SCOPED_TRACE(elegido);
        parametros.valores.fleteArticuloId = elegido;
        ASSERT_TRUE(parametros.Guarda());
        EXPECT_EQ(valor("FLETE_ARTICULO_ID"), std::to_string(elegido));
        parametros.Carga();
        EXPECT_EQ(parametros.valores.fleteArticuloId, elegido);
        // The picker's text is the name of the picked article, the same for both picks here.
        EXPECT_EQ(parametros.nombreFlete(), "Flete");
    }
    // None picked: stored empty.
    parametros.valores.fleteArticuloId.reset();
    ASSERT_TRUE(parametros.Guarda());
    EXPECT_EQ(valor("FLETE_ARTICULO_ID"), "");

    // A stored kit, a deleted article or text that is no id shows an empty picker.
    const int64_t borrado = articulo("Envío");
    ejecuta("DELETE FROM ARTICULOS WHERE ARTICULO_ID = " + std::to_string(borrado));
    // Three stored values that load as no pick: a kit's id, the deleted id, and text that does not
    // parse as an id.
    for (const std::string& guardado : {std::to_string(kit), std::to_string(borrado), std::string("x")}) {
        SCOPED_TRACE(guardado);
        ejecuta("UPDATE ZELTAR_CONFIG SET VALOR = '" + guardado + "' WHERE NOMBRE = 'FLETE_ARTICULO_ID'");
        parametros.Carga();
        EXPECT_EQ(parametros.valores.fleteArticuloId, std::nullopt);
        EXPECT_EQ(parametros.nombreFlete(), "");
    }
}

TEST_F(GeneralTest, UnGuardadoFallidoMuestraSuMensajeYNoConfirmaNada) {
    parametros.valores.texto["SERVIDOR_SMTP"] = "smtp.correo.example";
    // 101 characters, one more than VALOR holds, on a key that comes after SERVIDOR_SMTP in saving
    // order.
    parametros.valores.texto["MAILS_RECEPTOR"] = std::string(101, 'a');  // VALOR holds 100
    EXPECT_FALSE(parametros.Guarda());
    // One box, and it says what the database refused after the save's own text.
    ASSERT_EQ(ui.texts().size(), 1u);
    // `rfind` at position 0 checks that the box begins with the save's own text followed by a
    // carriage return.
    EXPECT_EQ(ui.texts()[0].rfind("Error al guardar datos.\r", 0), 0u) << ui.texts()[0];
    EXPECT_GT(ui.texts()[0].size(), std::string("Error al guardar datos.\r").size());
    // Nothing reached the table, not even SERVIDOR_SMTP, which precedes the refused key.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG"), 0);
    // The transaction stays usable: fixed, the next save goes through.
    parametros.valores.texto["MAILS_RECEPTOR"] = "admin@correo.example;";
    EXPECT_TRUE(parametros.Guarda());
    EXPECT_EQ(valor("SERVIDOR_SMTP"), "smtp.correo.example");
}

TEST_F(GeneralTest, UnTextoMasLargoQueSuColumnaSeRechazaNombrandoSuCampoSinEscribir) {
    // VALOR's length as the schema declares it; the boxes of the keys kept in VALOR_BLOB have none.
    ASSERT_EQ(parametros.largoValor, 100);
    parametros.rotulos["PUERTO"] = "Puerto";
    for (const auto& clave : kClavesConfig) {
        // Only text keys kept in VALOR are bounded by `largoValor`; check boxes and the picker are
        // skipped.
        if (clave.blob || clave.codificacion != Codificacion::Texto) continue;
        const std::string nombre(clave.nombre);
        SCOPED_TRACE(nombre);
        // A fresh FakeUi per key, so each iteration sees only its own box.
        ui = FakeUi();
        // 100 'a' plus "ñ" is 101 characters and 102 bytes; the message reports 101, so the limit
        // counts characters.
        parametros.valores.texto[nombre] = std::string(100, 'a') + "ñ";
        EXPECT_FALSE(parametros.Guarda());
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"Error al guardar datos.\rEl campo \"" +
                                                       (nombre == "PUERTO" ? std::string("Puerto") : nombre) +
                                                       "\" admite hasta 100 caracteres; el texto escrito tiene 101."});
        EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG"), 0);
        // 99 'a' plus "ñ" is 100 characters, which fits. The value stays in place because every
        // save writes every key, so later keys are tested with the earlier ones valid.
        parametros.valores.texto[nombre] = std::string(99, 'a') + "ñ";  // as long as the column
    }
    // A blob key takes 5000 characters with no limit from `largoValor`.
    parametros.valores.texto["ASUNTO_DOCTOS"] = std::string(5000, 'b');
    EXPECT_TRUE(parametros.Guarda());
    EXPECT_EQ(valor("SERVIDOR_SMTP"), std::string(99, 'a') + "ñ");
    // The cast reads the blob back as text for the comparison.
    EXPECT_EQ(texto("SELECT CAST(VALOR_BLOB AS VARCHAR(8000)) FROM ZELTAR_CONFIG WHERE NOMBRE = 'ASUNTO_DOCTOS'"),
              std::string(5000, 'b'));
}

// ---- Schedules

TEST_F(GeneralTest, UnEsquemaNuevoMuestraAmbosHorariosCadaNMinutosSinHoras) {
    for (Horario* h : {&frecuencias.articulos, &frecuencias.pedidos}) {
        SCOPED_TRACE(h->tipo);
        EXPECT_TRUE(h->cada);
        EXPECT_FALSE(h->aLasHoras);
        EXPECT_EQ(h->minutos, "");
        EXPECT_FALSE(h->gridHabilitado);
        EXPECT_EQ(h->contador, "0 sincronizaciones");
        // The model already holds an id for each schedule while the table is still empty.
        EXPECT_GT(h->frecuencia.frecuenciaId, 0);
    }
    // The rows exist only in the model until a save.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS"), 0);
    frecuencias.articulos.minutos = "15";
    frecuencias.pedidos.cada = false;
    frecuencias.pedidos.aLasHoras = true;
    ASSERT_TRUE(frecuencias.Guarda());
    // "Every N minutes" is stored as OPCION 'M' with its TIEMPO. The hours option is stored as 'H'
    // with TIEMPO NULL, which reads as -1 through COALESCE.
    EXPECT_EQ(texto("SELECT OPCION || '/' || COALESCE(TIEMPO, -1) FROM ZELTAR_FRECUENCIAS WHERE TIPO = 'A'"), "M/15");
    EXPECT_EQ(texto("SELECT OPCION || '/' || COALESCE(TIEMPO, -1) FROM ZELTAR_FRECUENCIAS WHERE TIPO = 'P'"), "H/-1");
    frecuencias.Carga();
    EXPECT_TRUE(frecuencias.pedidos.aLasHoras);
    EXPECT_TRUE(frecuencias.pedidos.gridHabilitado);
    EXPECT_EQ(frecuencias.articulos.minutos, "15");
}

TEST(ReglasHorario, LasOpcionesHabilitanLaRejillaYLeDanElFoco) {
    struct Caso {
        bool cada, aLasHoras;
        bool clic;  // a click on "Sincronizar a las siguientes horas", else leaving "Sincronizar cada"
        bool grid;  // enabled and focused
    };
    const Caso casos[] = {{false, true, true, true}, {true, false, true, false}, {true, false, false, false},
                          {false, true, false, true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.cada) + std::to_string(c.aLasHoras) + std::to_string(c.clic));
        Horario h("A");
        h.cada = c.cada;
        h.aLasHoras = c.aLasHoras;
        // Starts the grid in the opposite state, so the check below proves the call set it.
        h.gridHabilitado = !c.grid;
        // Each call is expected to return the same value it leaves in `gridHabilitado`.
        EXPECT_EQ(c.clic ? ClicEnHoras(h) : SaleDeCada(h), c.grid);
        EXPECT_EQ(h.gridHabilitado, c.grid);
    }
}

TEST_F(GeneralTest, LasHorasSeCuentanAntesDeConfirmar) {
    auto& p = frecuencias.pedidos;
    frecuencias.agregaHora(p, "08:00");
    frecuencias.postHoras(p);
    frecuencias.MuestraFrecuenciasPedidos();
    // One hour gives the singular "sincronizacion", with no "es".
    EXPECT_EQ(p.contador, "1 sincronizacion");
    frecuencias.agregaHora(p, "14:30");
    frecuencias.postHoras(p);
    // MuestraFrecuencias refreshes both counters; the articles schedule still has no hours.
    frecuencias.MuestraFrecuencias();
    EXPECT_EQ(p.contador, "2 sincronizaciones");
    EXPECT_EQ(frecuencias.articulos.contador, "0 sincronizaciones");
    // The counters count hours that are only in the model until `frecuencias.Guarda` commits them.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS"), 0);  // not committed yet
    ASSERT_TRUE(frecuencias.Guarda());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS H JOIN ZELTAR_FRECUENCIAS F ON "
                     "F.FRECUENCIA_ID = H.FRECUENCIA_ID WHERE F.TIPO = 'P'"),
              2);
}

TEST_F(GeneralTest, UnaHoraRepetidaDetieneElBotonAntesDeLosParametros) {
    parametros.valores.texto["SERVIDOR_SMTP"] = "smtp.correo.example";
    auto& a = frecuencias.articulos;
    a.cada = false;
    a.aLasHoras = true;
    frecuencias.agregaHora(a, "09:00");
    frecuencias.agregaHora(a, "09:00");
    // The duplicate hour fails the schedules' save, so Aceptar returns before the parameters and
    // shows only that message.
    EXPECT_FALSE(AceptarParametrosGenerales(frecuencias, parametros, ui));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"La hora ya se encuentra registrada."});
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CONFIG"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS"), 0);

    // Fixed, "Aceptar" saves both and shows the committed state.
    frecuencias.cambiaHora(a, 1, "10:00");
    EXPECT_TRUE(AceptarParametrosGenerales(frecuencias, parametros, ui));
    EXPECT_EQ(ui.texts().back(), "La información se guardo correctamente.");
    EXPECT_EQ(valor("SERVIDOR_SMTP"), "smtp.correo.example");
    // Aceptar reloads after committing, so the counter and grid rows reflect the two stored hours.
    EXPECT_EQ(frecuencias.articulos.contador, "2 sincronizaciones");
    EXPECT_EQ(frecuencias.articulos.horas->filas.size(), 2u);
    EXPECT_TRUE(frecuencias.articulos.aLasHoras);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS"), 2);
}

TEST_F(GeneralTest, SincronizarCadaSoloAceptaMinutosEnterosNoNegativos) {
    parametros.valores.texto["SERVIDOR_SMTP"] = "smtp.correo.example";
    struct Caso {
        const char* minutos;
        bool guarda;
        // The reason defaults to "."; only values past INTEGER's largest value get `tope`.
        const char* razon = ".";
    };
    // TIEMPO is an INTEGER: past its largest value the box says so, never the server's overflow.
    const char* tope = "; el máximo es 2147483647.";
    // Every refused case precedes the two accepted ones, so TIEMPO for 'A' stays absent (-1) until
    // "15" is saved, and then "2147483647" replaces it.
    for (const Caso c : {Caso{"-5", false}, Caso{"abc", false}, Caso{"7.5", false}, Caso{"2147483648", false, tope},
                         Caso{"9999999999", false, tope}, Caso{"99999999999999999999", false}, Caso{"15", true},
                         Caso{"2147483647", true}}) {
        SCOPED_TRACE(c.minutos);
        // Each case must add exactly one box, either the success text or the refusal.
        const size_t antes = ui.boxes().size();
        frecuencias.articulos.cada = true;
        frecuencias.articulos.aLasHoras = false;
        frecuencias.articulos.minutos = c.minutos;
        EXPECT_EQ(AceptarParametrosGenerales(frecuencias, parametros, ui), c.guarda);
        const std::string esperado = c.guarda ? "La información se guardo correctamente."
                                              : "Error al guardar datos.\r'" + std::string(c.minutos) +
                                                    "' no es un número de minutos válido" + c.razon;
        ASSERT_EQ(ui.texts().size(), antes + 1);
        EXPECT_EQ(ui.texts().back(), esperado);
        EXPECT_EQ(entero("SELECT COALESCE(MAX(TIEMPO), -1) FROM ZELTAR_FRECUENCIAS WHERE TIPO = 'A'"),
                  c.guarda ? std::stoll(c.minutos) : -1);
    }
}

TEST_F(GeneralTest, LasNotificacionesReescribenElFleteYDejanLosHorarios) {
    const int64_t flete = articulo("Flete");
    parametros.Carga();
    parametros.valores.fleteArticuloId = flete;
    // AceptarNotificaciones never touches the schedules, so this value is neither saved nor
    // reloaded away.
    frecuencias.articulos.minutos = "30";  // not saved by this tab
    parametros.valores.marcado["NOTIFICA_DOCTOS"] = true;
    EXPECT_TRUE(AceptarNotificaciones(parametros, ui));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"La información se guardo correctamente."});
    // The freight key is rewritten here too, because every parameter save writes every key.
    EXPECT_EQ(valor("FLETE_ARTICULO_ID"), std::to_string(flete));
    EXPECT_EQ(valor("NOTIFICA_DOCTOS"), "S");
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS"), 0);
    EXPECT_EQ(frecuencias.articulos.minutos, "30");
}

}  // namespace
}  // namespace sorvex::configurator::test
