// The article push for the four accounts, direct and through the relay, from one table of cases:
// update or creation, the bodies and relay fields, refusals and what they leave pending.
#include "engine/connectors/woocommerce/woocommerce_articles.h"

#include <algorithm>

#include "engine/connectors/common/json_number.h"
#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/woocommerce/woocommerce_test_support.h"
#include "tests/support/stock_hold.h"

namespace sorvex::engine::woocommerce::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using OJson = nlohmann::ordered_json;

class WooCommercePush : public WooCommerceTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    int cuenta = std::get<0>(GetParam());
    bool porRelevo = std::get<1>(GetParam());

    WooCommercePush() {
        relevo.attachShop(&tienda);
        ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = 'T'");
        ejecuta("UPDATE ARTICULOS SET ESTATUS = 'B'");
        for (WooCommerceSettings& w : ctx.stores.wooCommerce) {
            w.EsOauth = porRelevo ? "S" : "N";
            w.NoSincImg = "S";
            w.NoSincDesc = "N";
            w.SincTitulo = "NA";
            w.AgregaNotas = "NA";
            w.TipoStock = "A";
        }
        // The shop is never empty here: an empty catalogue stops the push.
        tienda.addProduct({{"id", 100}, {"sku", "OTRO"}, {"title", "Otro"}});
    }

    int64_t articulo(const std::string& clave, const std::string& nombre, const char* precio, const char* stock) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t id = seed::article(tr, {.key = clave, .name = nombre, .price = seed::dec(precio),
                                              .priceListId = lista, .taxId = 0, .stock = seed::dec(stock),
                                              .warehouseId = almacen, .weight = seed::dec("1.25")});
        tr.commit();
        pendiente(id);
        return id;
    }
    // Queues the article's pair for the account, as a stock change does.
    void pendiente(int64_t id) {
        ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)",
                {{"A", id}, {"T", static_cast<int64_t>(idTienda[cuenta - 1])}});
        iniciales_[id] = pendientes(id);
    }
    // The article's pending pairs are those it had before the push (the stock trigger adds its own).
    bool intactos(int64_t art) { return pendientes(art) == iniciales_[art]; }
    std::map<int64_t, int64_t> iniciales_;
    int64_t pendientes(int64_t art) {
        return std::stoll(uno("SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = " + std::to_string(art) +
                              " AND TIENDA_LINEA_ID = " + std::to_string(idTienda[cuenta - 1])));
    }
    // (product, stock) of every update the shop took, in order.
    std::vector<std::pair<std::string, std::string>> envios() const {
        std::vector<std::pair<std::string, std::string>> out;
        if (porRelevo)
            for (const auto& p : relevo.pushes()) out.emplace_back(p.params.at("ID"), p.fields.at(5));
        else
            for (const auto& c : tienda.changes())
                out.emplace_back(std::to_string(c.productId), c.body.at("stock_quantity").get<std::string>());
        return out;
    }
    std::vector<std::string> existencias() const {
        std::vector<std::string> out;
        for (const auto& [producto, stock] : envios()) out.push_back(stock);
        return out;
    }
    ResultadoArticulos empuja() { return ArticulosWooCommerce(ctx, cuenta, db::Timestamp::date(1900, 1, 1)); }

    // What the push sent for its one article: the direct body (members in order) or the relay fields.
    OJson cuerpo() {
        const auto c = tienda.changes();
        return c.empty() ? OJson() : OJson::parse(tienda.store().requests().back().body);
    }
    std::vector<std::string> claves(const OJson& j) const {
        std::vector<std::string> k;
        for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
        return k;
    }
    void refusa(std::optional<Reply> r) {
        if (porRelevo)
            relevo.script(FakeRelevoWooCommerce::Route::Push, {r});
        else {
            tienda.script(FakeWooCommerce::Route::Update, {r});
            tienda.script(FakeWooCommerce::Route::Create, {r});
        }
    }
};

