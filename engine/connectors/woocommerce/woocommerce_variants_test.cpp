// The variations push: new and known groups, the bodies, rows skipped, refusals and failures.
#include "engine/connectors/woocommerce/woocommerce_variants.h"

#include "engine/connectors/woocommerce/woocommerce_catalogue.h"
#include "engine/connectors/woocommerce/woocommerce_test_support.h"
#include "platform/text/reply_quote.h"
#include "tests/support/woocommerce_variants.h"

namespace sorvex::engine::woocommerce::test {
namespace {

using ::testing::ElementsAre;
using OJson = nlohmann::ordered_json;
namespace woo = testkit::woo;

// Seeds two articles (CAM-CH at 1234.5 with stock -2, CAM-G at 10 with stock 3) and one group,
// Camisa "Polo" with SKU CAM, for the first store. The group has attributes Talla (values CH and
// G), Color (Rojo), Material and an unnamed one.
class WooCommerceVariants : public WooCommerceTest {
protected:
    int64_t grupo = 0, talla = 0, color = 0, vacio = 0, ch = 0, gde = 0, rojo = 0;
    int64_t artCh = 0, artGde = 0;

    WooCommerceVariants() {
        // Relay requests are served by the same fake shop the direct tests use.
        relevo.attachShop(&tienda);
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        artCh = seed::article(tr, {.key = "CAM-CH", .name = "Camisa CH", .price = seed::dec("1234.5"), .priceListId = lista,
                                   .taxId = 0, .stock = seed::dec("-2"), .warehouseId = almacen});
        artGde = seed::article(tr, {.key = "CAM-G", .name = "Camisa G", .price = seed::dec("10"), .priceListId = lista,
                                    .taxId = 0, .stock = seed::dec("3"), .warehouseId = almacen});
        grupo = woo::variantGroup(tr, idTienda[0], "Camisa \"Polo\"", "CAM");
        talla = woo::variantAttribute(tr, grupo, "Talla");
        color = woo::variantAttribute(tr, grupo, "Color");
        vacio = woo::variantAttribute(tr, grupo, "Material");  // no values
        woo::variantAttribute(tr, grupo, "");                   // left out
        ch = woo::attributeValue(tr, talla, "CH");
        gde = woo::attributeValue(tr, talla, "G");
        rojo = woo::attributeValue(tr, color, "Rojo");
        tr.commit();
    }
    // Each tuple is (article, key, value 1, value 2, value 3); 0 means no value.
    void filas(const std::vector<std::tuple<int64_t, std::string, int64_t, int64_t, int64_t>>& f) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        for (const auto& [art, clave, v1, v2, v3] : f) woo::variantRow(tr, grupo, art, clave, v1, v2, v3);
        tr.commit();
    }
    ResultadoVariantes empuja(int cuenta = 1) {
        return VariantesWooCommerce(ctx, cuenta, db::Timestamp::date(2000, 1, 1));
    }
    // Keeps only non-GET requests, that is, the writes the push made to the shop.
    std::vector<testkit::RecordedRequest> escritos() {
        std::vector<testkit::RecordedRequest> out;
        for (const auto& r : tienda.store().requests())
            if (r.method != "GET") out.push_back(r);
        return out;
    }
};

TEST_F(WooCommerceVariants, ANewGroupIsCreatedWithItsVariations) {
    // The second row has no first value, so the writes are the parent POST and two variation
    // POSTs.
    filas({{artCh, "CAM-CH", ch, 0, rojo}, {artGde, "CAM-G", 0, rojo, 0}, {artGde, "CAM-G2", gde, 0, 0}});
    const ResultadoVariantes r = empuja();
    EXPECT_TRUE(r.ok) << eventos();
    EXPECT_EQ(r.creados, 1);
    const auto w = escritos();
    ASSERT_EQ(w.size(), 3u) << eventos();  // the row without a first value is skipped
    EXPECT_EQ(w[0].method, "POST");
    EXPECT_EQ(w[0].path(), "/wp-json/wc/v3/products");
    const OJson padre = OJson::parse(w[0].body);
    // Compared as an ordered dump, so key order matters. Material is present with empty options,
    // and the unnamed attribute is absent.
    EXPECT_EQ(padre.dump(),
              R"({"name":"Camisa \"Polo\"","sku":"CAM","type":"variable","manage_stock":"true","description":"description",)"
              R"("short_description":"short_description","attributes":[{"name":"Talla","position":0,"visible":true,)"
              R"("variation":true,"options":["CH","G"]},{"name":"Color","position":0,"visible":true,"variation":true,)"
              R"("options":["Rojo"]},{"name":"Material","position":0,"visible":true,"variation":true,"options":[]}]})");
    const int64_t id = tienda.productBySku("CAM")->at("id").get<int64_t>();
    EXPECT_EQ(w[1].path(), "/wp-json/wc/v3/products/" + std::to_string(id) + "/variations");
    // The CH row has price 1234.50 and stock -2 clamped to "0.00". Its empty second value leaves
    // two attributes.
    EXPECT_EQ(OJson::parse(w[1].body).dump(),
              R"({"regular_price":"1234.50","sku":"CAM-CH","manage_stock":true,"stock_quantity":"0.00",)"
              R"("attributes":[{"name":"Talla","option":"CH"},{"name":"Color","option":"Rojo"}]})");
    // The name in the log line is escaped with backslashes before its quotes.
    EXPECT_TRUE(registrada("Procesando artículo: Camisa \\\"Polo\\\" SKU: CAM")) << eventos();
    EXPECT_TRUE(registrada("  Procesando variante: CAM-CH"));
    EXPECT_TRUE(registrada("Se crearon 1 artículos"));
    EXPECT_EQ(cuantas("ZELTAR_LOG_EVENTOS"), 1);
}

