// The product push against the fake shop, for the three accounts from one table where they agree:
// update or creation, the body's members, pacing, stock, pending marks and refusals.
#include "engine/connectors/shopify/shopify_products.h"

#include <algorithm>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/shopify/shopify_test_support.h"
#include "platform/text/reply_quote.h"
#include "tests/support/comma_locale.h"
#include "tests/support/stock_hold.h"

namespace sorvex::engine::shopify::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Fixture run once per account number from GetParam(), which the instantiation at the end of the
// file sets to 1, 2 and 3. Each TEST_P therefore runs three times and branches on `cuenta` where
// the accounts differ. `lista` holds the price list that seeded articles are priced on, `taza` and
// `vaso` hold article ids created by the tests, and `pausas` records every wait the push asks for.
class ShopifyPushTest : public ShopifyTest, public ::testing::WithParamInterface<int> {
protected:
    int64_t lista = 0, taza = 0, vaso = 0;
    // Each millisecond value the push hands to the pause callback installed by empuja, in call
    // order. Pacing is asserted from this list.
    std::vector<int> pausas;

    // `cuenta` is set first, then every online store row gets OPCION_SINCRONIZAR = 'T' and every
    // existing article gets ESTATUS = 'B'. Only after that does ajustesDePush return the price
    // list id that articulo prices against.
    ShopifyPushTest() {
        cuenta = GetParam();
        ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = 'T'");
        ejecuta("UPDATE ARTICULOS SET ESTATUS = 'B'");
        lista = ajustesDePush();
    }

    // Seeds one article in its own transaction and commits it before returning, so the row is
    // visible to the push's connection. The price is on `lista`, the stock is in `almacen` and the
    // weight is 1.25. Prices and stock go through seed::dec as text, so values such as "4.9" or
    // "-3" are accepted.
    int64_t articulo(const std::string& clave, const std::string& nombre, const char* precio, const char* stock) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t id = seed::article(tr, {.key = clave, .name = nombre, .price = seed::dec(precio),
                                              .priceListId = lista, .taxId = 0, .stock = seed::dec(stock),
                                              .warehouseId = almacen, .weight = seed::dec("1.25")});
        tr.commit();
        return id;
    }
    // The shop already carries the article under product `producto`, variant producto * 10.
    void enTienda(int64_t producto, const std::string& sku) {
        // Derives every id from `producto`. For example, 501 gives variant 5010 and inventory item
        // 50100, and 50100 is the id the stock request body must carry. The variant's price of
        // "70.00" is the shop's own price, which is what comes back when PrecioEnTienda is "S".
        shop.addProduct(producto, Json::array({{{"id", producto * 10},
                                                {"sku", sku},
                                                {"title", "Default Title"},
                                                {"inventory_item_id", producto * 100},
                                                {"inventory_policy", "deny"},
                                                {"weight", 1.25},
                                                {"price", "70.00"},
                                                {"compare_at_price", nullptr}}}));
    }
    // Adds a pending mark (the stock trigger may have left others); `pendientes` = the article's marks.
    int64_t pendientes = 0;
    // Adds a row with a fresh generator id, then re-reads the count. The stock trigger may already
    // have added rows for the article, so tests compare against `pendientes` instead of 1.
    void marca(int64_t art) {
        ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)",
                {{"A", art}, {"T", tienda()}});
        pendientes = marcas(art);
    }
    // Counts the article's mark rows for the fixture's store row only. Rows for other store rows
    // are not counted.
    int64_t marcas(int64_t art) {
        return std::stoll(uno("SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = " +
                              std::to_string(art) + " AND TIENDA_LINEA_ID = " + std::to_string(tienda())));
    }
    // Runs the push for the fixture's account with the period starting on the earliest date used
    // here. The callback only records each requested pause in `pausas`, so pacing can be checked
    // without the test depending on elapsed time.
    bool empuja() {
        return ArticulosShopifyV2(ctx, cuenta, db::Timestamp::date(1900, 1, 1), [this](int ms) { pausas.push_back(ms); });
    }
    // Parsed keeping the members' order as sent.
    std::vector<nlohmann::ordered_json> cuerpos(const std::string& metodo) const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& r : shop.requestsOf(FakeShopify::Route::Write))
            if (r.method == metodo) out.push_back(nlohmann::ordered_json::parse(r.body));
        return out;
    }
    // The units sent for each product: account 1 sends them to its location, the others in the product body.
    std::vector<int64_t> enviadas() const {
        std::vector<int64_t> out;
        if (cuenta == 1)
            for (const auto& r : shop.requestsOf(FakeShopify::Route::Inventory))
                out.push_back(Json::parse(r.body).at("available").get<int64_t>());
        else
            for (const auto& b : cuerpos("PUT")) out.push_back(b["product"]["variants"][0]["inventory_quantity"].get<int64_t>());
        return out;
    }
    // The write route answers a creation with 201 and the new product.
    void creacionAceptada(int64_t producto) {
        // Installs a 201 reply built with the same id scheme as enTienda: variant producto*10 and
        // inventory item producto*100.
        shop.setWriteReply(Reply::json(201, Json{{"product", {{"id", producto}, {"variants", {{{"id", producto * 10}, {"product_id", producto}, {"inventory_item_id", producto * 100}}}}}}}.dump()));
    }
    Reply actualizacionAceptada(int64_t producto) {
        // Builds the same body with status 200 and returns it instead of installing it, so the
        // caller can hand it to setWriteReply or to a script.
        return Reply::json(200, Json{{"product", {{"id", producto}, {"variants", {{{"id", producto * 10}, {"product_id", producto}, {"inventory_item_id", producto * 100}}}}}}}.dump());
    }
};