TEST_P(WooCommercePush, UpdatesTheProductThatCarriesTheSku) {
    tienda.addProduct({{"id", 300}, {"sku", "TAZA"}, {"title", "Taza vieja"}});
    const int64_t taza = articulo("TAZA", "Taza", "199.5", "-3");
    const ResultadoArticulos r = empuja();
    EXPECT_TRUE(r.ok) << eventos();
    EXPECT_EQ(r.actualizados, 1);
    EXPECT_EQ(pendientes(taza), 0);
    EXPECT_TRUE(registrada("  El artículo Taza se actualizo correctamente.")) << eventos();
    EXPECT_TRUE(registrada("Se modificaron 1 artículos ."));
    if (porRelevo) {
        ASSERT_EQ(relevo.pushes().size(), 1u);
        const testkit::WooRelayPush p = relevo.pushes()[0];
        EXPECT_EQ(p.path, "v2/update_5.php");
        EXPECT_EQ(p.params.at("ID"), "300");
        EXPECT_EQ(p.params.at("Descrip"), "NA");
        EXPECT_THAT(p.fields, ElementsAre("Taza", "", "199.5", "Taza", "1.25", "0", "199.5"));
        EXPECT_EQ(p.images, "");
    } else {
        const auto c = tienda.changes();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].accion, "update");
        EXPECT_EQ(c[0].productId, 300);
        const OJson b = cuerpo();
        EXPECT_THAT(claves(b), ElementsAre("name", "type", "regular_price", "manage_stock", "description",
                                           "short_description", "weight", "stock_quantity"));
        EXPECT_EQ(b["regular_price"], "199.5");
        EXPECT_EQ(b["stock_quantity"], "0");
        EXPECT_EQ(b["manage_stock"], true);
        EXPECT_EQ(tienda.productBySku("TAZA")->at("title"), "Taza");
    }
}

TEST_P(WooCommercePush, AStockChangeCommittedDuringThePushIsSentByTheNextRun) {
    testkit::sinPrisa(ctx.http);
    tienda.addProduct({{"id", 300}, {"sku", "TAZA"}, {"title", "Taza vieja"}});
    const int64_t taza = articulo("TAZA", "Taza", "10", "45");
    // The product request waits while Ordaxis moves the stock from 45 to 50 and commits.
    bool cambiado = false;
    const auto cambia = testkit::cambiaStockDurante(
        database, cambiado,
        [](const testkit::RecordedRequest& r) { return r.method == "PUT" || r.path().find("/v2/") != std::string::npos; },
        taza, almacen, seed::dec("5"));
    tienda.store().setHold(cambia);
    relevo.store().setHold(cambia);

    EXPECT_TRUE(empuja().ok) << eventos();
    ASSERT_TRUE(cambiado);
    EXPECT_EQ(existencias(), std::vector<std::string>{"45"});
    EXPECT_EQ(pendientes(taza), 1) << "the change made during the push is pending again";

    ctx.mEventos.clear();
    EXPECT_EQ(empuja().actualizados, 1) << eventos();
    EXPECT_EQ(existencias(), (std::vector<std::string>{"45", "50"}));
    EXPECT_EQ(pendientes(taza), 0);
}

// Ordaxis's transaction changed the stock before the push and commits only after it: the push sends
// the committed 45, its check finds the row held and queues the pair again, and the next run sends 50.
TEST_P(WooCommercePush, AStockChangeStillUncommittedWhenThePushEndsIsSentByTheNextRun) {
    tienda.addProduct({{"id", 300}, {"sku", "TAZA"}, {"title", "Taza vieja"}});
    const int64_t taza = articulo("TAZA", "Taza", "10", "45");
    auto ordaxis = database.connect();
    db::Transaction abierta(*ordaxis);
    abierta.start();
    testkit::cambiaStock(abierta, taza, almacen, seed::dec("5"));

    EXPECT_EQ(empuja().actualizados, 1) << eventos();
    EXPECT_EQ(existencias(), std::vector<std::string>{"45"});
    abierta.commit();
    EXPECT_EQ(pendientes(taza), 1) << "the change still open during the check is pending";

    EXPECT_EQ(empuja().actualizados, 1) << eventos();
    EXPECT_EQ(existencias(), (std::vector<std::string>{"45", "50"}));
    EXPECT_EQ(pendientes(taza), 0);
}