TEST_F(WooCommerceVariants, AKnownGroupIsUpdatedAndItsKnownVariationsToo) {
    const int64_t padre = tienda.addProduct({{"sku", "CAM"}, {"title", "Camisa \"Polo\""}, {"type", "variable"}});
    const int64_t variacion = tienda.addVariation(padre, {{"sku", "CAM-CH"}});
    // The snapshot filled for process 5 lets the push find the parent and CAM-CH's variation;
    // CAM-G has no id there, so it is created.
    ctx.gProceso = 5;
    ASSERT_TRUE(TemArtWooCm(ctx, 1, idTienda[0])) << eventos();
    filas({{artCh, "CAM-CH", ch, 0, 0}, {artGde, "CAM-G", gde, 0, 0}});
    EXPECT_EQ(empuja().modificados, 1) << eventos();
    const auto w = escritos();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].method, "PUT");
    std::vector<std::string> claves;
    const OJson b = OJson::parse(w[0].body);
    for (auto it = b.begin(); it != b.end(); ++it) claves.push_back(it.key());
    // An update body has no sku, manage_stock or description keys.
    EXPECT_THAT(claves, ElementsAre("name", "type", "attributes"));
    const std::string base = "/wp-json/wc/v3/products/" + std::to_string(padre) + "/variations";
    EXPECT_EQ(w[1].method + " " + w[1].path(), "PUT " + base + "/" + std::to_string(variacion));
    EXPECT_EQ(w[2].method + " " + w[2].path(), "POST " + base);
}