TEST_P(ShopifyPushTest, noChangedArticleIsAnEmptySuccess) {
    // No article was seeded after the constructor, so the push finds nothing, logs the message and
    // still reports success.
    EXPECT_TRUE(empuja());
    EXPECT_TRUE(registrada("No se encontraron artículos con cambios en el periodo indicado."));
}

TEST_P(ShopifyPushTest, anUpdateSendsTheMembersInOrderAndTheStockThenClearsTheMarks) {
    // The name holds quotes, a backslash and brackets. It must reach both the title and the log
    // line unchanged.
    taza = articulo("TAZA-1", "Taza \"Roja\" \\ [PRECIO_M]", "80", "4.9");
    enTienda(501, "TAZA-1");
    marca(taza);
    shop.setWriteReply(actualizacionAceptada(501));
    EXPECT_TRUE(empuja()) << eventos();
    const auto puts = cuerpos("PUT");
    ASSERT_EQ(puts.size(), 1u) << eventos();
    const auto& p = puts[0]["product"];
    std::vector<std::string> miembros;
    for (const auto& [k, v] : p.items()) miembros.push_back(k);
    // This order of members is only observable because cuerpos parses into ordered_json.
    EXPECT_THAT(miembros, ElementsAre("id", "title", "body_html", "variants"));
    EXPECT_EQ(p["id"], 501);
    EXPECT_EQ(p["title"], "Taza \"Roja\" \\ [PRECIO_M]");
    const auto& v = p["variants"][0];
    std::vector<std::string> deVariante;
    for (const auto& [k, x] : v.items()) deVariante.push_back(k);
    // Account 1's variant has no inventory_quantity, because that account sends its stock to the
    // location instead.
    if (cuenta == 1) {
        EXPECT_THAT(deVariante, ElementsAre("id", "inventory_policy", "price", "weight", "compare_at_price", "sku"));
    } else {
        EXPECT_THAT(deVariante, ElementsAre("id", "inventory_policy", "price", "weight", "compare_at_price",
                                            "inventory_quantity", "sku"));
    }
    if (cuenta != 1) {
        // The seeded stock of 4.9 is sent as 4, so only whole units go out. The location request
        // for account 1 below also carries 4.
        EXPECT_EQ(v["inventory_quantity"], 4);
    }
    EXPECT_EQ(v["id"], 5010);
    // A price of 80 goes out as text with two decimals.
    EXPECT_EQ(v["price"], "80.00");
    EXPECT_TRUE(v["compare_at_price"].is_null());
    EXPECT_EQ(v["weight"], 1.25);
    EXPECT_EQ(v["sku"], "TAZA-1");
    // Account 1 sends the stock to its location; 2 and 3 without stock per location download none
    // and their stock went in the body.
    const auto stock = shop.requestsOf(FakeShopify::Route::Inventory);
    // Only account 1 downloads the locations, and it does so once per run.
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Locations).size(), cuenta == 1 ? 1u : 0u);
    if (cuenta == 1) {
        ASSERT_EQ(stock.size(), 1u);
        // The body is compared as exact text: location 9001 from the fake shop, item 50100
        // (501*100) and 4 units.
        EXPECT_EQ(stock[0].body, "{\"location_id\" : 9001,\"inventory_item_id\" : 50100, \"available\": 4} ");
    } else {
        EXPECT_THAT(stock, IsEmpty());
    }
    // After the update is accepted, every mark of the article is gone, including any the stock
    // trigger added.
    EXPECT_EQ(marcas(taza), 0);
    EXPECT_TRUE(registrada("  El artículo Taza \"Roja\" \\ [PRECIO_M] se actualizo correctamente."));
    // The run summary's wording differs for account 2 only in the capital letter.
    EXPECT_TRUE(registrada(cuenta == 2 ? "Artículos procesados 1." : "artículos procesados 1."));
    EXPECT_TRUE(registrada("Se modificaron 1 artículos ."));
    EXPECT_EQ(registrada(" preparado para envio"), cuenta == 1);
}