TEST_P(WooCommercePush, CreatesASimpleProductForANewSku) {
    const int64_t vaso = articulo("VASO", "Vaso", "200", "7");
    const ResultadoArticulos r = empuja();
    EXPECT_EQ(r.creados, 1) << eventos();
    EXPECT_EQ(pendientes(vaso), 0);
    EXPECT_TRUE(registrada("  El artículo Vaso se creó correctamente.")) << eventos();
    if (porRelevo) {
        // The relay is asked for the SKU before a creation.
        EXPECT_EQ(relevo.requestsOf(FakeRelevoWooCommerce::Route::Single).size(), 1u);
        ASSERT_EQ(relevo.pushes().size(), 1u);
        EXPECT_EQ(relevo.pushes()[0].path, "v2/crea_productoV2.php");
        EXPECT_THAT(relevo.pushes()[0].fields, ElementsAre("Vaso", "VASO", "200", "Vaso", "200", "1.25", "7"));
    } else {
        const OJson b = cuerpo();
        EXPECT_THAT(claves(b), ElementsAre("name", "type", "sku", "regular_price", "manage_stock", "description",
                                           "short_description", "weight", "stock_quantity"));
        EXPECT_EQ(b["regular_price"], "200");
        EXPECT_EQ(tienda.productBySku("VASO")->at("stock_quantity"), "7");
    }
}

TEST_P(WooCommercePush, AVariationIsUpdatedUnderItsParent) {
    const int64_t padre = tienda.addProduct({{"id", 400}, {"sku", "CAM"}, {"title", "Camisa"}, {"type", "variable"}});
    tienda.addVariation(padre, {{"id", 401}, {"sku", "CAM-R"}});
    articulo("CAM-R", "Camisa roja", "150", "2");
    empuja();
    if (porRelevo) {
        ASSERT_EQ(relevo.pushes().size(), 1u);
        EXPECT_EQ(relevo.pushes()[0].path, "v2/update_var_2.php");
        EXPECT_EQ(relevo.pushes()[0].params.at("ID"), "400");
        EXPECT_EQ(relevo.pushes()[0].params.at("IDVAR"), "401");
    } else {
        EXPECT_EQ(tienda.store().requests().back().path(), "/wp-json/wc/v3/products/400/variations/401");
        ASSERT_EQ(tienda.changes().size(), 1u);
        EXPECT_EQ(tienda.changes()[0].variationId, 401);
    }
}

TEST_P(WooCommercePush, TextsThatWouldBreakTheBodyArriveIntact) {
    const int64_t art = articulo("TZ\"1", R"(Taza "Roja" \ [PRECIO])", "10", "1");
    empuja();
    EXPECT_EQ(pendientes(art), 0) << eventos();
    if (porRelevo) {
        ASSERT_EQ(relevo.pushes().size(), 1u);
        EXPECT_EQ(relevo.pushes()[0].fields[0], R"(Taza \"Roja\" \ [PRECIO])");
        EXPECT_EQ(relevo.pushes()[0].fields[1], "TZ\"1");
    } else {
        const OJson b = cuerpo();
        EXPECT_EQ(b["name"], R"(Taza "Roja" \ [PRECIO])");
        EXPECT_EQ(b["sku"], "TZ\"1");
    }
}

TEST_P(WooCommercePush, RefusalsKeepThePendingChange) {
    tienda.addProduct({{"id", 300}, {"sku", "TAZA"}, {"title", "Taza"}});
    const int64_t taza = articulo("TAZA", "Taza", "10", "1");
    const int64_t vaso = articulo("VASO", "Vaso", "10", "1");
    struct Caso {
        std::optional<Reply> respuesta;
        std::string linea;  // a line the refusal writes
    };
    const Caso casos[] = {
        {Reply::json(400, R"({"message": "x"})"), "  Error al solicitar el acceso a WooCommerce: "
                                                  "  Código: 400.\r Problema:   Error en el artículo Taza\rx\r"},
        {Reply::json(400, R"({"code": "x"})"), "  Error al solicitar el acceso a WooCommerce: "
                                               "  Código: 400.\r Problema:   Error en el artículo Taza\rRespuesta incorrecta.\r"},
        {Reply::json(429, ""), "  Error al solicitar el acceso a WooCommerce: "
                               "  Código: 429.\r Problema:   Error en el artículo Taza\rRespuesta incorrecta.\r"},
        {Reply::json(500, "<html></html>"), "  Código: 500."},
    };
    for (const Caso& c : casos) {
        ctx.mEventos.clear();
        refusa(c.respuesta);
        if (porRelevo) relevo.script(FakeRelevoWooCommerce::Route::Push, {c.respuesta, c.respuesta});
        EXPECT_TRUE(empuja().ok);
        EXPECT_TRUE(contiene(c.linea)) << eventos();
        EXPECT_TRUE(intactos(taza));
        EXPECT_TRUE(intactos(vaso));
    }
    // A dropped connection ends the push without a commit; the pairs stay after a later commit.
    ctx.mEventos.clear();
    refusa(Reply::dropped());
    EXPECT_FALSE(empuja().ok);
    EXPECT_TRUE(contiene("Error al sincronizar artículos wc: Connection lost due to ")) << eventos();
    ctx.trTrans->commit();
    EXPECT_TRUE(intactos(taza));
}

