// The variant pushes against the fake shop, for the three accounts from one table of cases: whole
// products (body, options, images, stock, image links, creation), variant by variant, the group lines,
// refusals, pending marks and listing links.
#include "engine/connectors/shopify/shopify_variants.h"

#include <algorithm>
#include <map>

#include "engine/connectors/shopify/shopify_snapshot.h"
#include "engine/connectors/shopify/shopify_stock.h"
#include "engine/connectors/shopify/shopify_test_support.h"
#include "tests/support/plans.h"
#include "tests/support/stock_hold.h"
#include "tests/support/variant_rows.h"

namespace sorvex::engine::shopify::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using OJson = nlohmann::ordered_json;

// Collects an object's member names in their stored order; with ordered_json that is the order the
// body was written in, so ElementsAre checks both which members a request body has and their
// sequence.
std::vector<std::string> miembros(const OJson& objeto) {
    std::vector<std::string> out;
    for (const auto& [k, v] : objeto.items()) out.push_back(k);
    return out;
}

// Each test runs once for each account value given at the instantiation below (1, 2 and 3), and
// checks that differ by account branch on cuenta.
class VariantPushTest : public ShopifyTest, public ::testing::WithParamInterface<int> {
protected:
    // Price list id returned by ajustesDePush(); every article grupo() seeds is priced on it.
    int64_t lista = 0;
    // Each wait, in milliseconds, that a push asked for, in order; the callbacks in completa() and
    // parcial() record it here instead of sleeping.
    std::vector<int> pausas;

    // What grupo() seeded, in row order: index i of articulos, detalles and pendientes all belong
    // to row i + 1.
    struct Grupo {
        int64_t id = 0;
        std::vector<int64_t> articulos;
        std::vector<int64_t> detalles;
        testkit::VariantOption talla;
        std::vector<int64_t> pendientes;  // each article's pending marks before the push
    };

    VariantPushTest() {
        // The account is taken from the parameter before ajustesDePush() runs, so that call
        // already sees it set.
        cuenta = GetParam();
        lista = ajustesDePush();
    }

