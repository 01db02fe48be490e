// The category and Shopify parameter assignments of an account's list.
#include "configurator/articles/category_params.h"

#include "configurator/articles/store_list_test_support.h"
#include "tests/support/fake_config_downloads.h"
#include "tests/support/fake_mercadolibre.h"
#include "tests/support/test_ca.h"

namespace sorvex::articles::test {
namespace {

using testkit::FakeMercadoLibre;
using testkit::FakeShopify;
using testkit::Reply;

// Suite fixture that seeds six articles once; the static ids let each test put any of them into an
// account's list.
class AsignacionTest : public ListaTiendaTest {
protected:
    static void SetUpTestSuite() {
        ListaTiendaTest::SetUpTestSuite();
        sembrar([](db::Transaction& tr) {
            // Accented letters, an eñe and double quotes, to exercise what direccionCategoriaML
            // replaces and removes.
            camara = seed::article(tr, {.key = "CAM-1", .name = "Cámara \"Pro\" Ñandú"});
            clavo = seed::article(tr, {.key = "CLA-1", .name = "Clavo"});
            martillo = seed::article(tr, {.key = "MAR-1", .name = "Martillo uña"});
            pinza = seed::article(tr, {.key = "PIN-1", .name = "Pinza"});
            sin = seed::article(tr, {.key = "SIN-1", .name = "Sin categoría"});
            playera = seed::article(tr, {.key = "PLA-1", .name = "Playera"});
            // A second key, PLA-2, so the Shopify look-up can match an article through a key other
            // than its first.
            seed::articleKey(tr, playera, "PLA-2", seed::keyRole(tr, "Tienda"));
        });
    }
    static inline int64_t camara = 0, clavo = 0, martillo = 0, pinza = 0, sin = 0, playera = 0;

    // Renders the account's list rows as "name|columns" lines; filas yields a multiset, so lines
    // come in byte order, which puts "Clavo" before "Cámara" because the UTF-8 lead byte of á
    // sorts after l.
    std::string listaDe(SeleccionArticulos& s, const std::string& columnas) {
        std::string out;
        for (const auto& f : filas(s.transaccion(),
                                   "SELECT A.NOMBRE, " + columnas + " FROM ZELTAR_CATEGORIAS_ARTICULOS C "
                                   "JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID WHERE C.TIENDA_LINEA_ID = :T",
                                   s.TiendaLineaId))
            out += f + "\n";
        return out;
    }
};

// ---- Mercado Libre categories ----

class CategoriasTest : public AsignacionTest {
protected:
    FakeMercadoLibre ml;
    // The REST helper's HTTP client talks to the fake Mercado Libre server.
    configurator::RestPrincipal rest{net::HttpClient(ml.clientSettings()), ui};
};

TEST_F(CategoriasTest, EveryUncategorisedRowAsksThePredictorAndTheSummaryCountsWhatWasFound) {
    const int t = cuenta("M2");
    // Four rows without a key plus one already set to MLM777, which the run must skip.
    for (int64_t a : {camara, martillo, pinza, sin}) lista(t, a);
    lista(t, clavo, "MLM777");
    // Predictions are registered under the cleaned names the requests carry.
    ml.categoriaPredicha("Camara Pro Nandu", "MLM1055");
    ml.categoriaPredicha("Martillo una", "MLM2000");
    ml.categoriaPredicha("Pinza", "MLM3000");
    // In the list's order (by name): the camera, the hammer, the pliers (refused with 500), the last.
    ml.guion(FakeMercadoLibre::Ruta::Categoria, {FakeMercadoLibre::sigue(), FakeMercadoLibre::sigue(),
                                                  Reply::json(500, R"({"message":"internal_error"})")});
    auto s = abre("M2", t);
    std::vector<std::pair<int, int>> progreso;
    AsignacionParametros a(*s, ui, rest);
    a.progreso = [&](int p, int m) { progreso.emplace_back(p, m); };
    // Server time before the run, to tell a fresh modification stamp from a seeded one.
    db::Timestamp antes = db::serverNow(s->transaccion());
    // Answers Yes to the confirmation question.
    ui.answerNext(true);
    a.AsignaCategoriasML();

    // Only the question and the summary appear: the refused 500 and the unpredicted name are
    // silent not-founds, giving 2 found and 2 not found out of the 4 counted.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                              "Se agregará una categoría en base al nombre a cada artículo que no cuente con una "
                              "categoría\r ¿Desea continuar? ",
                              "El proceso termino correctamente.\rSe enviaron 4 artículos\rCategorías encontradas: 2\r"
                              "Categorías no encontradas: 2"}));
    const auto pedidas = ml.solicitudes(FakeMercadoLibre::Ruta::Categoria);
    // One request per uncategorised row and none for Clavo.
    ASSERT_EQ(pedidas.size(), 4u);
    // Quotes gone and accented letters plain in the query.
    EXPECT_EQ(pedidas[0].queryParam("q"), "Camara Pro Nandu");
    EXPECT_EQ(pedidas[0].queryParam("limit"), "1");
    EXPECT_EQ(pedidas[0].header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(listaDe(*s, "C.CLAVE_CATEGORIA"),
              "Clavo|MLM777\nCámara \"Pro\" Ñandú|MLM1055\nMartillo uña|MLM2000\nPinza|\nSin categoría|\n");
    // A found category stamps its row with the server's time; the others keep theirs.
    db::Query q(s->transaccion(), "SELECT C.FECHA_HORA_ULT_MODIF FROM ZELTAR_CATEGORIAS_ARTICULOS C "
                                  "WHERE C.TIENDA_LINEA_ID = :T AND C.ARTICULO_ID = :A");
    for (int64_t art : {camara, pinza}) {
        q.setParam("T", t);
        q.setParam("A", art);
        q.execute();
        ASSERT_TRUE(q.next());
        const db::Timestamp sello = q.field(0).asTimestamp();
        // The assigned camera row carries a stamp at or after antes; the unassigned pliers row
        // keeps its seeded year 2020.
        if (art == camara)
            EXPECT_GE(sello.toSeconds(), antes.toSeconds());
        else
            EXPECT_EQ(sello.year, 2020);
        // Drains the cursor before the query runs again with the next parameters.
        while (q.next()) {
        }
    }
    EXPECT_EQ(progreso.front(), std::make_pair(0, 4));
    // The final report resets the bar to (0, 4), so the one before it is the last row's (4, 4).
    EXPECT_EQ(progreso[progreso.size() - 2], std::make_pair(4, 4));
    // Closing the dialog discards its uncommitted transaction, so later tests start from the
    // seeded data.
    s->Cierra();
}