// A creation answered with the expected status but an error in its body is a refusal for every
// account: the article stays pending.
TEST_P(WooCommercePush, ACreationAnsweredWithAnErrorIsARefusal) {
    const int64_t vaso = articulo("VASO", "Vaso", "10", "1");
    const Reply r = porRelevo ? Reply::json(200, R"({"Error": "sin permiso"})") : Reply::json(201, R"({"Error": "sin permiso"})");
    if (porRelevo)
        relevo.script(FakeRelevoWooCommerce::Route::Push, {r});
    else
        tienda.script(FakeWooCommerce::Route::Create, {r});
    EXPECT_EQ(empuja().creados, 0);
    EXPECT_TRUE(contiene("  Error al solicitar el acceso a WooCommerce - N:   Código: ")) << eventos();
    EXPECT_TRUE(intactos(vaso));
}

TEST_P(WooCommercePush, EndsOfTheRun) {
    // Nothing changed: the catalogue is still read.
    EXPECT_TRUE(empuja().ok);
    EXPECT_TRUE(registrada("No se encontraron artículos con cambios en el periodo indicado.")) << eventos();

    // A missing setting stops before any request.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = NULL");
    ctx.mEventos.clear();
    tienda.store().clearRequests();
    relevo.store().clearRequests();
    EXPECT_FALSE(empuja().ok);
    EXPECT_TRUE(registrada("No fue posible sincronizar artículos, revise su configuración.  ")) << eventos();
    EXPECT_EQ(tienda.store().requestCount() + relevo.store().requestCount(), 0u);
}

// A list price above the price sends both: the list price as the regular one, the price as the sale.
TEST_P(WooCommercePush, AListPriceAboveThePrice) {
    tienda.addProduct({{"id", 300}, {"sku", "OFE"}, {"title", "Oferta"}});
    const int64_t art = articulo("OFE", "Oferta", "125", "4");
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        seed::discountPolicy(tr, {.articleId = art, .discount = seed::dec("20")});
        tr.commit();
    }
    EXPECT_EQ(empuja().actualizados, 1) << eventos();
    if (porRelevo) {
        ASSERT_EQ(relevo.pushes().size(), 1u);
        EXPECT_THAT(relevo.pushes()[0].fields, ElementsAre("Oferta", "", "100", "Oferta", "1.25", "4", "125"));
    } else {
        const OJson b = cuerpo();
        EXPECT_THAT(claves(b), ElementsAre("name", "type", "price", "regular_price", "sale_price", "manage_stock",
                                           "description", "short_description", "weight", "stock_quantity"));
        EXPECT_EQ(b["price"], "100");
        EXPECT_EQ(b["regular_price"], "125");
        EXPECT_EQ(b["sale_price"], "100");
    }
}

