// Stock per location against the fake shop: the location by warehouse name, each warehouse's own
// figure, the stock type, kits, whole units, the single-location form and refusals.
#include "engine/connectors/shopify/shopify_stock.h"

#include "engine/connectors/shopify/shopify_test_support.h"

namespace sorvex::engine::shopify::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Each test calls EnviaStockxAlmacen without a shared cache, so every call reads the location rows
// again, and cuerpos collects the inventory bodies the fake shop received.
class ShopifyStockTest : public ShopifyTest {
protected:
    ShopifyStockTest() {
        // This must equal the PROCESO literal that fila inserts, or the code under test finds an
        // empty snapshot.
        ctx.gProceso = 9;
        db::Transaction& tr = activa();
        // Two shop locations named like ERP warehouses in another letter case, and a product whose
        // variant bears the third warehouse's name: never a location.
        fila("601", "", "ALM", "almacén norte");
        fila("602", "", "ALM", "BODEGA CENTRO");
        fila("700", "701", "X-1", "Almacén general");
        // The general warehouse has no location, so its 7 units are never sent; 4.9 becomes 4 and
        // -1.5 becomes -1.
        seed::stock(tr, art1, almacen, seed::dec("7"));
        seed::stock(tr, art1, almacenNorte, seed::dec("4.9"));
        seed::stock(tr, art1, almacenCentro, seed::dec("-1.5"));
    }

    db::Transaction& activa() {
        // The base fixture committed its transaction, so it is restarted here and the seeded rows
        // go into ctx.trTrans.
        if (!ctx.trTrans->isActive()) ctx.trTrans->start();
        return *ctx.trTrans;
    }
    void fila(const std::string& id, const std::string& secundario, const std::string& sku, const std::string& nombre) {
        db::Query q(activa(),
                    "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, "
                    "PROCESO, ES_VARIANTE, NOMBRE_VARIANTE) VALUES (-1, :P, :S, :K, :T, 9, 'N', :N)");
        q.setParam("P", id);
        q.setParam("S", secundario);
        q.setParam("K", sku);
        q.setParam("T", tienda());
        q.setParam("N", nombre);
        q.execute();
    }
    // Unlike the base fixture's ejecuta, this runs in the context's open transaction and does not
    // commit.
    void ejecutaEnCtx(const std::string& sql) { db::Query(activa(), sql).execute(); }
    // The defaults mean per-location sending, option "T" with warehouse 0 (every warehouse with a
    // positive id), current units and inventory item 55.
    ResultadoStock envia(const std::string& sku, const std::string& separado = "S", const std::string& opcion = "T",
                         int almacenId = 0, const std::string& tipo = "A", const std::string& unidades = "0",
                         const std::string& inventario = "55") {
        return EnviaStockxAlmacen(ctx, opcion, inventario, sku, kBase, "shpat_token", tipo, separado, unidades,
                                  tienda(), almacenId);
    }
    std::vector<std::string> cuerpos() const {
        std::vector<std::string> out;
        for (const auto& r : shop.requestsOf(FakeShopify::Route::Inventory)) out.push_back(r.body);
        return out;
    }
};

TEST_F(ShopifyStockTest, eachWarehouseWithALocationGetsItsOwnWholeFigure) {
    // The lower-case SKU still finds SKU-1. The order of warehouses comes from the database, hence
    // UnorderedElementsAre.
    EXPECT_EQ(envia("sku-1"), ResultadoStock::Aceptado);
    EXPECT_THAT(cuerpos(), UnorderedElementsAre(cuerpoStock("601", "55", "4"), cuerpoStock("602", "55", "-1")));
    EXPECT_EQ(cuerpos().front().front(), '{');
    EXPECT_EQ(cuerpoStock("601", "55", "4"), "{\"location_id\" : 601,\"inventory_item_id\" : 55, \"available\": 4} ");
    const auto r = shop.requestsOf(FakeShopify::Route::Inventory).front();
    EXPECT_EQ(r.header("X-Shopify-Access-Token"), "shpat_token");
}

// Each kit needs 2 of art2, so Norte's 6 units make 3 kits and Centro's 3 units make 1.5, cut to
// 1.
TEST_F(ShopifyStockTest, aKitSendsTheKitsEachWarehouseCanMake) {
    db::Transaction& tr = activa();
    const int64_t kit = seed::article(tr, {.key = "KIT-1", .name = "Paquete", .kit = true});
    seed::kitComponent(tr, kit, art2, seed::dec("2"));
    seed::stock(tr, art2, almacenNorte, seed::dec("6"));
    seed::stock(tr, art2, almacenCentro, seed::dec("3"));
    EXPECT_EQ(envia("KIT-1"), ResultadoStock::Aceptado);
    EXPECT_THAT(cuerpos(), UnorderedElementsAre(cuerpoStock("601", "55", "3"), cuerpoStock("602", "55", "1")));
}

