/*
 * Tests the catalogue download against the fake relay of the PrestaShop fixture. descarga starts
 * the main transaction when needed, runs TempArtPrestaShop and commits, so instantanea can read
 * back the rows it wrote. offsets lists the ini value of each catalogue request in order. The
 * cases cover an empty catalogue, the reference limit and the variant flag, paging by offset, page
 * count lines with and without a readable count, a relay that ignores the offset, and refused
 * requests.
 */
#include "engine/connectors/prestashop/prestashop_catalogue.h"
#include "engine/connectors/prestashop/prestashop_test_support.h"

namespace sorvex::engine::prestashop::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using R = FakePrestaShopRelay::Route;

class PrestaShopCatalogueTest : public PrestaShopTest {
protected:
    bool descarga() {
        // A transaction left active is reused, so descarga can run several times in one test.
        if (!ctx.trTrans->isActive()) ctx.trTrans->start();
        const bool ok = TempArtPrestaShop(ctx, idTienda);
        // The commit runs even when the download failed, so the rows checked are exactly what that
        // run left behind.
        ctx.trTrans->commit();
        return ok;
    }
    std::vector<std::string> instantanea() {
        // The order by PRODUCTO_TEMP_ID is what lets the expectations list rows in the order the
        // products were added.
        return filas("SELECT ID_PRINCIPAL, ID_SECUNDARIO, SKU, ES_VARIANTE, NOMBRE_VARIANTE, ENC_VARIANTE, PROCESO FROM "
                     "ZELTAR_PRODUCTOS_TEMP ORDER BY PRODUCTO_TEMP_ID");
    }
    std::vector<std::string> offsets() {
        std::vector<std::string> out;
        // "?" marks a catalogue request sent without an ini parameter.
        for (const auto& r : relevo.requestsOf(R::Catalogue)) out.push_back(r.queryParam("ini").value_or("?"));
        return out;
    }
};

TEST_F(PrestaShopCatalogueTest, AnEmptyCatalogueWritesNothing) {
    // With no products, the first reply ends the download: it succeeds, writes nothing and logs no
    // page line.
    EXPECT_TRUE(descarga());
    EXPECT_TRUE(instantanea().empty());
    EXPECT_FALSE(contiene("Página"));
    // at(0) throws if no catalogue request was made, so this also checks that one was sent.
    const auto pedido = relevo.requestsOf(R::Catalogue).at(0);
    EXPECT_THAT(pedido.headerLines, testing::Contains("Content-Type:application/json"));
}

TEST_F(PrestaShopCatalogueTest, StoresEachProductWithItsVariantFlag) {
    // Exactly 20 characters is the largest reference kept, while the 21-character one below is
    // logged and left out.
    relevo.addProduct(FakePrestaShopRelay::product("10", "ABCDEFGHIJKLMNOPQRST"));   // 20 characters
    relevo.addProduct(FakePrestaShopRelay::product("11", "ABCDEFGHIJKLMNOPQRSTU"));  // 21
    // The product built with 2 is expected back with ES_VARIANTE "S"; the one stripped of
    // associations is expected with "N".
    relevo.addProduct(FakePrestaShopRelay::product("12", "VAR-1", 2));
    Json sinAsociaciones = FakePrestaShopRelay::product("13", "SOLO");
    sinAsociaciones.erase("associations");
    relevo.addProduct(sinAsociaciones);
    EXPECT_TRUE(descarga());
    // The process id is read after the download because the download is what sets it.
    const std::string p = std::to_string(ctx.gProceso);
    EXPECT_THAT(instantanea(), ElementsAre("10 | 10 | ABCDEFGHIJKLMNOPQRST | N | Producto 10 | Producto 10 | " + p,
                                           "12 | 12 | VAR-1 | S | Producto 12 | Producto 12 | " + p,
                                           "13 | 13 | SOLO | N | Producto 13 | Producto 13 | " + p));
    EXPECT_TRUE(registrada("  El SKU excede el tamaño máximo de 20 caracteres para la clave: ABCDEFGHIJKLMNOPQRSTU"));
}