// The hold makes the first run send the old stock while a newer change is committed mid-request.
// The mark that change leaves must make the second run send the new value.
TEST_P(ShopifyPushTest, aStockChangeCommittedDuringThePushIsSentByTheNextRun) {
    testkit::sinPrisa(ctx.http);
    taza = articulo("TAZA-1", "Taza", "80", "45");
    enTienda(501, "TAZA-1");
    marca(taza);
    shop.setWriteReply(actualizacionAceptada(501));
    // The product request waits while Ordaxis moves the stock from 45 to 50 and commits.
    bool cambiado = false;
    // The hold fires on the PUT. It adds 5 to the stock of `taza` in `almacen` on another
    // connection, commits, and sets `cambiado`, so the stock goes from 45 to 45+5 = 50.
    shop.store().setHold(testkit::cambiaStockDurante(
        database, cambiado, [](const testkit::RecordedRequest& r) { return r.method == "PUT"; }, taza, almacen,
        seed::dec("5")));

    EXPECT_TRUE(empuja()) << eventos();
    ASSERT_TRUE(cambiado);
    // The first run sent the 45 it had read before the hold changed the row.
    EXPECT_EQ(enviadas(), std::vector<int64_t>{45});
    EXPECT_EQ(marcas(taza), 1) << "the change made during the push is pending again";

    ctx.mEventos.clear();
    EXPECT_TRUE(empuja()) << eventos();
    // The second run appends 50, so across both runs the values are 45 then 50.
    EXPECT_EQ(enviadas(), (std::vector<int64_t>{45, 50}));
    EXPECT_EQ(marcas(taza), 0);
}

// A push that raises halfway removes no mark, even once the next account's push commits the run's
// transaction: the first article, which the shop took while Ordaxis changed its stock, stays pending
// and the next run sends its new stock once. The second product request is dropped, or (accounts 2
// and 3, which read the reply) answered 200 with a body that is no JSON object.
TEST_P(ShopifyPushTest, aPushThatRaisesHalfwayLeavesEveryMarkPending) {
    // Two articles already in the shop. The first PUT is accepted and the second fails, so the run
    // raises after one product was taken.
    testkit::sinPrisa(ctx.http);
    taza = articulo("TAZA-1", "Taza", "80", "45");
    vaso = articulo("VASO-1", "Vaso", "80", "20");
    enTienda(501, "TAZA-1");
    enTienda(502, "VASO-1");
    shop.keepProductWrites();
    // A dropped connection is tried for every account. Accounts 2 and 3 also get a 200 whose body
    // is a JSON array, not an object.
    std::vector<Reply> fallas = {Reply::dropped()};
    if (cuenta != 1) fallas.push_back(Reply::json(200, "[]"));
    // Each pass adds fresh marks to both articles and compares against the counts read right after
    // adding them.
    for (const Reply& falla : fallas) {
        SCOPED_TRACE(falla.drop ? "conexión cortada" : "200 sin objeto JSON");
        marca(taza);
        const int64_t pendTaza = pendientes;
        marca(vaso);
        const int64_t pendVaso = pendientes;
        // The first product request waits while Ordaxis adds 5 to its article's stock row and commits.
        int64_t primero = 0;
        // The selector returns `taza` for a PUT to product 501, `vaso` for any other product PUT,
        // and 0 for every other request. `primero` receives the id of the article whose stock the
        // hold changed.
        shop.store().setHold(testkit::cambiaStockDe(
            database, primero,
            [&](const testkit::RecordedRequest& r) -> int64_t {
                if (r.method != "PUT" || r.path().find("/products/") == std::string::npos) return 0;
                return r.path().find("/501.json") != std::string::npos ? taza : vaso;
            },
            almacen, seed::dec("5")));
        // The first write gets the default reply (nullopt) and the second gets the failure under
        // test.
        shop.script(FakeShopify::Route::Write, {std::nullopt, falla});

        ctx.mEventos.clear();
        EXPECT_FALSE(empuja()) << eventos();
        // A non-zero `primero` proves that the hold ran, so the first product request reached the
        // shop.
        ASSERT_NE(primero, 0);
        // The hold is cleared so the rerun below changes no stock.
        shop.store().setHold(nullptr);
        ASSERT_TRUE(ctx.trTrans->isActive());
        ctx.trTrans->commit();  // what the next account's push does with the run's transaction
        // Both counts are unchanged even though the shop accepted the first article: a run that
        // raises removes no mark, even after its transaction is committed.
        EXPECT_EQ(marcas(taza), pendTaza);
        EXPECT_EQ(marcas(vaso), pendVaso);

        // `antes` is the number of stock values sent so far. The rerun must add exactly two, one
        // per article.
        const size_t antes = enviadas().size();
        ctx.mEventos.clear();
        EXPECT_TRUE(empuja()) << eventos();
        EXPECT_EQ(marcas(taza), 0);
        EXPECT_EQ(marcas(vaso), 0);
        const auto hechas = enviadas();
        ASSERT_EQ(hechas.size(), antes + 2) << eventos();
        const int64_t nueva = testkit::existencia(database, primero);
        // The changed article's current stock must appear once among the rerun's two values. For
        // example, in the first pass with `taza` changed, that value is 45+5 = 50.
        EXPECT_EQ(std::count(hechas.begin() + static_cast<std::ptrdiff_t>(antes), hechas.end(), nueva), 1);
    }
}