TEST_F(ShopifyStockTest, theStockTypeChoosesAvailableOrCurrentUnits) {
    // An applied order in Norte commits 2 units of art1, which lowers the available figure but not
    // the current one.
    ejecutaEnCtx("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLIENTE_ID, ALMACEN_ID, ESTATUS, "
                 "APLICADO) VALUES (77001, 'P', 'P0001', CURRENT_DATE, 0, " + std::to_string(almacenNorte) +
                 ", 'P', 'S')");
    ejecutaEnCtx("INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, ARTICULO_ID, UNIDADES, UNIDADES_COMPROM) "
                 "VALUES (77002, 77001, " + std::to_string(art1) + ", 2, 2)");
    // "D" gives 4.9 − 2 = 2.9, cut to 2; "A" and the empty type both give the current 4.9, cut to
    // 4.
    const std::vector<std::pair<std::string, std::string>> casos = {{"D", "2"}, {"A", "4"}, {"", "4"}};
    for (const auto& [tipo, esperado] : casos) {
        // The requests are cleared so each case sees only its own body.
        shop.store().clearRequests();
        // Option "P" with Norte's id narrows the list to that one warehouse, so exactly one body
        // is sent.
        EXPECT_EQ(envia("SKU-1", "S", "P", static_cast<int>(almacenNorte), tipo), ResultadoStock::Aceptado);
        EXPECT_THAT(cuerpos(), ElementsAre(cuerpoStock("601", "55", esperado))) << tipo;
    }
}

TEST_F(ShopifyStockTest, oneFigureGoesToTheFirstLocationAndNoLocationSendsNothing) {
    // The caller's 12 goes to whichever location row the database returns first, hence AnyOf.
    EXPECT_EQ(envia("SKU-1", "N", "P", static_cast<int>(almacen), "A", "12"), ResultadoStock::Aceptado);
    ASSERT_EQ(cuerpos().size(), 1u);
    EXPECT_THAT(cuerpos().front(), ::testing::AnyOf(cuerpoStock("601", "55", "12"), cuerpoStock("602", "55", "12")));

    shop.store().clearRequests();
    // Snapshot 10 has no rows, so both forms return SinUbicacion before sending anything.
    ctx.gProceso = 10;
    EXPECT_EQ(envia("SKU-1", "N", "P", static_cast<int>(almacen), "A", "12"), ResultadoStock::SinUbicacion);
    EXPECT_EQ(envia("SKU-1"), ResultadoStock::SinUbicacion);
    EXPECT_THAT(cuerpos(), IsEmpty());
}

TEST_F(ShopifyStockTest, anIdOrFigureThatIsNotAWholeNumberIsNeverSent) {
    // An inventory id carrying extra JSON fails the digit check, and "1.5" fails the whole-number
    // check.
    EXPECT_EQ(envia("SKU-1", "N", "T", 0, "A", "12", "55, \"x\": 1"), ResultadoStock::Rechazado);
    EXPECT_EQ(envia("SKU-1", "N", "T", 0, "A", "1.5"), ResultadoStock::Rechazado);
    EXPECT_THAT(cuerpos(), IsEmpty());
    // Each rejection writes one line.
    EXPECT_EQ(ctx.mEventos.lines().size(), 2u);
}

TEST_F(ShopifyStockTest, refusalsAreReportedAndNotAccepted) {
    // A 422 status logs the status code and the quoted reply.
    shop.script(FakeShopify::Route::Inventory, {Reply::json(422, R"({"errors":"x"})")});
    EXPECT_EQ(envia("SKU-1", "N", "T", 0, "A", "3"), ResultadoStock::Rechazado);
    EXPECT_TRUE(registrada("  Error al solicitar el acceso a Shopify:   Código: 422.\r Problema: {\"errors\":\"x\"}\r"));

    ctx.mEventos.clear();
    shop.script(FakeShopify::Route::Inventory, {Reply::json(429, "")});
    // A 429 status is still rejected, but writes no line.
    EXPECT_EQ(envia("SKU-1", "N", "T", 0, "A", "3"), ResultadoStock::Rechazado);
    EXPECT_THAT(ctx.mEventos.lines(), IsEmpty());

    // Per warehouse: a failed request ends the operation, the other warehouse is not served.
    shop.store().clearRequests();
    shop.script(FakeShopify::Route::Inventory, {Reply::dropped()});
    EXPECT_EQ(envia("SKU-1"), ResultadoStock::Rechazado);
    EXPECT_EQ(cuerpos().size(), 1u);
    ASSERT_EQ(ctx.mEventos.lines().size(), 1u);
    // This is the catch handler's line carrying the exception message; no refusal line was
    // written.
    EXPECT_EQ(ctx.mEventos.lines()[0].rfind("Error al sincronizar artículos: ", 0), 0u);
}

}  // namespace
}  // namespace sorvex::engine::shopify::test