    // Runs f in its own transaction on a fresh connection and commits it, so the seeded rows are
    // committed before the push reads them; if f throws, the commit is skipped.
    template <typename F>
    void enBase(F f) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        f(tr);
        tr.commit();
    }

    // A group of `n` rows "<prefijo>-1".. with option "Talla" (values "T1".."Tn"), each article priced
    // 100 (no tax) with 5 units and one pending mark; `varianteBase` > 0 gives row i the shop id
    // varianteBase + i.
    Grupo grupo(const std::string& nombre, const std::string& prefijo, int n, int64_t varianteBase = 0,
                const char* precio = "100") {
        Grupo g;
        enBase([&](db::Transaction& tr) {
            g.id = testkit::variantGroup(tr, tienda(), nombre);
            std::vector<std::string> valores;
            // For n = 2 the option gets the values "T1" and "T2", and row i takes value i - 1.
            for (int i = 1; i <= n; ++i) valores.push_back("T" + std::to_string(i));
            g.talla = testkit::variantOption(tr, g.id, "Talla", 1, valores);
            for (int i = 1; i <= n; ++i) {
                const std::string clave = prefijo + "-" + std::to_string(i);
                seed::ArticleSpec a{.key = clave, .name = "Artículo " + clave, .priceListId = lista, .taxId = 0,
                                    .stock = seed::dec("5"), .warehouseId = almacen};
                // With precio null the article gets no price of its own; the shop-prices partial
                // test relies on this.
                if (precio) a.price = seed::dec(precio);
                const int64_t art = seed::article(tr, a);
                g.articulos.push_back(art);
                // For varianteBase 7000, row 1 is stored with shop variant id "7001"; with the
                // default 0 the row has an empty id.
                g.detalles.push_back(testkit::variantRow(tr, g.id, art, clave, {g.talla.values[i - 1], 0, 0},
                                                         varianteBase > 0 ? std::to_string(varianteBase + i) : ""));
                // One mark is added, then the count is read back, so pendientes holds the real
                // number of marks before any push; the refusal tests compare against it.
                testkit::pendingPair(tr, art, tienda());
                g.pendientes.push_back(testkit::pendingPairs(tr, art, tienda()));
            }
        });
        return g;
    }

    // The shop holds the group as product `producto`, variant i with id producto * 10 + i.
    void enTienda(const std::string& titulo, int64_t producto, const std::string& prefijo, int n,
                  const Json& compareAt = nullptr) {
        // For producto 700 the variants get ids 7001, 7002… and inventory items 700100, 700200…;
        // "70.00" is the shop's own price, which the shop-price tests expect to be sent back.
        Json variantes = Json::array();
        for (int i = 1; i <= n; ++i)
            variantes.push_back({{"id", producto * 10 + i},
                                 {"sku", prefijo + "-" + std::to_string(i)},
                                 {"title", "T" + std::to_string(i)},
                                 {"inventory_item_id", (producto * 10 + i) * 100},
                                 {"inventory_policy", "deny"},
                                 {"weight", 1},
                                 {"price", "70.00"},
                                 {"compare_at_price", compareAt}});
        shop.addProduct(producto, variantes, titulo);
    }

    // The shop's reply to the product request: the product with its variants and images.
    static Reply respuesta(int status, int64_t producto, const std::string& prefijo, int n, Json imagenes = Json::array()) {
        // Uses the same id scheme as enTienda, so the push can match each SKU to its variant and
        // inventory item; the images given here, with their "alt", drive the variant-to-image
        // links.
        Json variantes = Json::array();
        for (int i = 1; i <= n; ++i)
            variantes.push_back({{"id", producto * 10 + i},
                                 {"product_id", producto},
                                 {"inventory_item_id", (producto * 10 + i) * 100},
                                 {"sku", prefijo + "-" + std::to_string(i)}});
        return Reply::json(status, Json{{"product", {{"id", producto}, {"variants", variantes}, {"images", imagenes}}}}.dump());
    }

    // The snapshot the account's product push would have written.
    void snapshot() {
        // ASSERT inside a void helper only returns from the helper; the test continues unless the
        // caller checks for failure.
        ASSERT_TRUE(TempArtShopify(ctx, tienda(), kBase, "shpat_token")) << eventos();
        // Locations are loaded only for account 1 or when stock goes per location; the stock
        // assertions rely on that split.
        if (cuenta == 1 || cfg().StockAlmacenSep == "S") {
            ASSERT_TRUE(TempAlmacenesShopify(ctx, tienda(), kBase, "shpat_token"));
        }
        // The run's transaction is committed, and earlier requests are cleared, so every later
        // request the tests see comes from the push itself.
        ctx.trTrans->commit();
        shop.store().clearRequests();
    }

    void completa() {
        // Whole-product push with a 1900-01-01 cut-off; waits go to pausas.
        VariantesShopify(ctx, cuenta, db::Timestamp::date(1900, 1, 1), [this](int ms) { pausas.push_back(ms); });
    }
    void parcial() {
        // Variant-by-variant push, with the same cut-off and wait recorder.
        VariantesShopifyParciales(ctx, cuenta, db::Timestamp::date(1900, 1, 1), [this](int ms) { pausas.push_back(ms); });
    }

    // Counts the article's pending marks for this store; a successful push brings it to 0.
    int64_t marcas(int64_t art) {
        return std::stoll(uno("SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = " + std::to_string(art) +
                              " AND TIENDA_LINEA_ID = " + std::to_string(tienda())));
    }
    // The group's link row as "shop id | units sent", e.g. "3002 | 5".
    std::string enlace(int64_t grupoId) {
        return uno("SELECT ID_TIENDA || ' | ' || CAST(STOCK_ENVIADO AS INTEGER) FROM ZELTAR_ARTICULOS_ENVIADOS "
                   "WHERE ARTICULO_ID = " + std::to_string(grupoId) + " AND TIENDA_LINEA_ID = " + std::to_string(tienda()));
    }
    // Snapshot rows for this store: 0 after a push that finished, more than 0 after one that was
    // interrupted.
    int64_t filasSnapshot() {
        return std::stoll(uno("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = " + std::to_string(tienda())));
    }
    // Parses the bodies of the requests on one route in recorded order, keeping only those with
    // the given method when one is given.
    std::vector<OJson> cuerpos(FakeShopify::Route ruta, const std::string& metodo = "") const {
        std::vector<OJson> out;
        for (const auto& r : shop.requestsOf(ruta))
            if (metodo.empty() || r.method == metodo) out.push_back(OJson::parse(r.body));
        return out;
    }
};

// ---- whole products ----