TEST_F(CategoriasTest, AListWithoutUncategorisedRowsStillAsksAndChangesNothing) {
    const int t = cuenta("M");
    lista(t, clavo, "MLM777");
    auto s = abre("M", t);
    AsignacionParametros a(*s, ui, rest);
    // Keys and stamps before the run, to show that nothing is touched.
    const std::string antes = listaDe(*s, "C.CLAVE_CATEGORIA, C.FECHA_HORA_ULT_MODIF");
    ui.answerNext(true);
    a.AsignaCategoriasML();
    // With a count of 0 the question is still asked and the summary reports zeros.
    EXPECT_EQ(ui.texts().back(),
              "El proceso termino correctamente.\rSe enviaron 0 artículos\rCategorías encontradas: 0\r"
              "Categorías no encontradas: 0");
    EXPECT_TRUE(ml.solicitudes(FakeMercadoLibre::Ruta::Categoria).empty());
    EXPECT_EQ(listaDe(*s, "C.CLAVE_CATEGORIA, C.FECHA_HORA_ULT_MODIF"), antes);
    s->Cierra();
}

TEST_F(CategoriasTest, TheSelectedArticleAloneGetsItsCategoryOrTheMessageToPickOne) {
    const int t = cuenta("M3");
    lista(t, martillo);
    lista(t, pinza);
    ml.categoriaPredicha("Martillo una", "MLM2000");
    auto s = abre("M3", t);
    AsignacionParametros a(*s, ui, rest);
    // Single-row mode: only the row current in the list is handled.
    a.categoriaATodos = false;
    for (const char* nombre : {"Martillo uña", "Pinza"}) {
        SCOPED_TRACE(nombre);
        // Makes the row with this name current before each run.
        for (int i = 0; i < static_cast<int>(s->listaArt.cuantas()); ++i)
            if (s->listaArt.fila(static_cast<size_t>(i)).texto("NOMBRE") == nombre) s->listaArt.mueveA(i);
        ui.answerNext(true);
        a.AsignaCategoriasML();
    }
    // Each run shows its own question, then success for the hammer and the pick-one message for
    // Pinza, which has no prediction.
    EXPECT_EQ(ui.texts(),
              (std::vector<std::string>{
                  "Se agregará una categoría en base al nombre para el artículo Martillo uña\r ¿Desea continuar? ",
                  "Categoría actualizada correctamenete para el artículo Martillo uña.",
                  "Se agregará una categoría en base al nombre para el artículo Pinza\r ¿Desea continuar? ",
                  "No se encontro una categoría para el artículo Pinza.\rSeleccione una categoría desde la lista. "}));
    EXPECT_EQ(listaDe(*s, "C.CLAVE_CATEGORIA"), "Martillo uña|MLM2000\nPinza|\n");
    s->Cierra();
}

