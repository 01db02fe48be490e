// The catalogue snapshot against the fake shop: paging by since_id, retries of unreadable pages,
// refusals, the rows written, the location download and the look-up by title.
#include "engine/connectors/shopify/shopify_snapshot.h"

#include "engine/connectors/shopify/shopify_test_support.h"

namespace sorvex::engine::shopify::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A variant with every member the snapshot reads.
Json variante(int64_t id, const std::string& sku, const std::string& titulo = "Default Title") {
    // Ids are derived so rows can be checked: inventory_item_id is ten times the variant id, so
    // variant 11 gives 110.
    return {{"id", id},
            {"sku", sku},
            {"title", titulo},
            {"inventory_item_id", id * 10},
            {"inventory_policy", "deny"},
            {"weight", 1.5},
            {"price", "80.00"},
            {"compare_at_price", "100.00"}};
}

class ShopifySnapshotTest : public ShopifyTest {
protected:
    // Runs the whole-catalogue snapshot, which also draws a fresh gProceso.
    bool descarga() { return TempArtShopify(ctx, tienda(), kBase, "shpat_token"); }
    std::vector<std::string> lineas() const { return ctx.mEventos.lines(); }
    // Commits ctx.trTrans, where the snapshot writes its rows, before reading the table ordered by
    // PRODUCTO_TEMP_ID.
    std::vector<std::string> instantanea(const std::string& columnas) {
        ctx.trTrans->commit();
        return filas("SELECT " + columnas + " FROM ZELTAR_PRODUCTOS_TEMP ORDER BY PRODUCTO_TEMP_ID");
    }
    std::string cuantasFilas() {
        ctx.trTrans->commit();
        return uno("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP");
    }
    // Adds products desde..desde+cuantos-1, each with one variant whose id is the product id times
    // 1000 and whose SKU is K followed by the product id.
    void productos(int64_t desde, int cuantos) {
        for (int64_t id = desde; id < desde + cuantos; ++id)
            shop.addProduct(id, Json::array({variante(id * 1000, "K" + std::to_string(id))}));
    }
};

// A count of 0 gives m = 1, so two pages are asked, both from since_id 0.
TEST_F(ShopifySnapshotTest, anEmptyShopAsksTwoPagesAndSucceeds) {
    EXPECT_TRUE(descarga());
    EXPECT_THAT(shop.productSinceIds(), ElementsAre("0", "0"));
    EXPECT_THAT(lineas(), ElementsAre("Página: 0 de 1", "Página: 1 de 1"));
    EXPECT_GT(ctx.gProceso, 0);
}

// With 100 products, m = 100/100 + 1 = 2, so three pages are asked. The first moves since_id to
// 100, and the next two find nothing after it.
TEST_F(ShopifySnapshotTest, pagesFollowTheLargestProductIdAndNeverPassTheCount) {
    productos(1, 100);
    EXPECT_TRUE(descarga());
    EXPECT_THAT(shop.productSinceIds(), ElementsAre("0", "100", "100"));
    EXPECT_TRUE(registrada("Página: 2 de 2"));
    EXPECT_EQ(cuantasFilas(), "100");
    const auto paginas = shop.requestsOf(FakeShopify::Route::Products);
    EXPECT_EQ(paginas[0].header("Content-Type"), "application/json");
    EXPECT_EQ(paginas[0].header("X-Shopify-Access-Token"), "shpat_token");
    EXPECT_EQ(paginas[0].header("Accept-Encoding"), "identity");
    EXPECT_EQ(paginas[0].queryParam("limit"), "100");
}

// Product 7 has a default variant and an optioned one with a null compare_at_price, product 8 a
// SKU of exactly 20 characters, and product 9 one of 21.
TEST_F(ShopifySnapshotTest, rowsCarryTheVariantAsSent) {
    Json nula = variante(21, "SKU-COLOR", "Rojo / M");
    nula["compare_at_price"] = nullptr;
    shop.addProduct(7, Json::array({variante(11, "SKU-1"), nula}), "Camión");
    shop.addProduct(8, Json::array({variante(31, "12345678901234567890")}));
    shop.addProduct(9, Json::array({variante(41, "123456789012345678901")}));
    EXPECT_TRUE(descarga());
    EXPECT_TRUE(registrada("  El SKU excede el tamaño máximo de 20 caracteres para la clave: 123456789012345678901"));
    // The skipped variant's product still moves since_id.
    EXPECT_THAT(shop.productSinceIds(), ElementsAre("0", "9"));
    const std::string p = std::to_string(ctx.gProceso), t = std::to_string(tienda());
    // The null compare_at_price shows as an empty last column, and the 21-character SKU has no
    // row.
    EXPECT_THAT(instantanea("ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, PROCESO, ES_VARIANTE, NOMBRE_VARIANTE, "
                            "ID_AUXILIAR, ENC_VARIANTE, OPCION1, OPCION2, OPCION3, OPCION4"),
                ElementsAre("7 | 11 | SKU-1 | " + t + " | " + p + " | N | Default Title | 110 | Camión | deny | 1.5 | 80.00 | 100.00",
                            "7 | 21 | SKU-COLOR | " + t + " | " + p + " | S | Rojo / M | 210 | Camión | deny | 1.5 | 80.00 | ",
                            "8 | 31 | 12345678901234567890 | " + t + " | " + p +
                                " | N | Default Title | 310 | Producto | deny | 1.5 | 80.00 | 100.00"));
}