// Pages are asked by the number of products read, until the relay answers "[]".
TEST_F(PrestaShopCatalogueTest, PagesUntilTheRelayHasNoMore) {
    // Five products served three at a time: offset 0 returns three, offset 3 returns two, and
    // offset 5 returns "[]".
    for (int i = 1; i <= 5; ++i) relevo.addProduct(FakePrestaShopRelay::product(std::to_string(i), "R-" + std::to_string(i)));
    relevo.setPageSize(3);
    EXPECT_TRUE(descarga());
    EXPECT_THAT(offsets(), ElementsAre("0", "3", "5"));
    EXPECT_EQ(instantanea().size(), 5u);
    // Counting distinct ids confirms that no product was stored twice across pages.
    EXPECT_EQ(uno("SELECT COUNT(DISTINCT ID_PRINCIPAL) FROM ZELTAR_PRODUCTOS_TEMP"), "5");
}

// Each page line carries the page count the relay's product count gives; without a readable count
// the line is the page alone.
TEST_F(PrestaShopCatalogueTest, PageLinesCarryThePageCountWhenTheCountIsRead) {
    // 150 products make a second page. "de 2" then follows from the count divided by the first
    // page's size, rounded up.
    for (int i = 1; i <= 150; ++i)
        relevo.addProduct(FakePrestaShopRelay::product(std::to_string(i), "R-" + std::to_string(i)));
    struct Caso {
        const char* nombre;
        std::optional<Reply> conteo;
        std::vector<std::string> lineas;
    };
    // Each case scripts the count route differently. A refused, dropped or non-JSON count must
    // leave the bare "Página: n" lines, while the download itself still succeeds.
    const Caso casos[] = {
        {"conteo", std::nullopt, {"Página: 1 de 2", "Página: 2 de 2"}},
        {"conteo 500", Reply::json(500, "caído"), {"Página: 1", "Página: 2"}},
        {"sin respuesta", Reply::dropped(), {"Página: 1", "Página: 2"}},
        {"no es JSON", Reply::json(200, "<html/>"), {"Página: 1", "Página: 2"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The log is cleared per case so that each case sees only its own page lines. The snapshot
        // rows pile up, but they are not checked here.
        ctx.mEventos.clear();
        relevo.script(R::ProductCount, {c.conteo});
        EXPECT_TRUE(descarga());
        std::vector<std::string> paginas;
        for (const std::string& l : ctx.mEventos.lines())
            if (l.starts_with("Página")) paginas.push_back(l);
        EXPECT_EQ(paginas, c.lineas) << eventos();
    }
    // Four downloads make four count requests, so the count is asked once per download and never
    // per page.
    EXPECT_EQ(relevo.requestsOf(R::ProductCount).size(), 4u) << "once per download";
}

TEST_F(PrestaShopCatalogueTest, ARelayThatIgnoresTheOffsetEndsAtTheRepeatedPage) {
    for (int i = 1; i <= 3; ++i) relevo.addProduct(FakePrestaShopRelay::product(std::to_string(i), "R-" + std::to_string(i)));
    // The fake then serves the same three products at every offset. The request at offset 3 brings
    // no new id and ends the download, so there are exactly two requests.
    relevo.setIgnoreOffset(true);
    EXPECT_TRUE(descarga());
    EXPECT_THAT(offsets(), ElementsAre("0", "3"));
    EXPECT_EQ(instantanea().size(), 3u);
}

TEST_F(PrestaShopCatalogueTest, ARefusedListFailsTheDownload) {
    // A status of 500 fails the download and quotes the body. A dropped connection fails it with
    // the configuration message. Neither writes any row.
    relevo.script(R::Catalogue, {Reply::json(500, "caído")});
    EXPECT_FALSE(descarga());
    EXPECT_TRUE(registrada("Error al solicitar el acceso: Código: 500.\r Problema: caído")) << eventos();
    relevo.script(R::Catalogue, {Reply::dropped()});
    EXPECT_FALSE(descarga());
    EXPECT_TRUE(registrada("No fue posible conectarse con PrestaShop, verifique que la información capturada en el "
                           "configurador sea la correcta e intente nuevamente."));
    EXPECT_TRUE(instantanea().empty());
}

}  // namespace
}  // namespace sorvex::engine::prestashop::test