TEST_F(CategoriasTest, AReplyWithoutACategoryCountsAsNotFoundAndOnlyAFailedOneIsShown) {
    const int t = cuenta("M");
    lista(t, martillo);
    ml.categoriaPredicha("Martillo una", "MLM2000");
    auto s = abre("M", t);
    // A client built with a short setting (300), so the late reply of the time-out case runs out
    // quickly.
    configurator::RestPrincipal breve(net::HttpClient(ml.clientSettings(300)), ui);
    AsignacionParametros a(*s, ui, breve);
    struct Caso {
        const char* nombre;
        Reply respuesta;
        std::string aviso;  // how the box starts; empty: no box
    };
    // Refused statuses and replies without a key give an empty key silently; only failures raised
    // while parsing or sending show an error box starting with "Cadena categoria: ".
    const Caso casos[] = {
        {"429", Reply::json(429, R"({"message":"too many requests"})"), ""},
        {"empty list", Reply::json(200, "[]"), ""},
        {"no category in the element", Reply::json(200, R"([{"domain_id":"MLM-X"}])"), ""},
        {"malformed body", Reply::json(200, R"([{"category_id":)"), "Cadena categoria: "},
        {"dropped connection", Reply::dropped(), "Cadena categoria: Connection lost"},
        {"time-out", FakeMercadoLibre::tardia(testkit::kLateReply, "[]"), "Cadena categoria: Connection timeout"},
        {"found", FakeMercadoLibre::sigue(), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ml.guion(FakeMercadoLibre::Ruta::Categoria, {c.respuesta});
        const size_t antes = ui.boxes().size();
        // Called directly, so no question or summary is involved.
        const std::string categoria = a.BuscaCategoriaML(direccionCategoriaML("Martillo uña"));
        EXPECT_EQ(categoria, std::string(c.nombre) == "found" ? "MLM2000" : "");
        if (c.aviso.empty()) {
            EXPECT_EQ(ui.boxes().size(), antes);
        } else {
            ASSERT_EQ(ui.boxes().size(), antes + 1);
            EXPECT_EQ(ui.boxes().back().kind, testkit::FakeUi::Kind::Error);
            // rfind(prefix, 0) == 0 checks that the box text starts with the expected prefix.
            EXPECT_EQ(ui.boxes().back().text.rfind(c.aviso, 0), 0u) << ui.boxes().back().text;
        }
    }
    s->Cierra();
}

// ---- Shopify parameters ----

class ParametrosShopifyTest : public AsignacionTest {
protected:
    // Fake Shopify behind the test CA; connectTo points the shop's host at it.
    testkit::ShopifyDescargas tienda;
    configurator::RestPrincipal rest{
        net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = 5000, .connectTo = tienda.connectTo()}), ui};

    // Access type T stores a ready token; any other type stores none, so a token must be generated
    // from the key and secret.
    static int cuentaShopify(const std::string& tienda, const std::string& tipo = "T",
                             const std::string& secreto = "secreto") {
        return cuenta(tienda, {{"URL", "tienda"},
                             {"TIPO_ACCESO", tipo},
                             {"ACCESS_TOKEN", tipo == "T" ? "shpat_token" : ""},
                             {"KEY", "cliente"},
                             {"SECRET", secreto}});
    }
    // Runs the assignment for every row, answering Yes.
    void asigna(SeleccionArticulos& s, configurator::RestPrincipal* cliente = nullptr) {
        // The fixture's client unless a test passes another one with a different time-out.
        AsignacionParametros a(s, ui, cliente ? *cliente : rest);
        ui.answerNext(true);
        a.AsignaParametrosShopify();
    }
    // Every snapshot row of the account, whatever its PROCESO, so the engine's rows can be checked
    // after a download.
    static std::string snapshot(SeleccionArticulos& s) {
        std::string out;
        for (const auto& f : filas(s.transaccion(),
                                   "SELECT PROCESO, ID_PRINCIPAL, ID_SECUNDARIO, SKU, ES_VARIANTE, NOMBRE_VARIANTE, "
                                   "ID_AUXILIAR, ENC_VARIANTE, OPCION1, OPCION2, OPCION3 FROM ZELTAR_PRODUCTOS_TEMP "
                                   "WHERE TIENDA = :T",
                                   s.TiendaLineaId))
            out += f + "\n";
        return out;
    }
};

