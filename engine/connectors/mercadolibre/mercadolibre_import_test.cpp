// The import of account 1's listings as new Ordaxis articles: preconditions, the scan's paging, the
// checks of each listing, the counters and the summary, and the rollback of a failed import.
#include "engine/connectors/mercadolibre/mercadolibre_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>

#include "engine/connectors/mercadolibre/mercadolibre_test_support.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

namespace t = textosImportacion;

// Pulls account 1's listings through the fake Mercado Libre into the test database and records
// every box, log line and progress step of each run.
class ImportTest : public PullTest {
protected:
    // The scan test looks for (1120, 2) in this list and expects (3, 3) as its last entry.
    std::vector<std::pair<int, int>> avance;  // (maximum, position) of every progress change

    ImportTest() {
        // Account 1 as the utilities window reads it: its own credentials and price list.
        filaTienda("M", {{"CLIENTE_IDENTIFICADOR", aplicacionDe(1).clientId},
                         {"SECRET", aplicacionDe(1).secret},
                         {"PRECIO_EMPRESA_ID", lista}});
        // Committed before any test runs, so the import reads the store row written above.
        confirma();
    }

    // A listing of account 1 without variations unless told, its SKU as SELLER_SKU.
    void publicacion(const std::string& id, const std::string& titulo, const std::string& sku = "",
                     double precio = 116, int variaciones = 0, const std::string& descripcion = "") {
        FakeMercadoLibre::Listado l;
        l.id = id;
        l.titulo = titulo;
        l.precio = precio;
        l.variaciones = variaciones;
        l.descripcion = descripcion;
        // Only a non-empty SKU adds a SELLER_SKU attribute. With an empty one the listing has no
        // SKU at all, as for "Playera" and "Vaso" in the first test.
        if (!sku.empty()) l.atributos = json::array({{{"id", "SELLER_SKU"}, {"value_name", sku}}});
        ml.listado(l);
    }
    // The fake answers the seller's scan with these ids in this order. That order is the position
    // shown in log lines such as "1 - Nombre: ...".
    void escaneo(std::vector<std::string> ids) { ml.publicacionesVendedor(aplicacionDe(1).userId, std::move(ids)); }

    // One import, as "Iniciar" runs it; the engine's main transaction is then started again, so the
    // checks see what the import committed.
    ContadoresImportacion importa() {
        ImportacionArticulosML importacion(ctx);
        // Every progress change is appended, so tests can check both intermediate and final
        // positions of the bar.
        importacion.progreso = [this](int maximo, int posicion) { avance.emplace_back(maximo, posicion); };
        // Inicio runs before Importa; the tests never call Importa alone.
        importacion.Inicio();
        importacion.Importa();
        confirma();
        return importacion.contadores();
    }

    // Builds the single summary box, with its four lines separated by "\r". For example,
    // resumen(2, 1, 1, 5) gives "Artículos nuevos: 2" first and "Artículos procesados: 5" last.
    static std::string resumen(int nuevos, int existentes, int variantes, int procesados) {
        return "Artículos nuevos: " + std::to_string(nuevos) + "\rArtículos Existentes: " + std::to_string(existentes) +
               "\rArtículos Variantes: " + std::to_string(variantes) + "\rArtículos procesados: " +
               std::to_string(procesados);
    }
    // The texts of the boxes shown since the mark.
    size_t marca = 0;
    void marcaCajas() { marca = ui.texts().size(); }
    std::vector<std::string> cajas() const {
        const std::vector<std::string> todas = ui.texts();
        // With no mark set, marca is 0 and every box since the fixture started is returned. This
        // is why the first run in a test sees only its summary.
        return {todas.begin() + static_cast<std::ptrdiff_t>(marca), todas.end()};
    }
    int64_t articulos() { return cuenta("ARTICULOS"); }
    // Counts the staging rows under PROCESO 18. Every test expects 0 after a run, so nothing
    // staged is left behind.
    int64_t etapas() { return escalar("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = 18"); }
    int lineas(const std::string& linea) const {
        int n = 0;
        // Counts whole-line matches only; the bool adds 0 or 1.
        for (const std::string& l : ctx.mEventos.lines()) n += l == linea;
        return n;
    }
};