// Title and description code "NO": an update leaves the shop's texts alone; a creation still needs a
// name, the ERP one.
TEST_P(WooCommercePush, TitleAndDescriptionCodeNo) {
    for (WooCommerceSettings& w : ctx.stores.wooCommerce) {
        w.SincTitulo = "NO";
        w.AgregaNotas = "NO";
    }
    tienda.addProduct({{"id", 300}, {"sku", "TAZA"}, {"title", "Taza vieja"}});
    articulo("TAZA", "Taza", "10", "1");
    articulo("VASO", "Vaso", "10", "1");
    const ResultadoArticulos r = empuja();
    EXPECT_EQ(r.actualizados, 1) << eventos();
    EXPECT_EQ(r.creados, 1);
    if (porRelevo) {
        ASSERT_EQ(relevo.pushes().size(), 2u);
        for (const testkit::WooRelayPush& p : relevo.pushes()) {
            if (p.path == "v2/update_5.php") {
                EXPECT_EQ(p.fields[0], "NO_ENVIAR_T");
                EXPECT_EQ(p.fields[3], "");
            } else {
                EXPECT_EQ(p.fields[0], "Vaso");
                EXPECT_EQ(p.fields[3], "");
            }
        }
    } else {
        const auto c = tienda.changes();
        ASSERT_EQ(c.size(), 2u);
        for (const testkit::WooCatalogueChange& ch : c) {
            if (ch.accion == "update") {
                EXPECT_FALSE(ch.body.contains("name"));
                EXPECT_FALSE(ch.body.contains("description"));
                EXPECT_FALSE(ch.body.contains("short_description"));
            } else {
                EXPECT_EQ(ch.body["name"], "Vaso");
                EXPECT_EQ(ch.body["description"], "");
                EXPECT_EQ(ch.body["short_description"], "");
            }
        }
    }
}