TEST_P(VariantPushTest, anUpdateSendsTheWholeProductThenStockAndImageLinks) {
    // Rows PB-1 and PB-2 get shop variant ids 7001 and 7002, and the shop holds product 700; this
    // makes the push a PUT rather than a creation.
    const Grupo g = grupo("Playera Básica", "PB", 2, 7000);
    enBase([&](db::Transaction& tr) {
        // Color is set on row 1 only, so only variants[0] carries option2, and the options list
        // has one Color value.
        const auto color = testkit::variantOption(tr, g.id, "Color", 2, {"Rojo"});
        tr.executeImmediate("UPDATE ZELTAR_VARIANTES_DET SET VALOR_ID_2 = " + std::to_string(color.values[0]) +
                            " WHERE VARIANTE_DET_ID = " + std::to_string(g.detalles[0]));
        // One image is on the group and one on row 1; the body lists the group's image first,
        // without "alt", then the row's image with its SKU as "alt".
        testkit::storeImage(tr, tienda(), g.id, "https://img/grupo.jpg");
        testkit::storeImage(tr, tienda(), g.detalles[0], "https://img/pb1.jpg");
    });
    enTienda("Playera Básica", 700, "PB", 2);
    snapshot();
    shop.setWriteReply(respuesta(200, 700, "PB", 2,
                                 Json::array({{{"id", 55}, {"alt", "PB-1"}}, {{"id", 56}, {"alt", nullptr}}})));
    completa();

    const auto puts = cuerpos(FakeShopify::Route::Write, "PUT");
    ASSERT_EQ(puts.size(), 1u) << eventos();
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Write)[0].path(), "/admin/api/2023-01/products/700.json");
    const OJson& p = puts[0]["product"];
    EXPECT_THAT(miembros(p), ElementsAre("id", "title", "images", "vendor", "variants", "options"));
    EXPECT_EQ(p["id"], 700);
    EXPECT_EQ(p["title"], "Playera Básica");
    EXPECT_EQ(p["vendor"], "tienda");
    EXPECT_EQ(p["images"], OJson::parse(R"([{"src":"https://img/grupo.jpg"},{"src":"https://img/pb1.jpg","alt":"PB-1"}])"));
    ASSERT_EQ(p["variants"].size(), 2u);
    EXPECT_THAT(miembros(p["variants"][0]), ElementsAre("option1", "option2", "price", "compare_at_price", "sku",
                                                        "inventory_management", "inventory_quantity"));
    EXPECT_THAT(miembros(p["variants"][1]),
                ElementsAre("option1", "price", "compare_at_price", "sku", "inventory_management", "inventory_quantity"));
    EXPECT_EQ(p["variants"][0]["option2"], "Rojo");
    // The seeded price 100 is sent with two decimals, and compare_at_price is null because there
    // is no discount.
    EXPECT_EQ(p["variants"][0]["price"], "100.00");
    EXPECT_TRUE(p["variants"][0]["compare_at_price"].is_null());
    EXPECT_EQ(p["variants"][0]["inventory_quantity"], 5);
    EXPECT_EQ(p["options"], OJson::parse(R"([{"name":"Talla","values":["T1","T2"]},{"name":"Color","values":["Rojo"]}])"));

    // Account 1 always has the shop's locations; 2 and 3 without stock per location sent it in the body.
    const auto stock = shop.requestsOf(FakeShopify::Route::Inventory);
    // For account 1 there is one stock request per variant, sent to the snapshot's location; item
    // 700100 is 7001 × 100.
    if (cuenta == 1) {
        ASSERT_EQ(stock.size(), 2u);
        EXPECT_EQ(stock[0].body, "{\"location_id\" : 9001,\"inventory_item_id\" : 700100, \"available\": 5} ");
    } else {
        EXPECT_THAT(stock, IsEmpty());
    }
    const auto enlaces = shop.requestsOf(FakeShopify::Route::Variant);
    ASSERT_EQ(enlaces.size(), 1u);
    EXPECT_EQ(enlaces[0].path(), "/admin/api/2023-01/variants/7001.json");
    EXPECT_EQ(Json::parse(enlaces[0].body), Json::parse(R"({"variant": {"id": 7001, "image_id": 55}})"));

    // After a successful push both articles' marks are gone.
    EXPECT_EQ(marcas(g.articulos[0]), 0);
    EXPECT_EQ(marcas(g.articulos[1]), 0);
    EXPECT_TRUE(registrada("La variante Playera Básica se actualizo correctamente.")) << eventos();
    EXPECT_TRUE(registrada("Variantes procesadas 1."));
    EXPECT_TRUE(registrada("Se crearon 0 variantes."));
    EXPECT_TRUE(registrada("Se modificaron 1 variantes."));
    // The finished push clears its snapshot rows.
    EXPECT_EQ(filasSnapshot(), 0);
    // Only account 1 asks for a wait, once, of 3000 ms.
    EXPECT_EQ(pausas, cuenta == 1 ? std::vector<int>{3000} : std::vector<int>{});
}

TEST_P(VariantPushTest, aCreationRecordsTheNewProductThenTheLastVariant) {
    // No shop variant ids and no product in the shop, so the push creates the product with a POST;
    // the reply returns it as product 800.
    const Grupo g = grupo("Gorra Nueva", "GN", 2);
    snapshot();
    shop.setWriteReply(respuesta(201, 800, "GN", 2));
    completa();
    const auto posts = cuerpos(FakeShopify::Route::Write, "POST");
    ASSERT_EQ(posts.size(), 1u) << eventos();
    // A creation body has no id and, with no images stored, no "images" member.
    EXPECT_THAT(miembros(posts[0]["product"]), ElementsAre("title", "vendor", "variants", "options"));
    ASSERT_EQ(shop.requestsOf(FakeShopify::Route::Products).size(), 2u);  // the title look-up, twice
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Products)[0].target,
              "/admin/api/2023-01/products.json?title=Gorra%20Nueva");
    // Inserted with the new product's id, then set to the last row's variant id (none in the shop) and units.
    EXPECT_EQ(enlace(g.id), " | 5");
    EXPECT_TRUE(registrada("La variante Gorra Nueva se actualizo correctamente."));
    EXPECT_TRUE(registrada("Se crearon 1 variantes."));
    EXPECT_TRUE(registrada("Se modificaron 1 variantes."));
    EXPECT_EQ(marcas(g.articulos[0]), 0);
}