TEST_P(ShopifyPushTest, aCreationSendsTheTitleAndWholeUnitsNeverBelowZero) {
    // A creation still sends the title even with SincTitulo set to "NO", unlike an update.
    cfg().SincTitulo = "NO";
    // A stock of -3 must go out as 0, since no negative quantity is sent.
    vaso = articulo("VASO-1", "Vaso", "100", "-3");
    marca(vaso);
    creacionAceptada(601);
    EXPECT_TRUE(empuja()) << eventos();
    const auto posts = cuerpos("POST");
    ASSERT_EQ(posts.size(), 1u) << eventos();
    const auto& p = posts[0]["product"];
    EXPECT_EQ(p["title"], "Vaso");
    std::vector<std::string> deVariante;
    for (const auto& [k, x] : p["variants"][0].items()) deVariante.push_back(k);
    // A creation's variant has its own member order and adds inventory_management, which the
    // update bodies above do not carry.
    EXPECT_THAT(deVariante, ElementsAre("price", "compare_at_price", "weight", "sku", "inventory_management",
                                        "inventory_quantity"));
    EXPECT_EQ(p["variants"][0]["inventory_quantity"], 0);
    EXPECT_EQ(p["variants"][0]["price"], "100.00");
    EXPECT_TRUE(registrada("  El artículo Vaso se creó correctamente."));
    EXPECT_TRUE(registrada("Se crearon 1 artículos"));
    EXPECT_EQ(marcas(vaso), 0);
    // A single request leads to no pause.
    EXPECT_THAT(pausas, IsEmpty());
}

// The creation's answer gives an inventory item id of a megabyte of digits: no stock request is built
// from it, the line quotes it bounded, and the article stays pending.
TEST_P(ShopifyPushTest, aCreationAnswerWhoseInventoryIdIsNotPlainSendsNoStock) {
    vaso = articulo("VASO-1", "Vaso", "100", "3");
    marca(vaso);
    // The id is 1 << 20 = 1048576 digit characters, which is the byte count the log line reports.
    const std::string id(1 << 20, '5');
    shop.setWriteReply(Reply::json(
        201, Json{{"product", {{"id", 601}, {"variants", {{{"id", 6010}, {"product_id", 601}, {"inventory_item_id", id}}}}}}}
                 .dump()));
    EXPECT_TRUE(empuja()) << eventos();
    EXPECT_THAT(shop.requestsOf(FakeShopify::Route::Inventory), IsEmpty());
    // The quote keeps the first text::kCitaRespuesta characters, then " ... (1048576 bytes)".
    EXPECT_TRUE(registrada("  No se envió el stock del artículo VASO-1: el identificador de Shopify \"" +
                           id.substr(0, text::kCitaRespuesta) + " ... (1048576 bytes)\" no es válido."))
        << eventos().substr(0, 3000);
    // The product was created, but without the stock request the article's marks all stay.
    EXPECT_EQ(marcas(vaso), pendientes);
}

TEST_P(ShopifyPushTest, aDiscountSendsThePriceAndTheUndiscountedPriceToCompare) {
    taza = articulo("TAZA-1", "Taza", "100", "1");
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const seed::Customer cliente = seed::customer(tr, {.typeId = tipoCliente});
        seed::discountPolicy(tr, {.articleId = taza, .customerId = cliente.id, .discount = seed::dec("20")});
        tr.commit();
    }
    enTienda(501, "TAZA-1");
    shop.setWriteReply(actualizacionAceptada(501));
    EXPECT_TRUE(empuja());
    const auto puts = cuerpos("PUT");
    ASSERT_EQ(puts.size(), 1u) << eventos();
    const auto& v = puts[0]["product"]["variants"][0];
    // The list price of 100 with the 20 discount gives a price of 80.00. The undiscounted 100.00
    // goes out as compare_at_price.
    EXPECT_EQ(v["price"], "80.00");
    EXPECT_EQ(v["compare_at_price"], "100.00");
}

TEST_P(ShopifyPushTest, aCreationReplyThatIsNotJsonEndsThePush) {
    vaso = articulo("VASO-1", "Vaso", "100", "1");
    marca(vaso);
    // The creation reply is answered 201 but with HTML, so the push fails with the general error,
    // sends no stock and keeps the marks.
    shop.setWriteReply(Reply::json(201, "<html>"));
    EXPECT_FALSE(empuja());
    EXPECT_THAT(eventos(), HasSubstr("Error general al sincronizar artículos: "));
    EXPECT_THAT(shop.requestsOf(FakeShopify::Route::Inventory), IsEmpty());
    EXPECT_EQ(marcas(vaso), pendientes);
}