// Two articles exist already: one by name ("Gorra Roja") and one by key ("K-9"). Five listings
// cover a new one with SKU, a name taken in another letter case, a variant, a SKU equal to a key
// in another case, and a new one without SKU.
TEST_F(ImportTest, CreatesNewListingsAndPassesOverExistingNamesKeysAndVariants) {
    seed::article(tr(), {.name = "Gorra Roja"});
    seed::article(tr(), {.key = "K-9", .name = "Llavero"});
    confirma();
    const int64_t antes = articulos();
    // The trailing space of the title is kept in NOMBRE, while the description's spaces and
    // newline are trimmed from NOTAS_VENTAS.
    publicacion("MLM1", "Taza azul ", "TZ-1", 116, 0, "  Taza de cerámica \n");
    publicacion("MLM2", "GORRA roja", "GR-1");
    publicacion("MLM3", "Playera", "", 100, 3);
    publicacion("MLM4", "Llavero metálico", "k-9");
    // Prices 116 and 58 are stored as 100.00 and 50, so in both cases the stored price is the
    // listing's divided by 1.16.
    publicacion("MLM5", "Vaso", "", 58);
    escaneo({"MLM1", "MLM2", "MLM3", "MLM4", "MLM5"});

    const ContadoresImportacion c = importa();
    // New: Taza and Vaso. Existing: Gorra. Variant: Playera. Processed: all five, including
    // "Llavero metálico", which counts in no other box.
    EXPECT_EQ(cajas(), std::vector<std::string>{resumen(2, 1, 1, 5)});
    EXPECT_EQ(c.procesados, 5);
    EXPECT_EQ(articulos(), antes + 2);
    // The staged ids of the run are gone once it ends.
    EXPECT_EQ(etapas(), 0);
    EXPECT_TRUE(registrado("Iniciando proceso..."));
    EXPECT_TRUE(registrado("1 - Nombre: Taza azul  SKU: TZ-1 ID_ML: MLM1"));
    EXPECT_TRUE(registrado("Ya existe un artículo con el nombre GORRA roja en Ordaxis. "));
    EXPECT_TRUE(registrado("3 - Variante: Playera ID_ML: MLM3"));

    const auto taza = filas(
        "SELECT A.NOMBRE, A.NOTAS_VENTAS, CAST(P.PRECIO AS NUMERIC(18,2)) AS PRECIO, C.CLAVE_ARTICULO, "
        "C.ROL_CLAVE_ART_ID FROM ARTICULOS A JOIN PRECIOS_ARTICULOS P ON P.ARTICULO_ID = A.ARTICULO_ID AND "
        "P.PRECIO_EMPRESA_ID = :LISTA JOIN CLAVES_ARTICULOS C ON C.ARTICULO_ID = A.ARTICULO_ID WHERE A.NOMBRE "
        "STARTING WITH 'Taza'",
        {{"LISTA", lista}});
    ASSERT_EQ(taza.size(), 1u);
    EXPECT_EQ(taza[0].at("NOMBRE"), "Taza azul ");
    EXPECT_EQ(taza[0].at("NOTAS_VENTAS"), "Taza de cerámica");
    EXPECT_EQ(taza[0].at("PRECIO"), "100.00");
    EXPECT_EQ(taza[0].at("CLAVE_ARTICULO"), "TZ-1");
    EXPECT_EQ(taza[0].at("ROL_CLAVE_ART_ID"), "17");
    // Without a SKU: the article and its price, no key.
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM CLAVES_ARTICULOS C JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                      "WHERE A.NOMBRE = 'Vaso'"),
              0);
    EXPECT_EQ(escalar("SELECT CAST(P.PRECIO AS INTEGER) FROM PRECIOS_ARTICULOS P JOIN ARTICULOS A ON "
                      "A.ARTICULO_ID = P.ARTICULO_ID WHERE A.NOMBRE = 'Vaso'"),
              50);
    // The SKU another article has as its key: no line, not counted, nothing written.
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ARTICULOS WHERE NOMBRE = 'Llavero metálico'"), 0);
    // The listing whose SKU "k-9" matches the key "K-9" is treated as taken even though the letter
    // case differs: no article, no "already exists" line.
    EXPECT_FALSE(ctx.mEventos.contains("Llavero metálico en Ordaxis"));

    // Again: the two created ones are now found by name; nothing is created twice.
    marcaCajas();
    // Taza and Vaso now match by name, so existing rises from 1 to 3 and nothing new is written.
    importa();
    EXPECT_EQ(cajas(), std::vector<std::string>{resumen(0, 3, 1, 5)});
    EXPECT_EQ(articulos(), antes + 2);
}