TEST_P(VariantPushTest, groupsThatCannotGoWriteTheirLineAndSendNothing) {
    // A group of 100 rows still goes out; the one of 101 just past it is refused with its line.
    grupo("Cien", "C", 100, 0);
    enTienda("Cien", 100, "C", 1);
    grupo("Ciento uno", "CU", 101);
    const Grupo vacia = grupo("Vacía", "VA", 1);
    const Grupo sinValores = grupo("Sin valores", "SV", 1);
    grupo("Ausente", "AU", 1);
    enBase([&](db::Transaction& tr) {
        // With the option value cleared, Vacía's row counts as having no article configured.
        tr.executeImmediate("UPDATE ZELTAR_VARIANTES_DET SET VALOR_ID_1 = NULL WHERE VARIANTE_ENC_ID = " +
                            std::to_string(vacia.id));
        // A second option with no values makes Sin valores fail the attribute check.
        testkit::variantOption(tr, sinValores.id, "Material", 2, {});
    });
    snapshot();
    // With creation switched off, "Ausente", which is not in the shop, is skipped without any
    // line, yet it still counts among the five processed.
    cfg().CrearArtEnTienda = "N";
    shop.setWriteReply(respuesta(200, 100, "C", 1));
    completa();

    const auto puts = cuerpos(FakeShopify::Route::Write, "PUT");
    ASSERT_EQ(puts.size(), 1u) << eventos();
    // The single PUT is Cien's, carrying all 100 variants; no group was created.
    EXPECT_EQ(puts[0]["product"]["variants"].size(), 100u);
    EXPECT_THAT(cuerpos(FakeShopify::Route::Write, "POST"), IsEmpty());
    EXPECT_TRUE(registrada("La variante Ciento uno cuenta con más de 100 artículos asignados, verifique su "
                           "información en el configurador."));
    EXPECT_TRUE(registrada("La variante Vacía no cuenta con artículos configurados."));
    EXPECT_TRUE(registrada("El atributo Material de la variante Sin valores no cuenta con valores. "));
    EXPECT_THAT(eventos(), Not(HasSubstr("Ausente")));
    EXPECT_TRUE(registrada("Variantes procesadas 5."));
    EXPECT_EQ(pausas, cuenta == 1 ? std::vector<int>{3000} : std::vector<int>{});
}

TEST_P(VariantPushTest, withImagesOnAGroupWithoutItsOwnImageGetsOnlyTheImageLine) {
    // With SincImg "S", a group whose only image is on a row, not on the group, gets the image
    // line and sends nothing.
    const Grupo g = grupo("Sin imagen", "SI", 1);
    enBase([&](db::Transaction& tr) { testkit::storeImage(tr, tienda(), g.detalles[0], "https://img/si1.jpg"); });
    enTienda("Sin imagen", 300, "SI", 1);
    snapshot();
    cfg().SincImg = "S";
    completa();
    EXPECT_TRUE(registrada("  Debe asignar al menos una imagen al artículo."));
    EXPECT_THAT(shop.requestsOf(FakeShopify::Route::Write), IsEmpty());

    // Without images, nothing is asked of them and the body has no "images" member.
    ctx.mEventos.clear();
    // With every image deleted and SincImg "N", the product does go.
    enBase([&](db::Transaction& tr) { tr.executeImmediate("DELETE FROM ZELTAR_IMAGENES_ARTICULOS"); });
    snapshot();
    cfg().SincImg = "N";
    shop.setWriteReply(respuesta(200, 300, "SI", 1));
    completa();
    ASSERT_EQ(cuerpos(FakeShopify::Route::Write, "PUT").size(), 1u) << eventos();
    EXPECT_FALSE(cuerpos(FakeShopify::Route::Write, "PUT")[0]["product"].contains("images"));
}

TEST_P(VariantPushTest, aDiscountSendsTheDiscountedPriceAndTheListPriceToCompare) {
    const Grupo g = grupo("Con descuento", "CD", 2, 3000);
    enBase([&](db::Transaction& tr) {
        // A 20% discount on row 1's article for a customer of the configured type; TipoClienteID
        // is then set on every account's settings so the price lookup uses that type.
        const seed::Customer cliente = seed::customer(tr, {.typeId = tipoCliente});
        seed::discountPolicy(tr, {.articleId = g.articulos[0], .customerId = cliente.id, .discount = seed::dec("20")});
    });
    for (ShopifySettings& s : ctx.stores.shopify) s.TipoClienteID = static_cast<int>(tipoCliente);
    enTienda("Con descuento", 300, "CD", 2);
    snapshot();
    shop.setWriteReply(respuesta(200, 300, "CD", 2));
    completa();
    const auto puts = cuerpos(FakeShopify::Route::Write, "PUT");
    ASSERT_EQ(puts.size(), 1u) << eventos();
    // 100 less 20% gives 80.00 as price, and the list price 100.00 becomes compare_at_price; row 2
    // has no discount, so its compare_at_price is null.
    EXPECT_EQ(puts[0]["product"]["variants"][0]["price"], "80.00");
    EXPECT_EQ(puts[0]["product"]["variants"][0]["compare_at_price"], "100.00");
    EXPECT_EQ(puts[0]["product"]["variants"][1]["price"], "100.00");
    EXPECT_TRUE(puts[0]["product"]["variants"][1]["compare_at_price"].is_null());
}