TEST_P(ShopifyPushTest, theTitleSettingNoLeavesTheTitleOutOfAnUpdate) {
    cfg().SincTitulo = "NO";
    taza = articulo("TAZA-1", "Taza", "80", "1");
    enTienda(501, "TAZA-1");
    shop.setWriteReply(actualizacionAceptada(501));
    EXPECT_TRUE(empuja());
    ASSERT_EQ(cuerpos("PUT").size(), 1u) << eventos();
    // With SincTitulo set to "NO", an update leaves out the `title` member entirely.
    EXPECT_FALSE(cuerpos("PUT")[0]["product"].contains("title"));
}

TEST_P(ShopifyPushTest, fourUpdatesWaitOnceBetweenTheThirdAndTheFourth) {
    // Four articles are seeded and four products are added to the shop.
    for (int i = 1; i <= 4; ++i) {
        articulo("T-" + std::to_string(i), "Taza " + std::to_string(i), "10", "1");
        enTienda(500 + i, "T-" + std::to_string(i));
    }
    // The same reply, naming product 501, answers all four PUTs.
    shop.setWriteReply(actualizacionAceptada(501));
    EXPECT_TRUE(empuja());
    EXPECT_EQ(cuerpos("PUT").size(), 4u);
    // A single pause of 1000 ms is recorded across four updates, which is the wait between the
    // third and the fourth.
    EXPECT_THAT(pausas, ElementsAre(1000));
}

// Taza exists in the shop, so it is updated. Vaso does not, so it is created. Each case refuses
// both requests with the same reply.
TEST_P(ShopifyPushTest, aRefusedUpdateKeepsThePendingMarks) {
    taza = articulo("TAZA-1", "Taza", "80", "1");
    enTienda(501, "TAZA-1");
    marca(taza);
    const int64_t deTaza = pendientes;
    vaso = articulo("VASO-1", "Vaso", "100", "1");
    marca(vaso);
    const int64_t deVaso = pendientes;
    // The shop gives the same answer to the update of Taza and the creation of Vaso.
    struct Caso {
        Reply respuesta;
        // Each case holds the expected update line and creation line. An empty string means that
        // line is not expected.
        std::string actualizacion, creacion;  // empty: no line
    };
    // Builds the creation failure line for a given status code, using the \r separators exactly as
    // they are logged.
    const auto creacion = [](const std::string& codigo) {
        return "  Error al solicitar el acceso a Shopify:   Código: " + codigo +
               ".\r Problema:   Error en el artículo Vaso\r\r";
    };
    const std::vector<Caso> casos = {
        {Reply::json(400, "Bad Request"),
         "  Error al solicitar el acceso a Shopify: Conexión perdida, se enviará nuevamente el artículo en la "
         "siguiente sincronización ",
         creacion("400")},
        {Reply::json(422, "This action requires merchant approval for write_products scope"),
         cuenta == 1 ? "  Error al solicitar el acceso a Shopify: La API de Shopify no cuenta con todos los permisos "
                       "de lectura y escritura."
                     : "  Error al solicitar el acceso a Shopify:   Código: 422.\r Problema:   Error en el artículo "
                       "Taza\r  verifique que el producto cuente con precio para el envío.\r",
         creacion("422")},
        {Reply::json(429, ""), "", ""},
        {Reply::json(500, "x"),
         "  Error al solicitar el acceso a Shopify:   Código: 500.\r Problema:   Error en el artículo Taza\r  "
         "verifique que el producto cuente con precio para el envío.\r",
         creacion("500")},
    };
    // For each case: events are cleared and the reply installed, the push still returns true, and
    // the run makes exactly one POST. Requests are cleared so the next case counts from zero.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.respuesta.status);
        ctx.mEventos.clear();
        shop.setWriteReply(c.respuesta);
        EXPECT_TRUE(empuja());
        ASSERT_EQ(cuerpos("POST").size(), 1u) << eventos();
        shop.store().clearRequests();
        for (const std::string& linea : {c.actualizacion, c.creacion})
            if (!linea.empty()) { EXPECT_TRUE(registrada(linea)) << eventos(); }
        // Counts lines containing "Error al solicitar": 2 (one for the update, one for the
        // creation) when the case has a creation line, otherwise 0.
        EXPECT_EQ(std::count_if(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(),
                                [](const std::string& l) { return l.find("Error al solicitar") != std::string::npos; }),
                  c.creacion.empty() ? 0 : 2)
            << eventos();
        EXPECT_TRUE(registrada("Se crearon 0 artículos"));
        // A refused update or creation leaves each article's marks exactly as they were added.
        EXPECT_EQ(marcas(taza), deTaza);
        EXPECT_EQ(marcas(vaso), deVaso);
    }
}

TEST_P(ShopifyPushTest, aRefusedStockKeepsTheMarksOfAnAcceptedUpdate) {
    // With stock per location, the stock goes through the inventory route. That route refuses with
    // 422, and a second inventory request, if made, is dropped.
    cfg().StockAlmacenSep = "S";
    taza = articulo("TAZA-1", "Taza", "80", "1");
    enTienda(501, "TAZA-1");
    marca(taza);
    shop.setWriteReply(actualizacionAceptada(501));
    shop.script(FakeShopify::Route::Inventory, {Reply::json(422, "no"), Reply::dropped()});
    EXPECT_TRUE(empuja()) << eventos();
    EXPECT_TRUE(registrada("  El artículo Taza se actualizo correctamente."));
    // The update was logged as successful, but the refused stock keeps every mark.
    EXPECT_EQ(marcas(taza), pendientes);
}