TEST_F(ParametrosShopifyTest, WrongClientSecretShowsTheCredentialsMessageAndAssignsNothing) {
    // Client-credential account whose secret the fake shop refuses.
    const int t = cuentaShopify("S", "C", "otro");
    tienda.shop.addProduct(101, {{{"id", 1}, {"sku", "MAR-1"}}});
    tienda.shop.setProductFields(101, {{"product_type", "Herramienta"}, {"vendor", "Truper"}});
    lista(t, martillo);
    auto s = abre("S", t);
    asigna(*s);
    // The credential failure ends the download before any product page, yet the assignment goes
    // on: the single row is looked up, not found and counted in the summary.
    EXPECT_EQ(ui.texts(),
              (std::vector<std::string>{
                  "Se asignaran los parámetros configurados en Shopify para los artículos de la lista.\r ¿Desea continuar? ",
                  "Error revisa tus credenciales de acceso: Error - No se pudo realizar la peticiÓn para obtener el "
                  "access token ",
                  "El proceso termino correctamente.\rSe enviaron 1 artículos\rProductos encontrados: 0\r"
                  "Productos no encontrados: 1"}));
    EXPECT_TRUE(tienda.shop.requestsOf(FakeShopify::Route::Products).empty());
    EXPECT_EQ(listaDe(*s, "C.CLASIFICADOR, C.PARAMETRO1"), "Martillo uña||\n");
    s->Cierra();
}

TEST_F(ParametrosShopifyTest, PagesFollowTheHighestProductIdAndARefusedPageIsAskedAgain) {
    const int t = cuentaShopify("S3");
    const int64_t base = 9007199254740993;  // past what a double holds exactly
    // Ids from base to base+249, so paging has to carry ids a double would round.
    for (int i = 0; i < 250; ++i)
        tienda.shop.addProduct(base + i, {{{"id", 7000 + i}, {"sku", "SKU-" + std::to_string(i)}}});
    // The first products page is answered normally, the second refused with 500.
    tienda.shop.script(FakeShopify::Route::Products,
                       {std::nullopt, Reply::json(500, R"({"message":"Internal Server Error"})")});
    auto s = abre("S3", t);
    asigna(*s);
    // The count is asked once per download.
    EXPECT_EQ(tienda.shop.requestsOf(FakeShopify::Route::ProductCount).size(), 1u);
    // 250 products: four pages; the second is refused and the third asks the same since_id.
    const std::string id99 = std::to_string(base + 99);
    // 250/100 + 2 = 4 pages: since_id 0, then base+99; the refusal leaves ultimo there, so the
    // third page repeats it, and the fourth starts after base+199 and brings the last 50.
    EXPECT_EQ(tienda.shop.productSinceIds(), (std::vector<std::string>{"0", id99, id99, std::to_string(base + 199)}));
    EXPECT_EQ(ui.texts()[1], "Error al solicitar el acceso: \rCódigo: 500.\r Problema: Internal Server Error");
    for (const auto& r : tienda.shop.requestsOf(FakeShopify::Route::Products)) {
        EXPECT_EQ(r.queryParam("limit"), "100");
        EXPECT_EQ(r.header("X-Shopify-Access-Token"), "shpat_token");
    }
    // All 250 variants reach the snapshot despite the refused page, thanks to the spare passes.
    EXPECT_EQ(filas(s->transaccion(), "SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = :T", t),
              std::multiset<std::string>{"250"});
    s->Cierra();
}