TEST_P(VariantPushTest, aShopThatKeepsItsPricesGetsItsOwnPricesBack) {
    grupo("Precios propios", "PP", 1, 3000);
    // With PrecioEnTienda "S" the shop's own 70.00 and 90.00 are sent instead of the list price
    // 100.
    enTienda("Precios propios", 300, "PP", 1, "90.00");
    snapshot();
    cfg().PrecioEnTienda = "S";
    shop.setWriteReply(respuesta(200, 300, "PP", 1));
    completa();
    const auto puts = cuerpos(FakeShopify::Route::Write, "PUT");
    ASSERT_EQ(puts.size(), 1u) << eventos();
    EXPECT_EQ(puts[0]["product"]["variants"][0]["price"], "70.00");
    EXPECT_EQ(puts[0]["product"]["variants"][0]["compare_at_price"], "90.00");
}

TEST_P(VariantPushTest, aRefusedProductKeepsEveryMarkAndRecordsNothing) {
    const Grupo g = grupo("Rechazada", "RE", 2, 3000);
    enTienda("Rechazada", 300, "RE", 2);
    enBase([&](db::Transaction& tr) {
        // A link row with id -1 and values 'previo' and 1, so each case can check that a refusal
        // leaves it unchanged.
        tr.executeImmediate("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ID_TIENDA, "
                            "STOCK_ENVIADO, ARTICULO_ID) VALUES (-1, " + std::to_string(tienda()) + ", 'previo', 1, " +
                            std::to_string(g.id) + ")");
    });
    struct Caso {
        Reply respuesta;
        std::string linea;  // a part of the line; empty: no line of refusal
    };
    // Six replies in all: HTTP errors, a 429 with no refusal line, a 200 that is not JSON, and a
    // dropped connection that raises.
    const std::vector<Caso> casos = {
        {Reply::json(400, "Bad Request"), "  Error al solicitar el acceso a Shopify:   Código: 400.\r Problema:   Error en el artículo Rechazada\r  No enviado - Bad Request   -  {\"product\""},
        {Reply::json(422, "{\"errors\":\"x\"}"), "Código: 422."},
        {Reply::json(429, ""), ""},
        {Reply::json(500, "x"), "Código: 500."},
        {Reply::json(200, "<html>"), "La variante Rechazada recibió una respuesta incorrecta."},
        {Reply::dropped(), "Error al sincronizar artículos variantes: COD: 2013 - "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.respuesta.body);
        ctx.mEventos.clear();
        snapshot();
        shop.setWriteReply(c.respuesta);
        completa();
        // Committing after the push shows that the marks survive the run's transaction being
        // committed, not just a rollback.
        if (ctx.trTrans->isActive()) ctx.trTrans->commit();  // a later commit keeps them too
        if (c.linea.empty())
            EXPECT_THAT(eventos(), Not(HasSubstr("Error al solicitar")));
        else
            EXPECT_THAT(eventos(), HasSubstr(c.linea));
        // A refusal of any kind removes no mark, leaves the link row unchanged and sends no stock.
        EXPECT_EQ(marcas(g.articulos[0]), g.pendientes[0]);
        EXPECT_EQ(marcas(g.articulos[1]), g.pendientes[1]);
        EXPECT_EQ(enlace(g.id), "previo | 1");
        EXPECT_THAT(shop.requestsOf(FakeShopify::Route::Inventory), IsEmpty());
    }
}