TEST_P(ShopifyPushTest, anUnreadableUpdateReplyEndsThePushExceptForAccountOne) {
    taza = articulo("TAZA-1", "Taza", "80", "1");
    enTienda(501, "TAZA-1");
    marca(taza);
    // The update reply is a 200 with an HTML body.
    shop.setWriteReply(Reply::json(200, "<html>"));
    const bool r = empuja();
    // Account 1 carries on and logs the article as updated in block 1. Accounts 2 and 3 end the
    // push with the general error. In both cases the marks stay.
    if (cuenta == 1) {
        EXPECT_TRUE(r);
        EXPECT_TRUE(registrada("  El artículo Taza se actualizo en bloque 1."));
    } else {
        EXPECT_FALSE(r);
        EXPECT_THAT(eventos(), HasSubstr("Error general al sincronizar artículos: "));
    }
    EXPECT_EQ(marcas(taza), pendientes);
}

TEST_P(ShopifyPushTest, aDroppedUpdateEndsThePush) {
    taza = articulo("TAZA-1", "Taza", "80", "1");
    enTienda(501, "TAZA-1");
    marca(taza);
    // A dropped update ends the push with the general error, and the marks stay.
    shop.setWriteReply(Reply::dropped());
    EXPECT_FALSE(empuja());
    EXPECT_THAT(eventos(), HasSubstr("Error general al sincronizar artículos: "));
    EXPECT_EQ(marcas(taza), pendientes);
}

TEST_P(ShopifyPushTest, aMissingPriceListStopsThePushBeforeAnyRequest) {
    // A price list id of 0 stops the push with the configuration message before any HTTP request.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = 0");
    articulo("TAZA-1", "Taza", "80", "1");
    EXPECT_FALSE(empuja());
    EXPECT_TRUE(registrada(
        "No fue posible continuar con la sincronización de artículos.Uno o más datos no han sido configurados para su "
        "tienda.Verifique su información desde el configurador e inténtelo nuevamente."));
    EXPECT_TRUE(shop.store().requests().empty());
}

// The location download follows a failed catalogue download all the same, so both failures are told.
TEST_P(ShopifyPushTest, aCountThatCannotBeReadStopsThePush) {
    articulo("TAZA-1", "Taza", "80", "1");
    const std::string articulos = "No fue posible consultar los artículos en Shopify, inténtelo nuevamente más tarde.";
    const std::string almacenes = "No fue posible consultar los almacenes en Shopify, inténtelo nuevamente más tarde.";
    // Covers STOCK_X_ALMACEN "N" and "S", each with locations answered normally and then refused
    // with 401.
    for (const std::string porAlmacen : {"N", "S"}) {
        for (const bool refusados : {false, true}) {
            SCOPED_TRACE("STOCK_X_ALMACEN " + porAlmacen + (refusados ? ", locations refused" : ""));
            cfg().StockAlmacenSep = porAlmacen;
            ctx.mEventos.clear();
            shop.store().clearRequests();
            // Scripts from the previous pass are cleared so that only this pass's 500 count and
            // optional 401 apply.
            shop.clearScripts();
            shop.script(FakeShopify::Route::ProductCount, {Reply::json(500, "")});
            if (refusados) shop.script(FakeShopify::Route::Locations, {Reply::json(401, "no")});
            EXPECT_FALSE(empuja());
            // Locations are requested by account 1 always, and by the others only when the
            // stock-per-location setting is "S".
            const bool conAlmacenes = cuenta == 1 || porAlmacen == "S";
            EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Locations).size(), conAlmacenes ? 1u : 0u);
            std::vector<std::string> fallos;
            for (const std::string& l : ctx.mEventos.lines())
                if (l == articulos || l == almacenes) fallos.push_back(l);
            // The location failure line follows the catalogue failure line only when locations
            // were requested and refused.
            if (conAlmacenes && refusados)
                EXPECT_THAT(fallos, ElementsAre(articulos, almacenes)) << eventos();
            else
                EXPECT_THAT(fallos, ElementsAre(articulos)) << eventos();
            // After the failed count, no product page is read and nothing is written.
            EXPECT_THAT(shop.requestsOf(FakeShopify::Route::Products), IsEmpty());
            EXPECT_THAT(cuerpos("PUT"), IsEmpty());
            EXPECT_THAT(cuerpos("POST"), IsEmpty());
        }
    }
}