TEST_F(ImportTest, MissingTaxOrPriceListOrARefusedTokenStopsBeforeAnyListingRequest) {
    // Remembers the default tax so the first case can restore it exactly.
    const int64_t impuesto = escalar("SELECT FIRST 1 IMPUESTO_ID FROM IMPUESTOS WHERE ES_PREDET = 'S'");
    struct Caso {
        const char* nombre;
        std::function<void()> prepara, deshace;
        std::vector<std::string> cajas;
        size_t tokens;
    };
    // Each case breaks one precondition, and its deshace restores it. "refused token" restores
    // nothing, so it must remain the last case.
    const Caso casos[] = {
        {"no default tax", [&] { tr().executeImmediate("UPDATE IMPUESTOS SET ES_PREDET = 'N'"); },
         [&] {
             db::Query q(tr(), "UPDATE IMPUESTOS SET ES_PREDET = 'S' WHERE IMPUESTO_ID = :ID");
             q.setParam("ID", impuesto);
             q.execute();
         },
         {std::string(t::kSinImpuesto)}, 0},
        {"no price list",
         [&] { tr().executeImmediate("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = 0 WHERE TIENDA = 'M'"); },
         [&] {
             db::Query q(tr(), "UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = :L WHERE TIENDA = 'M'");
             q.setParam("L", lista);
             q.execute();
         },
         {std::string(t::kSinPrecio)}, 0},
        {"refused token", [&] { tr().executeImmediate("UPDATE ZELTAR_TIENDAS_LINEA SET SECRET = 'otro' WHERE TIENDA = 'M'"); },
         [] {}, {}, 1},
    };
    publicacion("MLM1", "Taza");
    escaneo({"MLM1"});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        c.prepara();
        confirma();
        marcaCajas();
        // Cleared so the check that no event lines were written sees this run only.
        ctx.mEventos.clear();
        // The fake's request list grows across cases, so only the change is compared.
        const size_t tokens = ml.solicitudes(Ruta::Token).size();
        importa();
        EXPECT_EQ(cajas(), c.cajas);
        EXPECT_TRUE(ctx.mEventos.lines().empty());
        EXPECT_EQ(ml.solicitudes(Ruta::Token).size() - tokens, c.tokens);
        EXPECT_TRUE(ml.solicitudes(Ruta::Escaneo).empty());
        // Restored and committed before the next case, so each case meets only its own broken
        // precondition.
        c.deshace();
        confirma();
    }
}

// With total "120", the scan asks 120 / 50 = 2 plus 3 further pages, so 5 pages after the first
// and 6 requests in all. Empty, scroll-only and non-JSON pages are passed over.
TEST_F(ImportTest, TheScanAsksTotalOverFiftyPlusThreeFurtherPagesWithTheFirstScrollIdEncoded) {
    for (const char* id : {"MLM1", "MLM2", "MLM3"}) publicacion(id, std::string("Artículo ") + id);
    ml.guion(Ruta::Escaneo,
             {Reply::json(200, R"({"results":["MLM1"],"scroll_id":"a+b=c","paging":{"total":"120"}})"),
              Reply::json(200, R"({"results":["MLM2"],"scroll_id":"otro"})"),
              Reply::json(200, R"({"scroll_id":"a+b=c"})"),  // no results: passed over
              Reply::json(200, "<html>"),                     // not JSON: passed over
              Reply::json(200, R"({"results":[]})"),
              Reply::json(200, R"({"results":["MLM3"]})")});
    const ContadoresImportacion c = importa();

    const auto scan = ml.solicitudes(Ruta::Escaneo);
    ASSERT_EQ(scan.size(), 6u);
    // Only the first request goes without a scroll_id; it carries the account's token on the
    // seller's search path.
    EXPECT_EQ(scan[0].queryParam("scroll_id"), std::nullopt);
    EXPECT_EQ(scan[0].queryParam("access_token"), aplicacionDe(1).token);
    EXPECT_EQ(scan[0].path(), "/users/" + aplicacionDe(1).userId + "/items/search");
    for (size_t i = 1; i < scan.size(); ++i) {
        // Every later page uses the first scroll_id, even though page two returned "otro".
        EXPECT_EQ(scan[i].queryParam("scroll_id"), "a+b=c");
        // "+" and "=" must reach the target percent-encoded as %2B and %3D.
        EXPECT_NE(scan[i].target.find("scroll_id=a%2Bb%3Dc&"), std::string::npos) << scan[i].target;
        EXPECT_EQ(scan[i].queryParam("limit"), "100");
        EXPECT_EQ(scan[i].queryParam("search_type"), "scan");
    }
    EXPECT_EQ(c.listados, 3);
    // Three lines, one for each page that brought an id (pages 1, 2 and 6).
    EXPECT_EQ(lineas("Descargando datos..."), 3);
    EXPECT_EQ(cajas(), std::vector<std::string>{resumen(3, 0, 0, 3)});
    // The bar: total + 1000 while pages come, then the items listed while they are processed.
    EXPECT_NE(std::find(avance.begin(), avance.end(), std::make_pair(1120, 2)), avance.end());
    EXPECT_EQ(avance.back(), std::make_pair(3, 3));
}