// The SKU column holds 20 characters: "Ñ" and "Ú" take two bytes each but count as one.
TEST_F(ShopifySnapshotTest, theSkuLimitCountsCharactersNotBytes) {
    // justo is 20 characters in 22 bytes; largo is 21 characters.
    const std::string justo = "CAMISA-ÑANDÚ-0000001", largo = "CAMISA-ÑANDÚ-00000012";
    ASSERT_EQ(justo.size(), 22u);
    shop.addProduct(7, Json::array({variante(11, justo), variante(12, largo)}), "Camisa");
    const std::string lineaLargo = "  El SKU excede el tamaño máximo de 20 caracteres para la clave: " + largo;
    // Reads one snapshot's rows only, so the look-up rows under gProceso 5 stay apart from the
    // full download's.
    auto deProceso = [&](int proceso) {
        ctx.trTrans->commit();
        return filas("SELECT ID_SECUNDARIO, SKU FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = " + std::to_string(proceso) +
                     " ORDER BY PRODUCTO_TEMP_ID");
    };

    EXPECT_TRUE(descarga());
    EXPECT_TRUE(registrada(lineaLargo)) << eventos();
    EXPECT_FALSE(registrada("  El SKU excede el tamaño máximo de 20 caracteres para la clave: " + justo));
    EXPECT_THAT(deProceso(ctx.gProceso), ElementsAre("11 | " + justo));

    ctx.mEventos.clear();
    // The look-up keeps the current gProceso instead of drawing a new one.
    ctx.gProceso = 5;
    std::string id, error2;
    EXPECT_TRUE(TempArtShopifyInd(ctx, tienda(), "Camisa", kBase, "shpat_token", id, error2));
    EXPECT_EQ(id, "7");
    EXPECT_TRUE(registrada(lineaLargo)) << eventos();
    // The look-up reads the product twice.
    EXPECT_THAT(deProceso(5), ElementsAre("11 | " + justo, "11 | " + justo));
}

// Three unparsable 200 replies use three retries; the fourth request gets the normal answer and
// both products are stored.
TEST_F(ShopifySnapshotTest, anUnreadablePageIsAskedAgainUntilItParses) {
    productos(1, 2);
    const Reply roto = Reply::json(200, "<html>");
    shop.script(FakeShopify::Route::Products, {roto, roto, roto});
    EXPECT_TRUE(descarga());
    EXPECT_THAT(lineas(), ElementsAre("Página: 0 de 1", "1.Reintento...", "2.Reintento...", "3.Reintento...",
                                      "Página: 1 de 1"));
    EXPECT_EQ(cuantasFilas(), "2");
}

// "[]" parses but is not an object, so it counts as unreadable; the seven scripted replies cover
// the first request and six retries.
TEST_F(ShopifySnapshotTest, aPageStillUnreadableAfterSixRetriesFails) {
    const Reply roto = Reply::json(200, "[]");
    shop.script(FakeShopify::Route::Products, std::vector<std::optional<Reply>>(7, roto));
    EXPECT_FALSE(descarga());
    EXPECT_TRUE(registrada("6.Reintento..."));
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Products).size(), 7u);
}

// With 150 products, std::nullopt lets the first page get the normal answer and the second is
// refused, so only the first page's 100 rows remain.
TEST_F(ShopifySnapshotTest, aRefusedPageEndsTheDownloadKeepingTheRowsWritten) {
    productos(1, 150);
    shop.script(FakeShopify::Route::Products, {std::nullopt, Reply::json(401, "Unauthorized")});
    EXPECT_FALSE(descarga());
    EXPECT_TRUE(registrada("Error al solicitar el acceso: Código: 401.\r Problema: Unauthorized"));
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Products).size(), 2u);
    EXPECT_EQ(cuantasFilas(), "100");
}