TEST_P(ShopifyPushTest, stockPerLocationLeavesTheQuantityOutAndGoesToEachLocation) {
    cfg().StockAlmacenSep = "S";
    // Account 3 reads `ctx.stores.shopify[1]`, so setting that entry to "N" checks that account 3
    // follows only its own setting, not the shared one.
    if (cuenta == 3) ctx.stores.shopify[1].StockAlmacenSep = "N";  // account 3 reads only its own setting
    taza = articulo("TAZA-1", "Taza", "80", "6");
    enTienda(501, "TAZA-1");
    marca(taza);
    shop.setWriteReply(actualizacionAceptada(501));
    EXPECT_TRUE(empuja()) << eventos();
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Locations).size(), 1u);
    ASSERT_EQ(cuerpos("PUT").size(), 1u);
    // The quantity is left out of the variant for every account once stock goes per location.
    EXPECT_FALSE(cuerpos("PUT")[0]["product"]["variants"][0].contains("inventory_quantity"));
    const auto stock = shop.requestsOf(FakeShopify::Route::Inventory);
    ASSERT_EQ(stock.size(), 1u);
    // The stock goes to location 9001 for item 50100 (501*100), with 6 units.
    EXPECT_EQ(stock[0].body, "{\"location_id\" : 9001,\"inventory_item_id\" : 50100, \"available\": 6} ");
    EXPECT_EQ(marcas(taza), 0);
}

// Stock per location for every article of a run reads the snapshot's location rows once.
TEST_P(ShopifyPushTest, theLocationRowsAreReadOncePerRun) {
    cfg().StockAlmacenSep = "S";
    if (cuenta == 3) ctx.stores.shopify[1].StockAlmacenSep = "N";
    taza = articulo("TAZA-1", "Taza", "80", "6");
    vaso = articulo("VASO-1", "Vaso", "30", "2");
    enTienda(501, "TAZA-1");
    enTienda(502, "VASO-1");
    marca(taza);
    marca(vaso);
    shop.setWriteReply(actualizacionAceptada(501));
    int lecturas = 0;
    // The observer counts every statement containing "SKU = 'ALM'" on ctx's connection while the
    // push runs. It is removed right after the push.
    ctx.connection->setStatementObserver([&lecturas](const std::string& sql) {
        if (sql.find("SKU = 'ALM'") != std::string::npos) ++lecturas;
    });
    EXPECT_TRUE(empuja()) << eventos();
    ctx.connection->setStatementObserver({});
    EXPECT_EQ(cuerpos("PUT").size(), 2u) << eventos();
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Inventory).size(), 2u) << eventos();
    // With two articles, those rows are read once, not once per article.
    EXPECT_EQ(lecturas, 1);
}

TEST_P(ShopifyPushTest, theShopsOwnPricesGoBackWhenTheShopKeepsThem) {
    // With PrecioEnTienda set to "S", Taza exists in the shop and is updated, while Vaso is not in
    // the shop and is created.
    cfg().PrecioEnTienda = "S";
    taza = articulo("TAZA-1", "Taza", "80", "1");
    enTienda(501, "TAZA-1");
    vaso = articulo("VASO-1", "Vaso", "100", "1");
    shop.setWriteReply(actualizacionAceptada(501));
    EXPECT_TRUE(empuja()) << eventos();
    const auto puts = cuerpos("PUT");
    ASSERT_EQ(puts.size(), 1u);
    const auto& v = puts[0]["product"]["variants"][0];
    // The update sends back the shop's own 70.00 price set by enTienda, with a null compare price.
    EXPECT_EQ(v["price"], "70.00");
    EXPECT_TRUE(v["compare_at_price"].is_null());
    ASSERT_EQ(cuerpos("POST").size(), 1u);
    // The creation has no shop price to keep, so it sends the list price of 100.00.
    EXPECT_EQ(cuerpos("POST")[0]["product"]["variants"][0]["price"], "100.00");
}

TEST_P(ShopifyPushTest, articlesThatCannotGoSendNothing) {
    // With SincImg set to "S", an article without an image is refused with a log line.
    cfg().SincImg = "S";
    articulo("TAZA-1", "Taza", "80", "1");
    EXPECT_TRUE(empuja());
    EXPECT_TRUE(registrada("  Debe asignar al menos una imagen al artículo Taza"));

    // With images no longer required but creation in the shop disabled, an article missing from
    // the shop produces no request and no line naming it.
    cfg().SincImg = "N";
    cfg().CrearArtEnTienda = "N";
    ctx.mEventos.clear();
    EXPECT_TRUE(empuja());
    EXPECT_THAT(cuerpos("POST"), IsEmpty());
    EXPECT_THAT(cuerpos("PUT"), IsEmpty());
    EXPECT_THAT(eventos(), ::testing::Not(HasSubstr("Taza ")));
}