// A push that raises halfway removes no mark, even once the next account's push commits the run's
// transaction: the first group, which the shop took while Ordaxis changed its article's stock, stays
// pending and the next run sends the new stock once. The second product request is dropped.
TEST_P(VariantPushTest, aPushThatRaisesHalfwayLeavesEveryMarkPending) {
    testkit::sinPrisa(ctx.http);
    const Grupo alfa = grupo("Alfa", "AL", 1, 3000);
    const Grupo beta = grupo("Beta", "BE", 1, 4000);
    enTienda("Alfa", 300, "AL", 1);
    enTienda("Beta", 400, "BE", 1);
    snapshot();
    shop.keepProductWrites();
    // Account 1 sends the stock to its locations, the others in the product body.
    auto enviadas = [&] {
        std::vector<int64_t> out;
        if (cuenta == 1)
            for (const OJson& b : cuerpos(FakeShopify::Route::Inventory)) out.push_back(b.at("available").get<int64_t>());
        else
            for (const OJson& b : cuerpos(FakeShopify::Route::Write, "PUT"))
                out.push_back(b["product"]["variants"][0]["inventory_quantity"].get<int64_t>());
        return out;
    };
    // The first product request waits while Ordaxis adds 5 to its article's stock row and commits.
    int64_t primero = 0;
    // While held, the request runs cambiaStockDe, which adds 5 to the stock of the article chosen
    // below and stores that article's id in primero.
    shop.store().setHold(testkit::cambiaStockDe(
        database, primero,
        [&](const testkit::RecordedRequest& r) -> int64_t {
            // Only product PUTs trigger the change: product 300 is Alfa's article and anything
            // else is Beta's, and every other request returns 0.
            if (r.method != "PUT" || r.path().find("/products/") == std::string::npos) return 0;
            return r.path().find("/300.json") != std::string::npos ? alfa.articulos[0] : beta.articulos[0];
        },
        almacen, seed::dec("5")));
    // The first product write gets the normal reply and the second (Beta) is dropped, so the push
    // raises halfway.
    shop.script(FakeShopify::Route::Write, {std::nullopt, Reply::dropped()});

    completa();
    // A non-zero primero proves the hold actually ran.
    ASSERT_NE(primero, 0);
    shop.store().setHold(nullptr);
    EXPECT_THAT(eventos(), HasSubstr("Error al sincronizar artículos variantes: COD: "));
    ASSERT_TRUE(ctx.trTrans->isActive());
    ctx.trTrans->commit();  // what the next account's push does with the run's transaction
    EXPECT_EQ(marcas(alfa.articulos[0]), alfa.pendientes[0]);
    EXPECT_EQ(marcas(beta.articulos[0]), beta.pendientes[0]);

    // The failed push left its snapshot, which the next run reads.
    const size_t antes = enviadas().size();
    ctx.mEventos.clear();
    completa();
    EXPECT_EQ(marcas(alfa.articulos[0]), 0) << eventos();
    EXPECT_EQ(marcas(beta.articulos[0]), 0);
    const auto hechas = enviadas();
    // The second run sends stock once for each group.
    ASSERT_EQ(hechas.size(), antes + 2) << eventos();
    // 5 + 5; the other article keeps 5.
    EXPECT_EQ(std::count(hechas.begin() + static_cast<std::ptrdiff_t>(antes), hechas.end(), 10), 1);
}

TEST_P(VariantPushTest, aRefusedStockKeepsTheMarksOfThatVariantOnly) {
    // Stock goes per location here, so the refused inventory request is separate from the product
    // write.
    cfg().StockAlmacenSep = "S";
    const Grupo g = grupo("Stock", "ST", 2, 3000);
    enTienda("Stock", 300, "ST", 2);
    snapshot();
    shop.setWriteReply(respuesta(200, 300, "ST", 2));
    // Only the first inventory request is refused; the product is still reported as updated, and
    // only row 1 keeps its marks.
    shop.script(FakeShopify::Route::Inventory, {Reply::json(422, "no")});
    completa();
    EXPECT_TRUE(registrada("La variante Stock se actualizo correctamente.")) << eventos();
    EXPECT_EQ(marcas(g.articulos[0]), g.pendientes[0]);
    EXPECT_EQ(marcas(g.articulos[1]), 0);
}

// Stock per location for every variant of a run reads the snapshot's location rows once, and the
// run's snapshot look-ups (locations, the group's product by title) read through an index.
TEST_P(VariantPushTest, theLocationsAreReadOncePerRunAndTheSnapshotLookUpsUseIndexes) {
    cfg().StockAlmacenSep = "S";
    grupo("Lugares", "LU", 3, 3000);
    enTienda("Lugares", 300, "LU", 3);
    snapshot();
    shop.setWriteReply(respuesta(200, 300, "LU", 3));
    int lecturas = 0;
    // Counts the statements that read the location rows, which contain "SKU = 'ALM'"; three
    // variants must cause one read.
    ctx.connection->setStatementObserver([&lecturas](const std::string& sql) {
        if (sql.find("SKU = 'ALM'") != std::string::npos) ++lecturas;
    });
    completa();
    ctx.connection->setStatementObserver({});
    EXPECT_TRUE(registrada("La variante Lugares se actualizo correctamente.")) << eventos();
    std::vector<std::string> lugares;
    for (const auto& r : shop.requestsOf(FakeShopify::Route::Inventory))
        lugares.push_back(r.body.substr(0, r.body.find(',')));
    EXPECT_EQ(lugares, std::vector<std::string>(3, "{\"location_id\" : 9001"));
    EXPECT_EQ(lecturas, 1);

    std::map<std::string, std::string> instantanea;
    // Collects the plans of the SELECTs run on the snapshot table; there must be at least two, and
    // wholeReadsOutside with an empty set reports each whole-table read as a failure.
    for (const auto& [sql, plan] : testkit::preparedPlans(*ctx.connection))
        if (sql.rfind("SELECT", 0) == 0 && sql.find("FROM ZELTAR_PRODUCTOS_TEMP") != std::string::npos)
            instantanea[sql] = plan;
    EXPECT_GE(instantanea.size(), 2u);
    for (const std::string& read : testkit::wholeReadsOutside(instantanea, {})) ADD_FAILURE() << read;
}

// ---- variant by variant ----