// A dropped first request is logged and treated as an unreadable page, and its retry succeeds. In
// the second run, the retry of an unparsable page is dropped, which ends the download and logs the
// empty body.
TEST_F(ShopifySnapshotTest, aFailedRequestIsRetriedAndAFailedRetryEndsTheDownload) {
    shop.script(FakeShopify::Route::Products, {Reply::dropped(), std::nullopt});
    EXPECT_TRUE(descarga());
    EXPECT_THAT(lineas()[0], HasSubstr("No fue posible conectarse con Shopify"));
    EXPECT_TRUE(registrada("1.Reintento..."));

    ctx.mEventos.clear();
    shop.clearScripts();
    shop.script(FakeShopify::Route::Products, {Reply::json(200, "x"), Reply::dropped()});
    EXPECT_FALSE(descarga());
    EXPECT_TRUE(registrada(
        "No fue posible conectarse con Shopify, verifique que la información capturada en el configurador sea la "
        "correcta e intente nuevamente. R1"));
    EXPECT_TRUE(registrada("Respuesta: "));
}

TEST_F(ShopifySnapshotTest, aCountThatCannotBeReadFailsInsteadOfReadingAsZero) {
    // Three unreadable counts: a 500, a JSON array, and a count that is not a number; none may
    // start the paging.
    for (const Reply& conteo : {Reply::json(500, "error"), Reply::json(200, "[1]"), Reply::json(200, R"({"count":"x"})")}) {
        shop.store().clearRequests();
        shop.script(FakeShopify::Route::ProductCount, {conteo});
        EXPECT_FALSE(descarga()) << conteo.body;
        EXPECT_TRUE(shop.requestsOf(FakeShopify::Route::Products).empty()) << conteo.body;
    }
}

// The test sets gProceso because the location download does not draw one; ID_SECUNDARIO stays NULL
// on location rows.
TEST_F(ShopifySnapshotTest, locationsAreStoredUnderTheCurrentSnapshot) {
    shop.addLocation(501, "Almacén Norte");
    shop.addLocation(502, "Tienda Centro");
    ctx.gProceso = 77;
    EXPECT_TRUE(TempAlmacenesShopify(ctx, tienda(), kBase, "shpat_token"));
    const std::string t = std::to_string(tienda());
    EXPECT_THAT(instantanea("ID_PRINCIPAL, COALESCE(ID_SECUNDARIO, '<null>'), SKU, TIENDA, PROCESO, ES_VARIANTE, NOMBRE_VARIANTE"),
                ElementsAre("501 | <null> | ALM | " + t + " | 77 | N | Almacén Norte",
                            "502 | <null> | ALM | " + t + " | 77 | N | Tienda Centro"));
}

// A refused request logs only the status line, with no quoted body.
TEST_F(ShopifySnapshotTest, refusedLocationsFail) {
    shop.script(FakeShopify::Route::Locations, {Reply::json(401, "no")});
    EXPECT_FALSE(TempAlmacenesShopify(ctx, tienda(), kBase, "shpat_token"));
    EXPECT_THAT(lineas(), ElementsAre("Error al solicitar el acceso a shopify: Código: 401."));
}

// Product 95's title differs only in characters the encoding must keep apart, so only product 90
// reaches the rows, once per pass.
TEST_F(ShopifySnapshotTest, theTitleLookUpEncodesTheTitleAndRunsTwice) {
    shop.addProduct(90, Json::array({variante(91, "TAZA-1")}), "Taza 2+1 ñ");
    shop.addProduct(95, Json::array({variante(96, "OTRA")}), "Taza 2 1 ñ");
    ctx.gProceso = 5;
    std::string id, error2;
    EXPECT_TRUE(TempArtShopifyInd(ctx, tienda(), "Taza 2+1 ñ", kBase, "shpat_token", id, error2));
    EXPECT_EQ(id, "90");
    EXPECT_EQ(error2, "");
    const auto pedidas = shop.requestsOf(FakeShopify::Route::Products);
    ASSERT_EQ(pedidas.size(), 2u);
    EXPECT_EQ(pedidas[0].query(), "title=Taza%202%2B1%20%C3%B1");
    EXPECT_THAT(instantanea("ID_PRINCIPAL, SKU, PROCESO"), ElementsAre("90 | TAZA-1 | 5", "90 | TAZA-1 | 5"));
}

// Both passes get 404, so the variant-missing text lands in Error2 and the log, and the id set to
// x beforehand is cleared.
TEST_F(ShopifySnapshotTest, aTitleNotFoundByTheShopReportsTheVariantMissing) {
    shop.script(FakeShopify::Route::Products, {Reply::json(404, "Not Found"), Reply::json(404, "Not Found")});
    std::string id = "x", error2;
    EXPECT_FALSE(TempArtShopifyInd(ctx, tienda(), "Taza", kBase, "shpat_token", id, error2));
    const std::string texto =
        "La variante no se encuentra registrada, descargue nuevamente las variantes a sincronizar.";
    EXPECT_EQ(error2, texto);
    EXPECT_EQ(id, "");
    EXPECT_TRUE(registrada("Error al solicitar el acceso: " + texto));
}

}  // namespace
}  // namespace sorvex::engine::shopify::test
