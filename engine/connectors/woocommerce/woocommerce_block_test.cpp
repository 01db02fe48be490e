// The block push of account 1: the article list in blocks of 25 to the batch endpoint, variations
// sent at once, the answer's products matched to the articles by place.
#include "engine/connectors/woocommerce/woocommerce_articles.h"

#include "engine/connectors/woocommerce/woocommerce_test_support.h"

namespace sorvex::engine::woocommerce::test {
namespace {

using OJson = nlohmann::ordered_json;

class WooCommerceBlocks : public WooCommerceTest {
protected:
    WooCommerceBlocks() {
        // The catalogue comes through the relay, as the account says; the pushes speak the direct
        // form all the same.
        relevo.attachShop(&tienda);
        WooCommerceSettings& w = cfg(1);
        w.EsOauth = "S";
        w.NoSincImg = "S";
        w.NoSincDesc = "N";
        w.SincTitulo = "NA";
        w.AgregaNotas = "NV";
        w.TipoStock = "A";
    }

    // A row of the account's article list.
    void enLista(int64_t articulo) {
        ejecuta("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)",
                {{"A", articulo}, {"T", idTienda[0]}});
    }
    int64_t articulo(const seed::ArticleSpec& datos) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        seed::ArticleSpec s = datos;
        s.priceListId = lista;
        s.taxId = 0;
        s.warehouseId = almacen;
        const int64_t id = seed::article(tr, s);
        tr.commit();
        return id;
    }
    // The blocks sent since the `desde`-th.
    std::vector<OJson> bloques(size_t desde = 0) {
        std::vector<OJson> out;
        const auto enviados = tienda.requestsOf(FakeWooCommerce::Route::Batch);
        for (size_t i = desde; i < enviados.size(); ++i) out.push_back(OJson::parse(enviados[i].body));
        return out;
    }
    static std::vector<std::string> claves(const OJson& j) {
        std::vector<std::string> k;
        for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
        return k;
    }
};

TEST_F(WooCommerceBlocks, BlocksOfTwentyFive) {
    // An empty list still sends one empty block.
    EXPECT_FALSE(ArticulosWooCommerceV2(ctx).ok);
    ASSERT_EQ(bloques().size(), 1u);
    EXPECT_EQ(bloques()[0].dump(), R"({"create":[],"update":[]})");
    EXPECT_TRUE(registrada("No se encontraron artículos con cambios en el periodo indicado.")) << eventos();

    // The list is walked as it stands: one article under several rows is sent for each.
    tienda.addProduct({{"id", 300}, {"sku", "SKU-1"}, {"title", "Playera"}});
    struct Caso {
        int filas;
        std::vector<size_t> tamanos;  // articles per block
    };
    const Caso casos[] = {{25, {25}}, {26, {25, 1}}, {50, {25, 25, 0}}};
    int enLaLista = 0;
    for (const Caso& c : casos) {
        for (; enLaLista < c.filas; ++enLaLista) enLista(art1);
        const size_t desde = tienda.requestsOf(FakeWooCommerce::Route::Batch).size();
        ctx.mEventos.clear();
        ArticulosWooCommerceV2(ctx);
        const std::vector<OJson> b = bloques(desde);
        ASSERT_EQ(b.size(), c.tamanos.size()) << c.filas;
        for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i]["update"].size(), c.tamanos[i]) << c.filas;
        EXPECT_TRUE(registrada("Enviando bloque " + std::to_string(b.size()) + " de " + std::to_string(b.size())));
        EXPECT_TRUE(registrada("artículos procesados " + std::to_string(c.filas) + ".")) << eventos();
        EXPECT_TRUE(registrada("Se modificaron " + std::to_string(c.filas) + " artículos ."));
    }
}

TEST_F(WooCommerceBlocks, UpdatesCreationsAndVariations) {
    tienda.addProduct({{"id", 300}, {"sku", "SKU-1"}, {"title", "Playera"}});
    const int64_t padre = tienda.addProduct({{"id", 400}, {"sku", "CAM"}, {"title", "Camisa"}, {"type", "variable"}});
    tienda.addVariation(padre, {{"id", 401}, {"sku", "CAM-R"}});
    const int64_t camisa = articulo({.key = "CAM-R", .name = "Camisa roja", .price = seed::dec("150"),
                                     .stock = seed::dec("2")});
    const int64_t nuevo = articulo({.key = "NUEVO", .name = "Gorra Ópalo bordó", .price = seed::dec("80"),
                                    .stock = seed::dec("-3"), .salesNotes = "Édición única"});
    const int64_t sinClave = articulo({.name = "Sin clave", .price = seed::dec("10")});
    enlace(art1, "300");
    ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
            "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)",
            {{"A", nuevo}, {"T", idTienda[0]}});
    const std::string pendientes = "SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN";
    const std::string antes = uno(pendientes);
    for (int64_t a : {art1, camisa, nuevo, sinClave}) enLista(a);

    const ResultadoArticulos r = ArticulosWooCommerceV2(ctx);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.procesados, 4) << eventos();
    EXPECT_EQ(r.creados, 1);
    EXPECT_EQ(r.actualizados, 2);
    EXPECT_TRUE(registrada("  El artículo no cuenta con una clave principal."));

    // The variation went at once to its parent's path, outside the block.
    const auto puts = tienda.requestsOf(FakeWooCommerce::Route::Update);
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].path(), "/wp-json/wc/v3/products/400/variations/401");
    // The variation's body is the update's, its id included.
    EXPECT_EQ(OJson::parse(puts[0].body).value("id", OJson()), 401);
    EXPECT_TRUE(registrada("  El artículo Camisa roja se actualizo correctamente.")) << eventos();

    // One block: the product by its id, the new article with its SKU, accents removed.
    const std::vector<OJson> b = bloques();
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(b[0]["update"].size(), 1u);
    const OJson& u = b[0]["update"][0];
    EXPECT_THAT(claves(u), ::testing::ElementsAre("id", "name", "type", "regular_price", "manage_stock", "description",
                                                  "short_description", "weight", "stock_quantity"));
    EXPECT_EQ(u["id"], 300);
    EXPECT_EQ(u["regular_price"], "116");  // with its tax
    ASSERT_EQ(b[0]["create"].size(), 1u);
    const OJson& c = b[0]["create"][0];
    EXPECT_EQ(c["name"], "Gorra Opalo bordo");
    EXPECT_EQ(c["description"], "Edicion unica");
    EXPECT_EQ(c["sku"], "NUEVO");
    EXPECT_EQ(c["stock_quantity"], "0");

    // The created product is linked to the article at its place; the updated one gets the stock sent.
    const auto creado = tienda.productBySku("NUEVO");
    ASSERT_TRUE(creado);
    EXPECT_THAT(filas("SELECT ARTICULO_ID || ' ' || ID_TIENDA || ' ' || CAST(STOCK_ENVIADO AS INTEGER) "
                      "FROM ZELTAR_ARTICULOS_ENVIADOS ORDER BY ARTICULO_ENVIADO_ID"),
                ::testing::ElementsAre(std::to_string(art1) + " 300 50",
                                       std::to_string(nuevo) + " " + std::to_string(creado->at("id").get<int64_t>()) +
                                           " 0"));
    EXPECT_TRUE(registrada("  El artículo Gorra Opalo bordo se creó correctamente.")) << eventos();
    // Pending stock changes are not this push's business.
    EXPECT_EQ(uno(pendientes), antes);
}