// Article names holding a line break or a tab stand in their lines with the break as spaces, through
// an accepted and a refused creation.
TEST_P(ShopifyPushTest, namesWithALineBreakStartNoLineOfTheirOwn) {
    using namespace connectors::test;
    // cadaSalto calls the body once per kind of break with a distinct suffix `n`. That keeps keys
    // and the created product id (600+n) unique across calls.
    cadaSalto([&](const Salto& s, const std::string& n) {
        ctx.mEventos.clear();
        marca(articulo("VASO-" + n, conSalto("Vaso", s), "100", "1"));
        // Vaso's creation is accepted, then Taza's creation is refused with a 400. Both names must
        // appear flattened in the logs.
        creacionAceptada(600 + std::stoi(n));
        EXPECT_TRUE(empuja()) << eventos();
        marca(articulo("TAZA-" + n, conSalto("Taza", s), "100", "1"));
        shop.setWriteReply(Reply::json(400, "{}"));
        empuja();
        compruebaSinLineasAjenas({eventos()}, {aplanado("Vaso", s), aplanado("Taza", s)}, s);
    });
}

// Instantiates the fixture for accounts 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(Cuentas, ShopifyPushTest, ::testing::Values(1, 2, 3));

// The numbers of a product body (weights, the account's prices) keep their decimals whatever the
// C library's locale: a comma-decimal one read "99.6" as 99.
TEST(ShopifyBodyNumber, KeepsItsDecimalsUnderACommaDecimalLocale) {
    const sorvex::test::LocaleComaDecimal coma;
    // The test fails instead of passing vacuously when no comma-decimal locale can be activated.
    ASSERT_TRUE(coma.activo()) << "no comma-decimal locale on this machine (scripts/install-deps makes one)";
    // For example, Decimal(996, 1) is expected to become 99.6 and Decimal(99600, 3) the same 99.6.
    // An integral 7.00 is expected to serialise as "7", with no fraction.
    EXPECT_EQ(numeroCuerpo(db::Decimal(996, 1)), 99.6);
    EXPECT_EQ(numeroCuerpo(db::Decimal(99600, 3)), 99.6);
    EXPECT_EQ(numeroCuerpo(db::Decimal(-125, 2)), -1.25);
    EXPECT_EQ(numeroCuerpo(db::Decimal(700, 2)).dump(), "7");
}

class ShopifyPriceTest : public ShopifyTest {};

// BuscarPrecioShopify returns the price as text and sets `error` when it cannot find one. Each
// call checks both values: a known store row, an unknown row, an article with no price, an empty
// price list id and a procedure returning NULL.
TEST_F(ShopifyPriceTest, thePriceOfTheAccountsListOrTheReason) {
    const int64_t lista = std::stoll(uno("SELECT PRECIO_EMPRESA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S'"));
    int64_t conPrecio = 0, sinPrecio = 0;
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        conPrecio = seed::article(tr, {.key = "P-1", .price = seed::dec("12.5"), .priceListId = lista, .taxId = 0});
        sinPrecio = seed::article(tr, {.key = "P-2"});
        tr.commit();
    }
    std::string error;
    EXPECT_EQ(BuscarPrecioShopify(ctx, static_cast<int>(conPrecio), tiendas[0], error), "12.5");
    EXPECT_EQ(error, "");
    // 999999 names no store row, so there is no price configuration.
    EXPECT_EQ(BuscarPrecioShopify(ctx, static_cast<int>(conPrecio), 999999, error), "");
    EXPECT_EQ(error, "No se encontró configuración de precio para la tienda.");
    EXPECT_EQ(BuscarPrecioShopify(ctx, static_cast<int>(sinPrecio), tiendas[0], error), "");
    EXPECT_EQ(error, "GET_PRECIO_ART no devolvió precio.");
    // ctx's transaction is committed before each `ejecuta` that changes the store row or the
    // procedure.
    ctx.trTrans->commit();
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = NULL WHERE TIENDA = 'S'");
    EXPECT_EQ(BuscarPrecioShopify(ctx, static_cast<int>(conPrecio), tiendas[0], error), "");
    EXPECT_EQ(error, "La configuración de precio de la tienda viene vacía.");

    ctx.trTrans->commit();
    // Restores the price list id so that the only failure left is the procedure's NULL price.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = " + std::to_string(lista) + " WHERE TIENDA = 'S'");
    {
        // The ALTER runs on ctx's own connection and is committed before the lookup, which then
        // receives PRECIO_UNITARIO NULL.
        db::Transaction ddl(*ctx.connection);
        ddl.start();
        ddl.executeImmediate(
            "ALTER PROCEDURE GET_PRECIO_ART (ARTICULO_ID INTEGER, PRECIO_EMPRESA_ID INTEGER, MONEDA_ID INTEGER, "
            "FECHA DATE, OPCION1 INTEGER DEFAULT 0, OPCION2 INTEGER DEFAULT 0) "
            "RETURNS (PRECIO_UNITARIO NUMERIC(18,6), NOMBRE_PRECIO VARCHAR(30)) AS "
            "BEGIN PRECIO_UNITARIO = NULL; NOMBRE_PRECIO = 'Vacío'; SUSPEND; END");
        ddl.commit();
    }
    EXPECT_EQ(BuscarPrecioShopify(ctx, static_cast<int>(conPrecio), tiendas[0], error), "");
    EXPECT_EQ(error, "GET_PRECIO_ART devolvió PRECIO_UNITARIO vacío.");
}

}  // namespace
}  // namespace sorvex::engine::shopify::test