TEST_F(ImportTest, AFailingListingIsRolledBackAndLoggedWhileTheOthersAreCreated) {
    // The trigger refuses only the key 'FALLA'. This makes MLM3 fail inside its own article after
    // earlier rows for it were written.
    tr().executeImmediate("CREATE EXCEPTION E_PRUEBA_CLAVE 'Clave rechazada'");
    tr().executeImmediate("CREATE TRIGGER T_PRUEBA_CLAVE FOR CLAVES_ARTICULOS BEFORE INSERT AS BEGIN "
                          "IF (NEW.CLAVE_ARTICULO = 'FALLA') THEN EXCEPTION E_PRUEBA_CLAVE; END");
    confirma();
    const int64_t antes = articulos();
    // 201 characters is one over the 200 of the article name.
    const std::string largo(201, 'n');
    publicacion("MLM1", largo, "L-1");
    // 21 characters is one over the 20 of a key.
    publicacion("MLM2", "Sku largo", std::string(21, 'S'));
    publicacion("MLM3", "Clave rechazada", "FALLA");
    publicacion("MLM5", "Taza");
    // "MLM/4" has no listing and is not a plain id, so its log line has an empty name before ": ".
    escaneo({"MLM1", "MLM2", "MLM3", "MLM/4", "MLM5"});

    const ContadoresImportacion c = importa();
    EXPECT_EQ(c.nuevos, 1);
    // Only Taza is new, yet all five count as processed, including the four that failed.
    EXPECT_EQ(cajas(), std::vector<std::string>{resumen(1, 0, 0, 5)});
    EXPECT_EQ(articulos(), antes + 1);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ARTICULOS WHERE NOMBRE = 'Taza'"), 1);
    const std::string no = std::string(t::kNoImportado);
    EXPECT_TRUE(registrado(no + largo + ": " + std::string(t::kNombreLargo))) << ctx.mEventos.text();
    EXPECT_TRUE(registrado(no + "Sku largo: " + std::string(t::kSkuLargo)));
    EXPECT_TRUE(registrado(no + ": " + std::string(t::kIdNoValido)));
    EXPECT_TRUE(ctx.mEventos.contains(no + "Clave rechazada: ")) << ctx.mEventos.text();
    // The exception's message reaches the log along with the listing's name.
    EXPECT_TRUE(ctx.mEventos.contains("Clave rechazada")) << ctx.mEventos.text();
    // The article whose key was refused left no rows behind (its tax and price included).
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM IMPUESTOS_ARTICULOS I LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = "
                      "I.ARTICULO_ID WHERE A.ARTICULO_ID IS NULL"),
              0);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM PRECIOS_ARTICULOS P LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = "
                      "P.ARTICULO_ID WHERE A.ARTICULO_ID IS NULL"),
              0);
}

TEST_F(ImportTest, AFailureOutsideTheListingsLeavesNothingOfTheRunAndShowsTheConnectionBox) {
    struct Caso {
        const char* nombre;
        std::function<void()> prepara;
        // False only where the token request fails, before any scan.
        bool escanea = true;  // the scan is asked before the failure
    };
    const Caso casos[] = {
        {"token request dropped", [&] { ml.guion(Ruta::Token, {Reply::dropped()}); }, false},
        {"first page not JSON", [&] { ml.guion(Ruta::Escaneo, {Reply::json(200, "no es json")}); }},
        {"first page refused", [&] { ml.guion(Ruta::Escaneo, {Reply::json(500, R"({"message":"boom"})")}); }},
        {"later page dropped", [&] { ml.guion(Ruta::Escaneo, {FakeMercadoLibre::sigue(), Reply::dropped()}); }},
        {"staged ids cannot be deleted at the end",
         [&] {
             // The trigger refuses every delete from the staging table, so the run fails at its
             // very end. It is never dropped, so this case must remain last.
             tr().executeImmediate("CREATE EXCEPTION E_PRUEBA_TEMP 'Borrado rechazado'");
             tr().executeImmediate("CREATE TRIGGER T_PRUEBA_TEMP FOR ZELTAR_PRODUCTOS_TEMP BEFORE DELETE AS BEGIN "
                                   "EXCEPTION E_PRUEBA_TEMP; END");
             confirma();
         }},
    };
    publicacion("MLM1", "Taza");
    publicacion("MLM2", "Vaso");
    escaneo({"MLM1", "MLM2"});
    const int64_t antes = articulos();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Scripts take effect without a commit; only the trigger case commits itself.
        c.prepara();
        marcaCajas();
        const size_t escaneos = ml.solicitudes(Ruta::Escaneo).size();
        importa();
        EXPECT_EQ(cajas(), std::vector<std::string>{std::string(t::kSinConexion)});
        // Compares whether any scan request was made this run with what the case expects.
        EXPECT_EQ(ml.solicitudes(Ruta::Escaneo).size() > escaneos, c.escanea);
        EXPECT_EQ(articulos(), antes);
        // Even when the final delete is refused, no staged row from the run remains.
        EXPECT_EQ(etapas(), 0);
    }
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