// Articles that cannot go to the shop write their line and send nothing.
TEST_P(WooCommercePush, ArticlesThatAreNotSent) {
    struct Caso {
        std::string clave, nombre, noImagenes, linea;
    };
    const Caso casos[] = {
        {"FOTO", "Sin foto", "N", "  Debe asignar al menos una imagen al artículo Sin foto"},
        {"   ", "Sin clave", "S", "  El artículo Sin clave Producto no válido. "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ejecuta("UPDATE ARTICULOS SET ESTATUS = 'B'");
        for (WooCommerceSettings& w : ctx.stores.wooCommerce) w.NoSincImg = c.noImagenes;
        ctx.mEventos.clear();
        const int64_t art = articulo(c.clave, c.nombre, "10", "1");
        empuja();
        EXPECT_TRUE(registrada(c.linea)) << eventos();
        EXPECT_TRUE(relevo.pushes().empty());
        EXPECT_TRUE(tienda.changes().empty());
        EXPECT_TRUE(intactos(art));
    }
}

// A push that raises halfway deletes no pair, even once the next account's push commits the run's
// transaction: the first article, which the shop took while Ordaxis changed its stock, stays pending
// and the next run sends its new stock once. The second update fails with a 400 whose body is no JSON
// object, or with a dropped connection.
TEST_P(WooCommercePush, APushThatRaisesHalfwayLeavesEveryPairPending) {
    testkit::sinPrisa(ctx.http);
    tienda.addProduct({{"id", 300}, {"sku", "TAZA"}, {"title", "Taza"}});
    tienda.addProduct({{"id", 301}, {"sku", "VASO"}, {"title", "Vaso"}});
    const int64_t taza = articulo("TAZA", "Taza", "10", "45");
    const int64_t vaso = articulo("VASO", "Vaso", "10", "45");
    auto producto = [&](const testkit::RecordedRequest& r) {
        return porRelevo ? r.queryParam("ID").value_or("") : r.path().substr(r.path().rfind('/') + 1);
    };
    const Reply fallas[] = {Reply::json(400, "[\"no es un objeto\"]"), Reply::dropped()};
    for (const Reply& falla : fallas) {
        SCOPED_TRACE(falla.drop ? "conexión cortada" : "400 sin objeto JSON");
        // The first update waits while Ordaxis adds 5 to its article's stock row and commits.
        int64_t primero = 0;
        const auto retiene = testkit::cambiaStockDe(
            database, primero,
            [&](const testkit::RecordedRequest& r) -> int64_t {
                if (r.method != "PUT" && r.path().find("/v2/update") == std::string::npos) return 0;
                return producto(r) == "300" ? taza : vaso;
            },
            almacen, seed::dec("5"));
        tienda.store().setHold(retiene);
        relevo.store().setHold(retiene);
        if (porRelevo)
            relevo.script(FakeRelevoWooCommerce::Route::Push, {std::nullopt, falla});
        else
            tienda.script(FakeWooCommerce::Route::Update, {std::nullopt, falla});

        ctx.mEventos.clear();
        EXPECT_FALSE(empuja().ok) << eventos();
        ASSERT_NE(primero, 0);
        tienda.store().setHold(nullptr);
        relevo.store().setHold(nullptr);
        ctx.trTrans->commit();  // what the next account's push does with the run's transaction
        EXPECT_TRUE(intactos(taza));
        EXPECT_TRUE(intactos(vaso));
        const size_t antes = envios().size();

        ctx.mEventos.clear();
        EXPECT_EQ(empuja().actualizados, 2) << eventos();
        EXPECT_EQ(pendientes(taza), 0);
        EXPECT_EQ(pendientes(vaso), 0);
        const auto hechos = envios();
        ASSERT_EQ(hechos.size(), antes + 2);
        const std::pair<std::string, std::string> envioNuevo{primero == taza ? "300" : "301",
                                                             std::to_string(testkit::existencia(database, primero))};
        EXPECT_EQ(std::count(hechos.begin() + antes, hechos.end(), envioNuevo), 1);
        for (const int64_t art : {taza, vaso}) pendiente(art);
    }
}

// A stock change an earlier push found after its commit but could not queue (the engine kept it) goes
// with that account's next push, once, though no pair is pending; another account's stays kept.
TEST_P(WooCommercePush, AChangeAnEarlierCheckCouldNotQueueGoesWithTheAccountsNextPush) {
    tienda.addProduct({{"id", 300}, {"sku", "TAZA"}, {"title", "Taza"}});
    const int64_t taza = articulo("TAZA", "Taza", "10", "45");
    ejecuta("DELETE FROM ZELTAR_ARTMOD_SALDOS_IN");
    const std::pair<int, int> propio{static_cast<int>(taza), idTienda[cuenta - 1]};
    const std::pair<int, int> ajeno{static_cast<int>(taza), idTienda[cuenta % 4]};
    ctx.saldosSinEncolar = {propio, ajeno};
    // A cut-off after every change: only pending pairs list an article.
    const db::Timestamp corte = db::Timestamp::date(2100, 1, 1);

    EXPECT_EQ(ArticulosWooCommerce(ctx, cuenta, corte).actualizados, 1) << eventos();
    EXPECT_EQ(ctx.saldosSinEncolar, (std::set<std::pair<int, int>>{ajeno}));
    EXPECT_EQ(pendientes(taza), 0);
    ASSERT_EQ(envios().size(), 1u);
    EXPECT_EQ(envios()[0], (std::pair<std::string, std::string>{"300", "45"}));
    EXPECT_EQ(ArticulosWooCommerce(ctx, cuenta, corte).actualizados, 0) << "sent once";
}

// Article names holding a line break or a tab stand in their lines with the break as spaces, through
// a creation and a refused update.
TEST_P(WooCommercePush, NamesWithALineBreakStartNoLineOfTheirOwn) {
    using namespace connectors::test;
    cadaSalto([&](const Salto& s, const std::string& n) {
        ctx.mEventos.clear();
        articulo("VASO-" + n, conSalto("Vaso", s), "10", "1");
        empuja();
        EXPECT_TRUE(registrada("  El artículo " + aplanado("Vaso", s) + " se creó correctamente.")) << eventos();
        tienda.addProduct({{"id", 300 + std::stoi(n)}, {"sku", "TAZA-" + n}, {"title", "Taza"}});
        articulo("TAZA-" + n, conSalto("Taza", s), "10", "1");
        const Reply rechazo = Reply::json(400, nlohmann::json{{"message", conSalto("Fallo", s)}}.dump());
        if (porRelevo)
            relevo.script(FakeRelevoWooCommerce::Route::Push, {rechazo});
        else
            tienda.script(FakeWooCommerce::Route::Update, {rechazo});
        empuja();
        compruebaSinLineasAjenas({eventos()}, {aplanado("Vaso", s), aplanado("Taza", s)}, s);
    });
}

INSTANTIATE_TEST_SUITE_P(Cuentas, WooCommercePush,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4), ::testing::Bool()),
                         [](const auto& info) {
                             return "Cuenta" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Relevo" : "Directa");
                         });