TEST_F(WooCommerceBlocks, TitleCodeNoAndAnswersWithoutName) {
    cfg(1).SincTitulo = "NO";
    tienda.addProduct({{"id", 300}, {"sku", "SKU-1"}, {"title", "Playera"}});
    enLista(art1);
    enLista(art2);
    const ResultadoArticulos r = ArticulosWooCommerceV2(ctx);
    const std::vector<OJson> b = bloques();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_FALSE(b[0]["update"][0].contains("name"));
    EXPECT_EQ(b[0]["create"][0]["name"], "");
    // The shop named the created product with the empty name: nothing counted, no link.
    EXPECT_TRUE(registrada("  - El artículo  se creó correctamente. ")) << eventos();
    EXPECT_EQ(r.creados, 0);
    EXPECT_EQ(cuantas("ZELTAR_ARTICULOS_ENVIADOS"), 0);
}

TEST_F(WooCommerceBlocks, RefusedBlocksAndItems) {
    enLista(art1);
    const std::string bloqueFallido =
        "  Error al solicitar el acceso a WooCommerce:   Código: 500.\r Problema:   Error en el artículo Playera\r"
        "Uno o mas campos enviados no son válidos. \r  Categoría, tipo de propiedad alfanumérica valor enviado: \r\r";
    tienda.script(FakeWooCommerce::Route::Batch,
                  {Reply::json(500, R"({"message": "Validation error"})"),
                   Reply::json(200, R"({"create": [{"id": 0, "error": {"code": "x", "message": "SKU duplicado."}}]})")});
    ResultadoArticulos r = ArticulosWooCommerceV2(ctx);
    EXPECT_TRUE(registrada(bloqueFallido)) << eventos();
    EXPECT_EQ(r.creados, 0);

    ctx.mEventos.clear();
    r = ArticulosWooCommerceV2(ctx);
    EXPECT_TRUE(registrada("  Error al solicitar el acceso a WooCommerce:   Código: 200.\r Problema:   Error en el "
                           "artículo Playera\rSKU duplicado.\r"))
        << eventos();
    EXPECT_EQ(r.creados, 0);
    EXPECT_EQ(cuantas("ZELTAR_ARTICULOS_ENVIADOS"), 0);

    // A dropped connection ends the call with nothing committed.
    tienda.script(FakeWooCommerce::Route::Batch, {Reply::dropped()});
    ctx.mEventos.clear();
    ArticulosWooCommerceV2(ctx);
    EXPECT_TRUE(contiene("Error al sincronizar Artículos: ")) << eventos();
    EXPECT_FALSE(contiene("artículos procesados"));
}

// A refused block names its last row, whichever list that row went to.
TEST_F(WooCommerceBlocks, ARefusedBlockNamesItsLastRow) {
    tienda.addProduct({{"id", 300}, {"sku", "SKU-1"}, {"title", "Playera"}});
    enlace(art1, "300");
    enLista(art2);  // created
    enLista(art1);  // updated, after the creation
    tienda.script(FakeWooCommerce::Route::Batch, {Reply::json(500, R"({"message": "Validation error"})")});
    ArticulosWooCommerceV2(ctx);
    const std::vector<OJson> b = bloques();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0]["create"].size(), 1u);
    EXPECT_EQ(b[0]["update"].size(), 1u);
    EXPECT_TRUE(registrada(
        "  Error al solicitar el acceso a WooCommerce:   Código: 500.\r Problema:   Error en el artículo Playera\r"
        "Uno o mas campos enviados no son válidos. \r  Categoría, tipo de propiedad alfanumérica valor enviado: \r\r"))
        << eventos();
}

TEST_F(WooCommerceBlocks, AMissingSettingStopsEverything) {
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = NULL");
    EXPECT_FALSE(ArticulosWooCommerceV2(ctx).ok);
    EXPECT_TRUE(registrada("No fue posible sincronizar artículos, revise su configuración.  ")) << eventos();
    EXPECT_EQ(tienda.store().requestCount(), 0u);
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