TEST_F(ParametrosShopifyTest, TypeAndVendorComeFromTheVariantWhoseSkuIsAKeyOfTheArticle) {
    const int t = cuentaShopify("S2");
    // A Default Title variant, stored with ES_VARIANTE N.
    tienda.shop.addProduct(101, {{{"id", 1}, {"sku", "MAR-1"}, {"title", "Default Title"}, {"inventory_item_id", 11},
                                  {"inventory_policy", "deny"}}},
                           "Martillo");
    // The spaces around the type are trimmed before storing.
    tienda.shop.setProductFields(101, {{"product_type", " Herramienta "}, {"vendor", "Truper"}});
    // A product without variants adds no snapshot row.
    tienda.shop.addProduct(102, nlohmann::json::array(), "Sin variantes");
    // Playera matches through the variant with SKU PLA-2, its second key; X-CHICA matches no
    // article.
    tienda.shop.addProduct(103, {{{"id", 2}, {"sku", "X-CHICA"}, {"title", "Chica"}}, {{"id", 3}, {"sku", "PLA-2"}, {"title", "Grande"}}},
                           "Playera");
    tienda.shop.setProductFields(103, {{"product_type", "Ropa"}, {"vendor", "Marca"}});
    for (int64_t a : {martillo, playera, sin}) lista(t, a);
    // An engine push's snapshot row of the same account, whose option columns hold weight and price.
    sembrar([&](db::Transaction& tr) {
        // PROCESO 7 keeps this row out of the look-up, so Sin categoría stays not found despite
        // its SKU.
        db::Query q(tr, "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA, PROCESO, OPCION2, OPCION3) "
                        "VALUES (-1, 'SIN-1', :T, 7, '1.5', '100.00')");
        q.setParam("T", t);
        q.execute();
    });
    auto s = abre("S2", t);
    asigna(*s);
    // All 3 list rows are counted, 2 of them matched.
    EXPECT_EQ(ui.texts().back(),
              "El proceso termino correctamente.\rSe enviaron 3 artículos\rProductos encontrados: 2\r"
              "Productos no encontrados: 1");
    EXPECT_EQ(listaDe(*s, "C.CLASIFICADOR, C.PARAMETRO1"), "Martillo uña|Herramienta|Truper\nPlayera|Ropa|Marca\nSin categoría||\n");

    // A second run takes the shop's values of that run and leaves one snapshot row per variant.
    tienda.shop.setProductFields(101, {{"product_type", "Herramienta manual"}});
    // Same dialog again; the download deletes only PROCESO 0 rows before inserting the new ones.
    asigna(*s);
    EXPECT_EQ(listaDe(*s, "C.CLASIFICADOR"), "Martillo uña|Herramienta manual\nPlayera|Ropa\nSin categoría|\n");
    // One row per variant after two downloads, with the PROCESO 7 row untouched.
    EXPECT_EQ(snapshot(*s),
              "0|101|1|MAR-1|N|Default Title|11|Martillo|deny|Herramienta manual|Truper\n"
              "0|103|2|X-CHICA|S|Chica||Playera||Ropa|Marca\n"
              "0|103|3|PLA-2|S|Grande||Playera||Ropa|Marca\n"
              "7|||SIN-1||||||1.5|100.00\n");
    s->Cierra();
}

TEST_F(ParametrosShopifyTest, AFailedPageIsReportedAndTheNextAsksFromTheSameProduct) {
    const int t = cuentaShopify("S");
    tienda.shop.addProduct(101, {{{"id", 1}, {"sku", "MAR-1"}}});
    tienda.shop.setProductFields(101, {{"product_type", "Herramienta"}, {"vendor", "Truper"}});
    lista(t, martillo);
    // A client that gives up soon, so the time-out case stays short; not so soon that a busy machine
    // (the sanitizer build among other test programs) lets a prompt reply run out.
    configurator::RestPrincipal breve(
        net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = 1500, .connectTo = tienda.connectTo()}), ui);
    const std::string acceso = "Error al solicitar el acceso: \rCódigo: ";
    const std::string sinConexion =
        "No fue posible conectarse con Shopify.\r Verifique que la información capturada en el configurador sea la "
        "correcta e intente nuevamente.";
    // A 200 reply held past the client's time-out.
    Reply tardia = Reply::json(200, R"({"products":[]})");
    tardia.delay = testkit::kLateReply;
    struct Caso {
        const char* nombre;
        Reply respuesta;
        std::string aviso;  // empty: none
    };
    // Each case scripts only the first products page; the spare pass asks since_id 0 again and
    // gets the product, so the values are assigned in every case.
    const Caso casos[] = {
        {"429", Reply::json(429, R"({"errors":"Exceeded 2 calls per second for api client."})"),
         acceso + "429.\r Problema: Error 1001 - {\"errors\":\"Exceeded 2 calls per second for api client.\"}"},
        {"500 with a message", Reply::json(500, R"({"message":"Internal Server Error"})"),
         acceso + "500.\r Problema: Internal Server Error"},
        {"malformed body", Reply::json(200, R"({"products":[{"id":)"), acceso + "200.\r Problema: Error 1001 - {\"products\":[{\"id\":"},
        {"dropped connection", Reply::dropped(), sinConexion},
        {"time-out", tardia, sinConexion},
        {"empty page", Reply::json(200, R"({"products":[]})"), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        tienda.shop.store().clearRequests();
        tienda.shop.script(FakeShopify::Route::Products, {c.respuesta});
        // A new dialog per case, so each starts from the committed data.
        auto s = abre("S", t);
        const size_t antes = ui.texts().size();
        asigna(*s, &breve);
        const std::vector<std::string> textos = ui.texts();  // question, what the download said, summary
        // The boxes between the question and the summary are what the download reported.
        const std::vector<std::string> avisos(textos.begin() + static_cast<std::ptrdiff_t>(antes) + 1, textos.end() - 1);
        EXPECT_EQ(avisos, c.aviso.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.aviso});
        EXPECT_EQ(tienda.shop.productSinceIds(), (std::vector<std::string>{"0", "0"}));  // one product: two pages
        EXPECT_EQ(listaDe(*s, "C.CLASIFICADOR, C.PARAMETRO1"), "Martillo uña|Herramienta|Truper\n");
        s->Cierra();
    }
}