TEST_F(WooCommerceVariants, RefusalsAndDroppedConnections) {
    filas({{artCh, "CAM-CH", ch, 0, 0}, {artGde, "CAM-G", gde, 0, 0}});
    // A refused parent: none of its rows is sent.
    tienda.script(FakeWooCommerce::Route::Create, {Reply::json(400, R"({"message":"no"})")});
    // The parent POST is refused, so it is the only write.
    EXPECT_EQ(empuja().creados, 0);
    EXPECT_EQ(escritos().size(), 1u);
    EXPECT_TRUE(contiene("  Código: 400.\r Problema:   Error de envio - ")) << eventos();

    // A dropped variation costs that row only.
    tienda.store().clearRequests();
    // One Create reply is scripted as a dropped connection: that row fails alone and the push
    // still ends ok.
    tienda.script(FakeWooCommerce::Route::Create, {std::nullopt, Reply::dropped()});
    EXPECT_TRUE(empuja().ok);
    EXPECT_TRUE(registrada("  Procesar variante: CAM-CH") || registrada("  Procesar variante: CAM-G")) << eventos();
    EXPECT_EQ(escritos().size(), 3u);

    // A dropped parent request ends the push: no summary, no store-log row.
    ctx.mEventos.clear();
    const int64_t registros = cuantas("ZELTAR_LOG_EVENTOS");
    // Both routes drop, so the parent request fails whether or not the earlier runs left a known
    // parent.
    tienda.script(FakeWooCommerce::Route::Update, {Reply::dropped()});
    tienda.script(FakeWooCommerce::Route::Create, {Reply::dropped()});
    EXPECT_FALSE(empuja().ok);
    EXPECT_TRUE(registrada("Variantes: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde.")) << eventos();
    // With no mail account configured, the failure mail only logs this line.
    EXPECT_TRUE(registrada("No se ha configurado una cuenta para el envío de notificaciones."));
    EXPECT_FALSE(contiene("artículos procesados"));
    EXPECT_EQ(cuantas("ZELTAR_LOG_EVENTOS"), registros);
}

// The shop answers a new parent with an id that is no plain id, of a megabyte (with a slash, or all
// digits): the line quotes it cut at the shared length with its size, and no variation goes.
TEST_F(WooCommerceVariants, ANewParentsIdThatIsNotPlainIsQuotedAtABoundedLength) {
    filas({{artCh, "CAM-CH", ch, 0, 0}});
    // Both ids are 1048576 bytes long: one ends in a slash and one is all digits, and the push
    // refuses both.
    for (const std::string& id : {std::string((1 << 20) - 1, '7') + "/", std::string(1 << 20, '7')}) {
        SCOPED_TRACE(id.back());
        tienda.store().clearRequests();
        ctx.mEventos.clear();
        tienda.script(FakeWooCommerce::Route::Create, {Reply::json(201, nlohmann::json{{"id", id}}.dump())});
        empuja();
        EXPECT_EQ(escritos().size(), 1u);
        // The quote is cut at text::kCitaRespuesta and followed by the full size.
        const std::string cita = id.substr(0, text::kCitaRespuesta) + " ... (1048576 bytes)";
        EXPECT_TRUE(registrada("  El artículo Camisa \\\"Polo\\\" no se envió: el identificador de WooCommerce \"" +
                               cita + "\" no es válido."))
            << eventos();
    }
}

TEST_F(WooCommerceVariants, NoChangedGroup) {
    // Account 2 has no seeded group, yet the empty-period message and one store-log row are still
    // written.
    EXPECT_TRUE(empuja(2).ok);
    EXPECT_TRUE(registrada("No se encontraron artículos modificados en el período seleccionado.")) << eventos();
    EXPECT_NE(ctx.gLogEvento.find("No se encontraron artículos modificados en el período seleccionado. \r"),
              std::string::npos);
    EXPECT_EQ(cuantas("ZELTAR_LOG_EVENTOS"), 1);
}

TEST_F(WooCommerceVariants, ThroughTheRelayTheBodyTravelsAsBase64) {
    // EsOauth "S" sends every request through the relay instead of the shop's REST paths.
    cfg(1).EsOauth = "S";
    filas({{artCh, "CAM-CH", ch, 0, 0}});
    EXPECT_EQ(empuja().creados, 1) << eventos();
    const auto p = relevo.pushes();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].path, "v2/crea_variante_b1.php");
    // fields.at(0) holds the body that was sent Base64-encoded in enc.
    EXPECT_EQ(OJson::parse(p[0].fields.at(0)).at("sku"), "CAM");
    EXPECT_EQ(p[1].path, "v2/crea_variante_b2.php");
    // The variation's ID is the parent id the shop returned for the created product.
    EXPECT_EQ(p[1].params.at("ID"), "7001");
    EXPECT_EQ(OJson::parse(p[1].fields.at(0)).at("regular_price"), "1234.50");
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
