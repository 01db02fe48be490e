// The catalogue snapshot: counts and pages, the rows it writes, failures of one product and of the
// whole download, the relay forms and the single look-up.
#include "engine/connectors/woocommerce/woocommerce_catalogue.h"

#include "engine/connectors/woocommerce/woocommerce_test_support.h"
#include "platform/text/reply_quote.h"

namespace sorvex::engine::woocommerce::test {
namespace {

using ::testing::ElementsAre;

class WooCommerceCatalogue : public WooCommerceTest {
protected:
    // gProceso is set to 77 so the tests can tell that rows carry ctx.gProceso. attachShop lets
    // the relay fake answer from the same products as the direct shop.
    WooCommerceCatalogue() {
        ctx.gProceso = 77;
        relevo.attachShop(&tienda);
    }
    // The download, then the commit the push would make.
    bool descarga(int cuenta = 1) {
        const bool ok = TemArtWooCm(ctx, cuenta, idTienda[cuenta - 1]);
        // TemArtWooCm leaves its rows in ctx.trTrans uncommitted, so the test commits them the way
        // the calling push would, but only when a transaction is still open.
        if (ctx.trTrans->isActive()) ctx.trTrans->commit();
        return ok;
    }
    std::vector<std::string> pagina() {
        std::vector<std::string> n;
        // Collects the `page` value of every catalogue request so far, in order, so a test can see
        // exactly which pages were asked.
        for (const auto& r : tienda.requestsOf(FakeWooCommerce::Route::Catalogue)) n.push_back(*r.queryParam("page"));
        return n;
    }
    void productos(int n) {
        // The products get no explicit id, so the shop fake assigns them. SKUs are P-1..P-n and
        // titles Producto 1..n.
        for (int i = 1; i <= n; ++i)
            tienda.addProduct({{"sku", "P-" + std::to_string(i)}, {"title", "Producto " + std::to_string(i)}});
    }
    std::vector<std::string> filasSnapshot() {
        return filas("SELECT ID_PRINCIPAL, ID_SECUNDARIO, SKU, ES_VARIANTE, NOMBRE_VARIANTE, OPCION1, OPCION2, OPCION3, "
                     "PROCESO FROM ZELTAR_PRODUCTOS_TEMP ORDER BY PRODUCTO_TEMP_ID");
    }
    std::vector<std::string> lineasDesde(const std::string& primera) {
        const auto& l = ctx.mEventos.lines();
        auto it = std::find(l.begin(), l.end(), primera);
        // The log is returned from the first line equal to `primera` to the end, or an empty list
        // when that line never appears.
        return it == l.end() ? std::vector<std::string>{} : std::vector<std::string>(it, l.end());
    }
};

TEST_F(WooCommerceCatalogue, PagesFollowTheCount) {
    struct Caso {
        int productos;
        std::vector<std::string> paginas;
    };
    // 25 products give 25/10+1 = 3 pages, and 30 give 4, the fourth coming back empty. The second
    // case adds only the 5 products missing from the first.
    for (const Caso& c : {Caso{25, {"1", "2", "3"}}, Caso{30, {"1", "2", "3", "4"}}}) {
        ctx.mEventos.clear();
        productos(c.productos - static_cast<int>(tienda.products().size()));
        const size_t previas = tienda.requestsOf(FakeWooCommerce::Route::Catalogue).size();
        EXPECT_TRUE(descarga()) << eventos();
        const auto todas = pagina();
        // Requests of the earlier case are skipped by the `previas` offset, so only this
        // download's pages are compared.
        EXPECT_EQ(std::vector<std::string>(todas.begin() + static_cast<long>(previas), todas.end()), c.paginas);
        const std::string total = std::to_string(c.paginas.size());
        EXPECT_TRUE(registrada("1 de " + total)) << eventos();
        EXPECT_TRUE(registrada(total + " de " + total));
        // The earlier download's rows are gone: one row per product.
        EXPECT_EQ(cuantas("ZELTAR_PRODUCTOS_TEMP"), c.productos);
    }
}

TEST_F(WooCommerceCatalogue, AnEmptyShopGivesOnePageAndFalse) {
    // A count of 0 still gives one page. That page is empty, so no product row is written and the
    // download reports false.
    EXPECT_FALSE(descarga());
    EXPECT_THAT(pagina(), ElementsAre("1"));
    EXPECT_EQ(ctx.mEventos.lines().back(), "No se encontraron productos");
}

// Without a readable total, pages are asked until an empty one, so no product is left out.
TEST_F(WooCommerceCatalogue, WithoutATotalPagesAreAskedUntilAnEmptyOne) {
    productos(23);
    for (const std::string total : {"", "muchos"}) {
        // Both an absent header and the text "muchos" are unreadable counts, so the pages run 1–4
        // and the empty page 4 ends them.
        tienda.setTotalHeader(total);
        const size_t previas = pagina().size();
        EXPECT_TRUE(descarga());
        EXPECT_EQ(pagina().size() - previas, 4u) << total;
        EXPECT_EQ(cuantas("ZELTAR_PRODUCTOS_TEMP"), 23);
    }
}

TEST_F(WooCommerceCatalogue, ARefusedCountStopsBeforeAnyPage) {
    // Credentials the shop rejects make the count request fail with 401 before any catalogue page
    // is asked.
    tienda.setCredentials("otra", "otro");
    EXPECT_FALSE(descarga(1));
    EXPECT_TRUE(pagina().empty());
    EXPECT_THAT(lineasDesde("No se encontraron productos"),
                ElementsAre("No se encontraron productos",
                            "https://tienda.example.com/wp-json/wc/v3/products?per_page=100&consumer_key=***&"
                            "consumer_secret=***",
                            "", "1- Código: 401."));
    ctx.mEventos.clear();
    EXPECT_FALSE(descarga(2));
    EXPECT_THAT(lineasDesde("No se encontraron productos"), ElementsAre("No se encontraron productos", "1- Código: 401."));
    // The secret text must not appear in any log line for either account.
    EXPECT_FALSE(contiene("cs_secreto"));
}

TEST_F(WooCommerceCatalogue, RowsAsTheShopSentThem) {
    // A 21-character SKU is stored empty, the title is stored trimmed, and "Variable" with a
    // capital V gives ES_VARIANTE "N".
    tienda.addProduct({{"id", 10}, {"sku", "ABCDEFGHIJKLMNOPQRSTU"}, {"title", " Camisa Niño "}, {"type", "Variable"}});
    const int64_t camisa = tienda.addProduct({{"id", 11}, {"sku", " CAM "}, {"title", "Camisa"}, {"type", "variable"}});
    // This variation has four attributes, and the fourth, "Extra", is dropped from the row.
    tienda.addVariation(camisa, {{"id", 12},
                                 {"sku", "CAM-R"},
                                 {"attributes", {{{"option", "Rojo"}}, {{"option", "CH"}}, {{"option", "Algodón"}},
                                                 {{"option", "Extra"}}}}});
    tienda.addVariation(camisa, {{"id", 13}, {"sku", "CAM-A"}, {"attributes", {{{"option", "Azul"}}}}});
    EXPECT_TRUE(descarga());
    // Product rows show the shop's parent_id of 0, while variation rows show their product's id,
    // 11, as ID_SECUNDARIO.
    EXPECT_THAT(filasSnapshot(), ElementsAre("10 | 0 |  | N | Camisa Niño |  |  |  | 77",
                                             "11 | 0 | CAM | S | Camisa |  |  |  | 77",
                                             "12 | 11 | CAM-R |  |  | Rojo | CH | Algodón | 77",
                                             "13 | 11 | CAM-A |  |  | Azul |  |  | 77"));
}

// A page of 100 variations from id `desde`, with the total of pages when the shop sends it.
Reply cienVariaciones(int desde, const std::string& totalPaginas = "") {
    Json lista = Json::array();
    // Each call gives 100 distinct ids, so pages built from different `desde` values never look
    // like a repeated page.
    for (int i = desde; i < desde + 100; ++i) lista.push_back({{"id", i}, {"sku", "V-" + std::to_string(i)}, {"attributes", Json::array()}});
    Reply r = Reply::json(200, lista.dump());
    // With no total-pages text the header is left out, so the connector falls back to the
    // short-page and repeat tests.
    if (!totalPaginas.empty()) r.headers.emplace_back("X-WP-TotalPages", totalPaginas);
    return r;
}

// Every variation is stored, and the pages end even when the shop (or a proxy) ignores the page asked.
TEST_F(WooCommerceCatalogue, EveryVariationOfAProductIsStored) {
    struct Caso {
        std::string nombre;
        int enTienda;  // variations the shop pages itself
        std::vector<std::optional<Reply>> guion;
        size_t pedidas;
        int filas;
    };
    // 115 and 150 variations each take two pages. Three identical pages stop at the second after
    // writing 100 rows, and a total of "2" stops after two full pages, leaving the third scripted
    // reply unasked.
    const Caso casos[] = {
        {"115 in the shop", 115, {}, 2, 115},
        {"150 in the shop", 150, {}, 2, 150},
        {"every page the same", 1, {cienVariaciones(1000), cienVariaciones(1000), cienVariaciones(1000)}, 2, 100},
        {"two pages said", 1, {cienVariaciones(1000, "2"), cienVariaciones(1100, "2"), cienVariaciones(1200, "2")}, 2,
         200},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The shop is emptied for each case, so the single product and its variations are all the
        // rows expected.
        tienda.setProducts({});
        const size_t previas = tienda.requestsOf(FakeWooCommerce::Route::Variations).size();
        const int64_t p = tienda.addProduct({{"sku", "V"}, {"title", "Vaso"}, {"type", "variable"}});
        for (int i = 0; i < c.enTienda; ++i) tienda.addVariation(p, {{"sku", "V-" + std::to_string(i)}});
        tienda.script(FakeWooCommerce::Route::Variations, c.guion);
        EXPECT_TRUE(descarga()) << eventos();
        EXPECT_EQ(tienda.requestsOf(FakeWooCommerce::Route::Variations).size() - previas, c.pedidas);
        EXPECT_EQ(cuantas("ZELTAR_PRODUCTOS_TEMP"), 1 + c.filas);
    }
}

// A product id goes into a request path only when plain: otherwise its variations are not asked.
TEST_F(WooCommerceCatalogue, AProductIdThatIsNotPlainGetsNoVariationsRequest) {
    const Json variacion = Json::array({{{"id", 1}, {"sku", "X-1"}}});
    const std::vector<std::string> raros = {"12/../7", "5?x=1"};
    for (const std::string& id : raros)
        tienda.addProduct({{"id", id}, {"sku", "R" + id}, {"title", "Raro"}, {"type", "variable"}, {"variations", variacion}});
    const int64_t bueno = tienda.addProduct({{"id", 30}, {"sku", "B"}, {"title", "Bueno"}, {"type", "variable"}});
    tienda.addVariation(bueno, {{"id", 31}, {"sku", "B-1"}});
    auto linea = [](const std::string& id) {
        return "PS. Pag. Art. Error:  El identificador de producto \"" + id + "\" no es válido; sus variaciones no se "
               "descargan.";
    };
    // Every request that named a product in its path.
    auto conProducto = [&] {
        std::vector<std::string> rutas;
        for (const auto& r : tienda.store().requests())
            if (r.path().rfind("/wp-json/wc/v3/products/", 0) == 0) rutas.push_back(r.path());
        return rutas;
    };

    EXPECT_FALSE(descarga());
    for (const std::string& id : raros) EXPECT_TRUE(registrada(linea(id))) << eventos();
    EXPECT_THAT(conProducto(), ElementsAre("/wp-json/wc/v3/products/30/variations"));
    // The product rows of the odd ids are still written; only their variation requests are
    // refused.
    EXPECT_EQ(uno("SELECT LIST(ID_PRINCIPAL, ',') FROM (SELECT ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP "
                  "ORDER BY PRODUCTO_TEMP_ID)"),
              "12/../7,5?x=1,30,31");

    for (const std::string& id : raros) {
        ctx.mEventos.clear();
        tienda.store().clearRequests();
        std::string encontrado;
        EXPECT_FALSE(TemArtWooCmIndv(ctx, 1, idTienda[0], "R" + id, encontrado));
        // The single look-up hands back the odd id even though it returns false, because
        // ProdTiendaID is set before the variation step.
        EXPECT_EQ(encontrado, id);
        EXPECT_TRUE(registrada(linea(id))) << eventos();
        EXPECT_THAT(conProducto(), ::testing::IsEmpty());
    }
    std::string encontrado;
    EXPECT_TRUE(TemArtWooCmIndv(ctx, 1, idTienda[0], "B", encontrado)) << eventos();
    EXPECT_THAT(conProducto(), ElementsAre("/wp-json/wc/v3/products/30/variations"));
}

// A product id of a megabyte is never quoted whole: the snapshot row refuses it before any request
// path is built from it, its line names its size, and it costs that product only.
TEST_F(WooCommerceCatalogue, AProductIdOfAMegabyteGetsABoundedLine) {
    // The id is (1 << 20) - 1 sevens plus "/", that is 1048576 bytes, which is the size the error
    // line is expected to state.
    const std::string id = std::string((1 << 20) - 1, '7') + "/";
    tienda.addProduct({{"id", id}, {"sku", "R"}, {"title", "Raro"}, {"type", "variable"},
                       {"variations", Json::array({{{"id", 1}, {"sku", "X-1"}}})}});
    tienda.addProduct({{"id", 30}, {"sku", "B"}, {"title", "Bueno"}});

    EXPECT_FALSE(descarga());
    std::vector<std::string> conError;
    for (const std::string& l : ctx.mEventos.lines())
        if (l.starts_with("PS. Pag. Art. Error:  ")) conError.push_back(l);
    ASSERT_EQ(conError.size(), 1u);
    // The line stays bounded: shorter than the quote limit plus 200 characters, however long the
    // id is.
    EXPECT_LT(conError[0].size(), text::kCitaRespuesta + 200);
    EXPECT_THAT(conError[0], ::testing::HasSubstr("(1048576 bytes)"));
    // The megabyte id's row is refused, so only product 30's row remains and no variation request
    // follows.
    EXPECT_EQ(uno("SELECT LIST(ID_PRINCIPAL, ',') FROM ZELTAR_PRODUCTOS_TEMP"), "30");
}

TEST_F(WooCommerceCatalogue, AProductWhoseVariationsFailCostsThatProductOnly) {
    struct Caso {
        Reply respuesta;
        std::string linea;
    };
    const Caso casos[] = {
        {Reply::json(500, ""), "PS. Pag. Art. Servidor no disponible, inténtelo nuevamente más tarde COD1."},
        {Reply::json(200, "<html></html>"), "PS. Pag. Art. Servidor no disponible, inténtelo nuevamente más tarde COD1."},
        {Reply::json(200, R"({"message": "Sin permiso"})"), "PS. Pag. Art. Error:  Sin permiso"},
    };
    const int64_t a = tienda.addProduct({{"sku", "A"}, {"title", "A"}, {"type", "variable"}});
    tienda.addVariation(a, {{"sku", "A-1"}});
    tienda.addProduct({{"sku", "B"}, {"title", "B"}});
    for (const Caso& c : casos) {
        ctx.mEventos.clear();
        tienda.script(FakeWooCommerce::Route::Variations, {c.respuesta});
        EXPECT_FALSE(descarga());
        EXPECT_TRUE(registrada(c.linea)) << eventos();
        // Product A's row is written before its variations fail, and B is still downloaded after
        // it.
        EXPECT_EQ(uno("SELECT LIST(SKU, ',') FROM (SELECT SKU FROM ZELTAR_PRODUCTOS_TEMP ORDER BY PRODUCTO_TEMP_ID)"),
                  "A,B");
    }
}

TEST_F(WooCommerceCatalogue, ThroughTheRelay) {
    cfg(1).EsOauth = cfg(2).EsOauth = "S";
    productos(3);
    // The first relay count is empty, so the second, " 37 \r\n", is read and gives 37/10+1 = 4
    // pages.
    relevo.script(FakeRelevoWooCommerce::Route::ProductCount, {Reply{.status = 200, .body = ""}});
    relevo.script(FakeRelevoWooCommerce::Route::ProductCount1, {Reply{.status = 200, .body = " 37 \r\n"}});
    EXPECT_TRUE(descarga(1));
    EXPECT_EQ(relevo.requestsOf(FakeRelevoWooCommerce::Route::Products).size(), 4u);
    EXPECT_TRUE(registrada("4 de 4"));

    // No count at all: account 1 asks its third source, account 2 does not; both page until empty.
    for (int cuenta : {1, 2}) {
        relevo.store().clearRequests();
        const size_t tercera = relevo.requestsOf(FakeRelevoWooCommerce::Route::ProductCount2).size();
        const size_t paginas = relevo.requestsOf(FakeRelevoWooCommerce::Route::Products).size();
        for (auto ruta : {FakeRelevoWooCommerce::Route::ProductCount, FakeRelevoWooCommerce::Route::ProductCount1,
                          FakeRelevoWooCommerce::Route::ProductCount2})
            relevo.script(ruta, {Reply::json(500, "")});
        // With every count source returning an empty 500, there is no total. Three products fill
        // page 1, and page 2 comes back empty, so two page requests are made.
        EXPECT_TRUE(descarga(cuenta));
        EXPECT_EQ(relevo.requestsOf(FakeRelevoWooCommerce::Route::ProductCount2).size() - tercera, cuenta == 1 ? 1u : 0u);
        EXPECT_EQ(relevo.requestsOf(FakeRelevoWooCommerce::Route::Products).size() - paginas, 2u);
        // The third source's script is cleared so account 2's pass and later code start without
        // leftover replies.
        relevo.script(FakeRelevoWooCommerce::Route::ProductCount2, {});
    }
}

TEST_F(WooCommerceCatalogue, SingleLookUp) {
    std::string id = "sin cambio";
    // An empty SKU sends no request at all, leaves the out-parameter unchanged, and logs the "not
    // found" line.
    EXPECT_FALSE(TemArtWooCmIndv(ctx, 1, idTienda[0], "", id));
    EXPECT_EQ(id, "sin cambio");
    EXPECT_TRUE(registrada("No se encontraron productos"));
    EXPECT_EQ(relevo.store().requestCount(), 0u);

    tienda.addProduct({{"id", 900}, {"sku", "A&B+1 ñ"}, {"title", "Raro"}});
    id.clear();
    EXPECT_TRUE(TemArtWooCmIndv(ctx, 1, idTienda[0], "A&B+1 ñ", id)) << eventos();
    ctx.trTrans->commit();
    EXPECT_EQ(id, "900");
    // The SKU reaches the relay as the `clave` value unchanged, including "&", "+" and "ñ".
    EXPECT_EQ(relevo.requestsOf(FakeRelevoWooCommerce::Route::Single).back().queryParam("clave"), "A&B+1 ñ");
    EXPECT_EQ(uno("SELECT ID_PRINCIPAL || ' ' || SKU FROM ZELTAR_PRODUCTOS_TEMP"), "900 A&B+1 ñ");

    // The row cannot be written (an id longer than its column): the id is already known.
    const std::string largo(60, '7');
    // A 60-character id is longer than its column, so the insert fails after the id has already
    // been handed back.
    tienda.addProduct({{"id", largo}, {"sku", "LARGO"}, {"title", "Largo"}});
    id.clear();
    EXPECT_FALSE(TemArtWooCmIndv(ctx, 1, idTienda[0], "LARGO", id));
    EXPECT_EQ(id, largo);
    EXPECT_TRUE(contiene("PS. Pag. Art. Error:  ")) << eventos();
}

TEST_F(WooCommerceCatalogue, LoggedAddressesHideKeyAndSecret) {
    // Only the KEY and SECRET values are masked; Tienda and P keep theirs, and the encoded %26
    // inside the secret is hidden with it.
    EXPECT_EQ(urlSinSecretos("https://r/x.php?Tienda=abc&KEY=k1&SECRET=s%262&P=1"),
              "https://r/x.php?Tienda=abc&KEY=***&SECRET=***&P=1");
}

// The older loader: one request, a run number of its own, one row per product.
TEST_F(WooCommerceCatalogue, TheOneRequestLoader) {
    tienda.addProduct({{"id", 21}, {"sku", "A-1"}, {"title", "Uno"}});
    tienda.addProduct({{"id", 22}, {"sku", " B-2 "}, {"title", "Dos"}});
    EXPECT_TRUE(TempArtWooCommerce(ctx, idTienda[0])) << eventos();
    ctx.trTrans->commit();
    // The loader draws its own run number, so it differs from the 77 set by the fixture, and every
    // row carries that new number.
    EXPECT_NE(ctx.gProceso, 77);
    const auto pedidos = tienda.requestsOf(FakeWooCommerce::Route::Catalogue);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].queryParam("filter[limit]"), "1550");
    EXPECT_THAT(filas("SELECT ID_PRINCIPAL, SKU, PROCESO FROM ZELTAR_PRODUCTOS_TEMP ORDER BY PRODUCTO_TEMP_ID"),
                ElementsAre("21 | A-1 | " + std::to_string(ctx.gProceso), "22 | B-2 | " + std::to_string(ctx.gProceso)));

    // A 401 reply with a JSON message is logged with the status and the quoted message after the
    // fixed heading.
    tienda.script(FakeWooCommerce::Route::Catalogue, {Reply::json(401, R"({"message": "No autorizado"})")});
    EXPECT_FALSE(TempArtWooCommerce(ctx, idTienda[0]));
    EXPECT_TRUE(registrada("Error al solicitar el acceso: Código: 401.\r Problema: No autorizado")) << eventos();
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