TEST_P(VariantPushTest, partialSendsEachVariantAfterItsPauseThenItsStock) {
    const Grupo g = grupo("Parcial", "PA", 2, 3000);
    enTienda("Parcial", 300, "PA", 2);
    enBase([&](db::Transaction& tr) {
        // A link row with value 'previo', which the partial push must overwrite.
        tr.executeImmediate("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ID_TIENDA, "
                            "STOCK_ENVIADO, ARTICULO_ID) VALUES (-1, " + std::to_string(tienda()) + ", 'previo', 1, " +
                            std::to_string(g.id) + ")");
    });
    snapshot();
    parcial();
    const auto puts = cuerpos(FakeShopify::Route::Variant);
    ASSERT_EQ(puts.size(), 2u) << eventos();
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Variant)[0].path(), "/admin/api/2023-01/variants/3001.json");
    // A partial body carries only these four members, in this order; it has no stock and no
    // options.
    EXPECT_THAT(miembros(puts[0]["variant"]), ElementsAre("id", "sku", "compare_at_price", "price"));
    EXPECT_EQ(puts[0]["variant"]["id"], 3001);
    EXPECT_EQ(puts[0]["variant"]["sku"], "PA-1");
    EXPECT_EQ(puts[0]["variant"]["price"], "100.00");
    // One 3000 ms wait before each of the two variants, on every account.
    EXPECT_THAT(pausas, ElementsAre(3000, 3000));
    // Only account 1 has locations in the snapshot, so only account 1 sends stock and clears the
    // marks.
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Inventory).size(), cuenta == 1 ? 2u : 0u);
    if (cuenta == 1) {
        EXPECT_EQ(marcas(g.articulos[0]), 0);
        EXPECT_EQ(marcas(g.articulos[1]), 0);
    } else {
        // No location downloaded and no units in the body: the stock did not go, the marks stay.
        EXPECT_EQ(marcas(g.articulos[0]), g.pendientes[0]);
        EXPECT_TRUE(registrada("  No se envió el stock del artículo PA-1: la tienda no tiene ubicaciones descargadas."));
    }
    // The link row ends up with the last row's variant id, 3002, and its 5 units.
    EXPECT_EQ(enlace(g.id), "3002 | 5");
    EXPECT_TRUE(registrada("La variante T1 se actualizo correctamente.")) << eventos();
    EXPECT_TRUE(registrada("Se crearon 0 variantes."));
    EXPECT_TRUE(registrada("Se modificaron 2 variantes."));
    EXPECT_EQ(filasSnapshot(), 0);
}

TEST_P(VariantPushTest, partialLinesForRowsAndGroupsThatCannotGo) {
    // In the shop but without shop variant ids on its rows, so it gets the re-download lines.
    grupo("Sin id", "SN", 1);
    enTienda("Sin id", 400, "SN", 1);
    // Has ids but no product in the shop, and is skipped without any line.
    grupo("Fuera", "FU", 1, 5000);
    grupo("Ciento uno", "CU", 101, 6000);
    const Grupo sinArticulos = grupo("Sin artículos", "SA", 1, 7000);
    enBase([&](db::Transaction& tr) {
        // ARTICULO_ID -5 matches no article, so the group has no articles configured.
        tr.executeImmediate("UPDATE ZELTAR_VARIANTES_DET SET ARTICULO_ID = -5 WHERE VARIANTE_ENC_ID = " +
                            std::to_string(sinArticulos.id));
    });
    snapshot();
    parcial();
    EXPECT_THAT(shop.requestsOf(FakeShopify::Route::Variant), IsEmpty());
    // Nothing was sent, so no wait was asked for.
    EXPECT_THAT(pausas, IsEmpty());
    EXPECT_TRUE(registrada("  Detalle en la variante: Sin id"));
    EXPECT_TRUE(registrada("  La variante no se ha sincronizado correctamente con el configurador."));
    EXPECT_TRUE(registrada("  Por favor, descarga nuevamente las variantes en el configurador para solucionar el problema."));
    EXPECT_TRUE(registrada("La variante Ciento uno cuenta con más de 100 artículos asignados, verifique su "
                           "información en el configurador."));
    EXPECT_TRUE(registrada("La variante Sin artículos no cuenta con artículos configurados."));
    EXPECT_THAT(eventos(), Not(HasSubstr("Fuera")));
    EXPECT_TRUE(registrada("Se modificaron 0 variantes."));
}