// Through the relay, a SKU the snapshot missed but the single look-up finds is updated, not created.
TEST_F(WooCommerceTest, TheRelayLookUpFindsAMissedSku) {
    relevo.attachShop(&tienda);
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = 'T'");
    ejecuta("UPDATE ARTICULOS SET ESTATUS = 'B'");
    cfg(1).EsOauth = "S";
    cfg(1).NoSincImg = "S";
    cfg(1).SincTitulo = "NA";
    cfg(1).AgregaNotas = "NA";
    cfg(1).TipoStock = "A";
    tienda.addProduct({{"id", 100}, {"sku", "OTRO"}, {"title", "Otro"}});
    tienda.addProduct({{"id", 300}, {"sku", "TAZA"}, {"title", "Taza"}});
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        seed::article(tr, {.key = "TAZA", .name = "Taza", .price = seed::dec("10"), .priceListId = lista, .taxId = 0,
                           .stock = seed::dec("1"), .warehouseId = almacen});
        tr.commit();
    }
    // The catalogue page leaves TAZA out.
    relevo.script(FakeRelevoWooCommerce::Route::Products,
                  {Reply::json(200, R"({"products": [{"id": 100, "parent_id": 0, "sku": "OTRO", "type": "simple",)"
                                    R"( "title": "Otro", "variations": []}]})")});
    const ResultadoArticulos r = ArticulosWooCommerce(ctx, 1, db::Timestamp::date(1900, 1, 1));
    EXPECT_EQ(r.actualizados, 1) << eventos();
    EXPECT_EQ(r.creados, 0);
    ASSERT_EQ(relevo.pushes().size(), 1u);
    EXPECT_EQ(relevo.pushes()[0].path, "v2/update_5.php");
    EXPECT_EQ(relevo.pushes()[0].params.at("ID"), "300");
}

class WooCommercePushCuenta1 : public WooCommercePush {};

// An article under two rows of the list is sent once for each.
TEST_P(WooCommercePushCuenta1, AnArticleUnderTwoListRows) {
    ddl("CREATE TRIGGER FX_DOS_FILAS FOR ZELTAR_CATEGORIAS_ARTICULOS AFTER INSERT AS BEGIN "
        "IF (NEW.CLASIFICADOR IS DISTINCT FROM 'COPIA') THEN "
        "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, CLASIFICADOR) "
        "VALUES (GEN_ID(ID_CATALOGOS, 1), NEW.ARTICULO_ID, NEW.TIENDA_LINEA_ID, 'COPIA'); END");
    tienda.addProduct({{"id", 300}, {"sku", "TAZA"}, {"title", "Taza"}});
    articulo("TAZA", "Taza", "10", "1");
    const ResultadoArticulos r = empuja();
    EXPECT_EQ(r.procesados, 2) << eventos();
    EXPECT_EQ(r.actualizados, 2);
    EXPECT_EQ(tienda.changes().size(), 2u);
}

// A settings check that could not finish stops the push as a missing setting does, before a price of
// 0 could reach the shop.
TEST_P(WooCommercePushCuenta1, ASettingsCheckThatFails) {
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_ALMACEN = 'L'");
    ddl("DROP TABLE ZELTAR_TIENDAS_ALMACENES");
    articulo("TAZA", "Taza", "10", "1");
    EXPECT_FALSE(empuja().ok);
    EXPECT_TRUE(contiene("Error al verificar permisos: ")) << eventos();
    EXPECT_TRUE(registrada("No fue posible sincronizar artículos, revise su configuración.  "));
    EXPECT_EQ(tienda.store().requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cuenta1, WooCommercePushCuenta1, ::testing::Values(std::tuple{1, false}),
                         [](const auto&) { return std::string("Directa"); });

// An empty catalogue must not make the push create every product again.
TEST_F(WooCommerceTest, AnEmptyCatalogueStopsThePush) {
    EXPECT_FALSE(ArticulosWooCommerce(ctx, 1, db::Timestamp::date(1900, 1, 1)).ok);
    EXPECT_TRUE(registrada("Ocurrió un problema al consultar sus productos en Woocommerce, intentelo más tarde. "))
        << eventos();
    EXPECT_TRUE(tienda.changes().empty());
}

TEST(WooCommerceNumbers, GeneralForm) {
    EXPECT_EQ(connectors::NumeroJson(db::Decimal::parse("199.50")), "199.5");
    EXPECT_EQ(connectors::NumeroJson(db::Decimal::parse("200.000")), "200");
    EXPECT_EQ(connectors::NumeroJson(db::Decimal::parse("0.0000")), "0");
    EXPECT_EQ(connectors::NumeroJson(db::Decimal::parse("1234567890.123456789")), "1234567890.12346");
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