TEST_F(ParametrosShopifyTest, ACountRequestThatCannotBeMadeEndsTheAssignmentWithNothingChanged) {
    const int t = cuentaShopify("S");
    lista(t, martillo);
    // The count request's connection is dropped.
    tienda.shop.script(FakeShopify::Route::ProductCount, {Reply::dropped()});
    auto s = abre("S", t);
    asigna(*s);
    // The raised error leaves the download before any deletion or product page and is shown by the
    // assignment's catch.
    EXPECT_EQ(ui.texts().back().rfind("Error al guardar datos.\rConnection lost", 0), 0u) << ui.texts().back();
    EXPECT_TRUE(tienda.shop.requestsOf(FakeShopify::Route::Products).empty());
    EXPECT_EQ(listaDe(*s, "C.CLASIFICADOR, C.PARAMETRO1"), "Martillo uña||\n");
    s->Cierra();
}

TEST_F(ParametrosShopifyTest, TheSelectedArticleAloneTakesItsProductsTypeAndVendor) {
    const int t = cuentaShopify("S3");
    tienda.shop.addProduct(101, {{{"id", 1}, {"sku", "MAR-1"}}});
    tienda.shop.setProductFields(101, {{"product_type", "Herramienta"}, {"vendor", "Truper"}});
    tienda.shop.addProduct(102, {{{"id", 2}, {"sku", "PIN-1"}}});
    tienda.shop.setProductFields(102, {{"product_type", "Pinzas"}, {"vendor", "Urrea"}});
    for (int64_t a : {martillo, pinza, sin}) lista(t, a);
    auto s = abre("S3", t);
    AsignacionParametros a(*s, ui, rest);
    // Single-row mode: Martillo also has a product but is never selected, so it stays empty.
    a.parametrosATodos = false;
    for (const char* nombre : {"Pinza", "Sin categoría"}) {
        SCOPED_TRACE(nombre);
        for (int i = 0; i < static_cast<int>(s->listaArt.cuantas()); ++i)
            if (s->listaArt.fila(static_cast<size_t>(i)).texto("NOMBRE") == nombre) s->listaArt.mueveA(i);
        ui.answerNext(true);
        a.AsignaParametrosShopify();
    }
    // Single-row mode uses the category wording in its question and messages.
    EXPECT_EQ(ui.texts(),
              (std::vector<std::string>{
                  "Se agregará una categoría en base al nombre para el artículo Pinza\r ¿Desea continuar? ",
                  "Categoría actualizada correctamenete para el artículo Pinza.",
                  "Se agregará una categoría en base al nombre para el artículo Sin categoría\r ¿Desea continuar? ",
                  "No se encontro una categoría para el artículo Sin categoría.\rSeleccione una categoría desde la "
                  "lista. "}));
    EXPECT_EQ(listaDe(*s, "C.CLASIFICADOR, C.PARAMETRO1"), "Martillo uña||\nPinza|Pinzas|Urrea\nSin categoría||\n");
    s->Cierra();
}

}  // namespace
}  // namespace sorvex::articles::test