TEST_P(VariantPushTest, partialWithTheShopsPricesSendsThemOrAnEmptyPriceThatIsRefused) {
    cfg().PrecioEnTienda = "S";
    // Articles without a price; only variant 3001 is in the shop.
    grupo("Propios", "PR", 2, 3000, nullptr);
    enTienda("Propios", 300, "PR", 1, "90.00");  // variant 3002 is not in the shop
    snapshot();
    // The first variant write gets the normal reply and the second is refused with 422.
    shop.script(FakeShopify::Route::Variant, {std::nullopt, Reply::json(422, "{\"errors\":\"price\"}")});
    parcial();
    const auto puts = cuerpos(FakeShopify::Route::Variant);
    ASSERT_EQ(puts.size(), 2u) << eventos();
    // 3001 gets the shop's prices back; 3002, missing from the shop and with no price of its own,
    // goes with an empty price and a null compare_at_price, and an empty-price line is logged.
    EXPECT_EQ(puts[0]["variant"]["price"], "70.00");
    EXPECT_EQ(puts[0]["variant"]["compare_at_price"], "90.00");
    EXPECT_EQ(puts[1]["variant"]["price"], "");
    EXPECT_TRUE(puts[1]["variant"]["compare_at_price"].is_null());
    EXPECT_THAT(eventos(), HasSubstr("  Error al solicitar el acceso a Shopify:   Error al generar el cuerpo de la "
                                     "petición.\r Problema:   Error en el artículo Propios\r El precio no puede ir "
                                     "vacío. GET_PRECIO_ART no devolvió precio.\r  No enviado - "));
}

TEST_P(VariantPushTest, partialRefusalsKeepTheMarksAndAnExceptionEndsThePush) {
    const Grupo g = grupo("Rechazos", "RP", 3, 3000);
    enTienda("Rechazos", 300, "RP", 3);
    snapshot();
    // One scripted reply for each of the three variants; the dropped third raises and ends the
    // push.
    shop.script(FakeShopify::Route::Variant, {Reply::json(422, "x"), Reply::json(429, ""), Reply::dropped()});
    parcial();
    if (ctx.trTrans->isActive()) ctx.trTrans->commit();
    EXPECT_THAT(eventos(), HasSubstr("Código: 422."));
    EXPECT_THAT(eventos(), HasSubstr("Error al sincronizar artículos variantes: COD: 2013 - "));
    EXPECT_TRUE(registrada("No se ha configurado una cuenta para el envío de notificaciones."));
    // Neither a refusal nor the exception removes any mark, and no link row is written.
    for (size_t i = 0; i < g.articulos.size(); ++i) EXPECT_EQ(marcas(g.articulos[i]), g.pendientes[i]);
    EXPECT_EQ(enlace(g.id), "<ninguna>");
    EXPECT_GT(filasSnapshot(), 0);  // an interrupted push leaves its snapshot
}

// Runs every VariantPushTest once for each of the accounts 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(Cuentas, VariantPushTest, ::testing::Values(1, 2, 3));

// ---- entry points no run calls ----

class VariantEntryTest : public ShopifyTest {};

TEST_F(VariantEntryTest, stokArtShopifyGivesTheSnapshotRowAndTheWarehouseStock) {
    int64_t art = 0;
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        art = seed::article(tr, {.key = "K-1", .stock = seed::dec("4.5"), .warehouseId = almacen});
        tr.commit();
    }
    shop.addProduct(10, Json::array({{{"id", 101}, {"sku", "K-1"}, {"title", "Chico"}, {"inventory_item_id", 1010},
                                      {"inventory_policy", "deny"}, {"weight", 1}, {"price", "1.00"},
                                      {"compare_at_price", nullptr}}}));
    // The snapshot must exist before StokArtShopify reads its row.
    ASSERT_TRUE(TempArtShopify(ctx, tiendas[0], kBase, "shpat_token"));
    for (const char* separado : {"N", "S"}) {
        SCOPED_TRACE(separado);
        ctx.stores.shopify[0].StockAlmacenSep = separado;
        int productoTemp = 0;
        std::string principal, secundario;
        db::Decimal unidades;
        // Looked up by variant id "101": the product id goes to principal and the variant id to
        // secondary.
        StokArtShopify(ctx, "P", "S", "", "101", tiendas[0], static_cast<int>(almacen), static_cast<int>(art),
                       productoTemp, principal, secundario, unidades, "A");
        EXPECT_GT(productoTemp, 0);
        EXPECT_EQ(principal, "10");
        EXPECT_EQ(secundario, "101");
        // With stock per location ("S") units stay an empty Decimal; otherwise they are the
        // warehouse's 4.5.
        EXPECT_EQ(unidades, std::string(separado) == "S" ? db::Decimal() : seed::dec("4.5"));
    }
}

TEST_F(VariantEntryTest, theGroupCheckWritesTheImageLineAndSendsNothing) {
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        testkit::variantGroup(tr, tiendas[0], "Sin imagen");
        const int64_t conImagen = testkit::variantGroup(tr, tiendas[0], "Con imagen");
        testkit::storeImage(tr, tiendas[0], conImagen, "https://img/x.jpg");
        tr.commit();
    }
    ctx.stores.shopify[0].SincImg = "S";
    // Only the group without an image writes the line, once; false is returned and nothing is
    // sent.
    EXPECT_FALSE(VariantesShopifyV2(ctx));
    int lineas = 0;
    for (const auto& l : ctx.mEventos.lines()) lineas += l == "  Debe asignar al menos una imagen al artículo.";
    EXPECT_EQ(lineas, 1) << eventos();
    EXPECT_TRUE(shop.store().requests().empty());
}

}  // namespace
}  // namespace sorvex::engine::shopify::test
