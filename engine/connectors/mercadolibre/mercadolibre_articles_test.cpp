// The Mercado Libre article push of accounts 1-3 and its listing creation, against the fake over
// HTTPS on a real company database: what the bodies carry, the seller-warehouse stock, what is
// recorded (links, queued stock changes) only for what Mercado Libre accepted, the refusals, the
// restarts and the failed run.
#include <gtest/gtest.h>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/mercadolibre/mercadolibre_push_support.h"
#include "tests/support/stock_hold.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

// Fixture for the article push. Its helper gives each article a listing that the push can find for
// the chosen account.
class ArticulosTest : public PushTest {
protected:
    // One article with a listing "MLM1" (no sales unless said) for account `cuenta`.
    int64_t conListado(int cuenta = 1, Art a = {.key = "P-1"}, FakeMercadoLibre::Listado l = {}) {
        // The article is created first. Its id is what the link and queue checks look up later.
        const int64_t id = articulo(cuenta, a);
        // The base listing for the account supplies the seller's user id, so the listing counts as
        // this account's own. Setting the SKU to the article key lets the SKU search return it.
        // Every other field the caller set (id, sales, state, title, user product) is kept.
        FakeMercadoLibre::Listado base = listado(cuenta, l.id, a.key);
        l.userId = base.userId;
        l.sku = a.key;
        ml.listado(l);
        return id;
    }
};

TEST_F(ArticulosTest, EmptyTokenSelectsNothingAndStoresNothing) {
    // With this secret the account check gets no token. The test expects no listing search, no
    // item update, no article line and no stored store log. Without a token the push writes
    // nothing at all, not even the "not found" line.
    s(1).Secret = "otro";
    conListado();
    articulos(1);
    EXPECT_TRUE(ml.solicitudes(Ruta::Publicaciones).empty());
    EXPECT_TRUE(ml.solicitudes(Ruta::ItemPut).empty());
    EXPECT_FALSE(contiene("Procesando artículo"));
    EXPECT_FALSE(contiene("No se encontraron"));
    // Zero rows for any store. Compare the run with no changed article below, which stores exactly
    // one.
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ZELTAR_LOG_EVENTOS"), 0);
}

TEST_F(ArticulosTest, NoChangedArticleWritesBothLinesStoresTheLogAndCommits) {
    articulos(1);
    // The same sentence goes to the event log and to the store log text. The store log copy ends
    // in " \r" rather than the plain "\r" of the article lines.
    EXPECT_TRUE(registrado("No se encontraron artículos modificados en el período seleccionado."));
    EXPECT_NE(ctx.gLogEvento.find("No se encontraron artículos modificados en el período seleccionado. \r"),
              std::string::npos);
    // Rolling back the fixture's transaction and starting again shows that the type 'A' row was
    // committed by the push itself, not merely left pending.
    tr().rollback();
    tr().start();
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ZELTAR_LOG_EVENTOS WHERE TIPO = 'A' AND TIENDA_ID = :T",
                      {{"T", tiendas[0]}}),
              1);
}

TEST_F(ArticulosTest, MissingCategoryAndPictureAreBothReported) {
    // Both checks run on the same article, so both lines appear before the summary line. The
    // article still counts as processed. No SKU search is sent because the article fails before
    // the lookup.
    articulo(1, {.key = "P-1", .categoria = "", .imagenes = 0});
    const ResultadoPushML r = articulos(1);
    EXPECT_TRUE(registrado("  El artículo no tiene una categoría asignada."));
    EXPECT_TRUE(registrado("  Debe asignar al menos una imagen al artículo."));
    EXPECT_TRUE(registrado("  Verifique información faltante."));
    EXPECT_EQ(r.procesados, 1);
    EXPECT_TRUE(ml.solicitudes(Ruta::BusquedaSku).empty());
}

TEST_F(ArticulosTest, UpdateBodyFollowsTheListingAndTheSettings) {
    // Each case adjusts the account settings, the listing and the article before they are created.
    // It lists the body's top-level members in the order they appear, plus a raw fragment that
    // checks number formatting and member order.
    struct Caso {
        const char* nombre;
        std::function<void(MercadoLibreSettings&, FakeMercadoLibre::Listado&, Art&)> prepara;
        std::vector<std::string> miembros;
        const char* fragmento;  // raw text the body must hold
    };
    const Caso casos[] = {
        {"no sales", [](auto&, auto&, auto&) {},
         {"category_id", "price", "buying_mode", "pictures", "currency_id", "available_quantity"},
         "\"buying_mode\":\"buy_it_now\""},
        {"with sales", [](auto&, auto& l, auto&) { l.vendidos = 4; },
         {"price", "pictures", "currency_id", "available_quantity"}, "\"price\":100.00"},
        {"no pictures synced", [](auto& st, auto& l, auto&) { st.NoSincImg = "S"; l.vendidos = 1; },
         {"price", "currency_id", "available_quantity"}, ""},
        {"price kept in store", [](auto& st, auto& l, auto&) { st.PrecioEnTienda = "S"; l.vendidos = 1; },
         {"pictures", "currency_id", "available_quantity"}, ""},
        {"offer", [](auto&, auto& l, auto&) { l.oferta = true; l.vendidos = 1; },
         {"pictures", "currency_id", "available_quantity"}, ""},
        {"price format", [](auto&, auto& l, auto& a) { l.vendidos = 1; a.price = "1234.5"; },
         {"price", "pictures", "currency_id", "available_quantity"}, "\"price\":1234.50"},
        {"stock kept in store", [](auto& st, auto& l, auto&) { st.StockTienda = "S"; l.vendidos = 1; l.estado = "paused"; },
         {"price", "pictures", "currency_id"}, ""},
        {"fulfillment", [](auto&, auto& l, auto&) { l.logistica = "fulfillment"; l.vendidos = 1; },
         {"price", "pictures", "currency_id"}, ""},
        {"paused with stock", [](auto&, auto& l, auto& a) { l.estado = "paused"; l.vendidos = 1; a.stock = "3"; },
         {"price", "pictures", "currency_id", "status", "available_quantity"},
         "\"status\":\"active\",\"available_quantity\":3}"},
        {"paused without stock", [](auto&, auto& l, auto& a) { l.estado = "paused"; l.vendidos = 1; a.stock = "0"; },
         {"price", "pictures", "currency_id", "available_quantity"}, "\"available_quantity\":0}"},
    };
    // The counter gives every case its own listing id and article key. This keeps each case's PUT
    // apart from the earlier ones.
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The settings are set up again per case, so a flag one case sets (NoSincImg,
        // PrecioEnTienda, StockTienda) does not leak into the next.
        ajustes(1);
        FakeMercadoLibre::Listado l;
        l.id = "MLM" + std::to_string(++n);
        Art a{.key = "U-" + std::to_string(n)};
        c.prepara(s(1), l, a);
        const int64_t art = conListado(1, a, l);
        // Counting the PUTs already made lets the check demand exactly one new update for this
        // case's article.
        const size_t antes = ml.solicitudes(Ruta::ItemPut).size();
        articulos(1);
        const auto puts = ml.solicitudes(Ruta::ItemPut);
        ASSERT_EQ(puts.size(), antes + 1) << eventos();
        EXPECT_EQ(puts.back().path(), "/items/" + l.id);
        const ojson cuerpo = ojson::parse(puts.back().body);
        EXPECT_EQ(claves(cuerpo), c.miembros) << puts.back().body;
        EXPECT_NE(puts.back().body.find(c.fragmento), std::string::npos) << puts.back().body;
        // An accepted update removes the article's queued stock changes for account 1.
        EXPECT_EQ(pares(art, 1), 0);
        // Without this delete, earlier cases' articles would be changed again. Their PUTs would
        // break the "one more PUT" count.
        ejecuta("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS");  // the next case's article alone
    }
}

TEST_F(ArticulosTest, SuccessRecordsTheLinkAndClearsOnlyThisAccountsQueue) {
    const int64_t art = conListado(1, {.key = "P-1", .stock = "5"});
    // An old link "VIEJO" exists before the run. After it there is still exactly one link, now
    // holding the listing id MLM100. The link is replaced, not added.
    enlace(art, 1, "VIEJO");
    const ResultadoPushML r = articulos(1);
    EXPECT_EQ(r.modificados, 1);
    tr().rollback();  // what was committed stays
    tr().start();
    ASSERT_EQ(enlaces(art, 1).size(), 1u);
    EXPECT_EQ(enlaces(art, 1)[0].idTienda, "MLM100");
    // The stock sent (5) is stored in the link with five decimals, as "5.00000".
    EXPECT_EQ(enlaces(art, 1)[0].stock, "5.00000");
    EXPECT_EQ(pares(art, 1), 0);
    // Account 2's queued change for the same article survives. Only the pushing account's queue is
    // cleared.
    EXPECT_EQ(pares(art, 2), 1);
    EXPECT_TRUE(registrado("  El artículo Playera se actualizo correctamente."));
    EXPECT_NE(ctx.gLogEvento.find("  El artículo Playera se actualizo correctamente.\r"), std::string::npos);
    EXPECT_TRUE(registrado("Artículos procesados 1."));
    EXPECT_TRUE(registrado("Se modificaron 1 artículos ."));
}

TEST_F(ArticulosTest, AStockChangeCommittedDuringThePushIsSentByTheNextRun) {
    testkit::sinPrisa(ctx.http);
    const int64_t art = conListado(1, {.key = "P-1", .stock = "45"});
    // Committing lets the second connection used by the hold see the article and change its stock.
    tr().commit();
    tr().start();
    // The listing's update waits while Ordaxis moves the stock from 45 to 50 and commits.
    bool cambiado = false;
    // The hold pauses the PUT while another connection adds 5 to the warehouse stock and commits.
    // That is 45 + 5 = 50, and a new queued change is made after the push read 45.
    ml.store().setHold(testkit::cambiaStockDurante(
        database, cambiado, [](const testkit::RecordedRequest& r) { return r.method == "PUT"; }, art, almacen,
        dec("5")));
    // Collects the available_quantity of every item PUT so far, in send order.
    auto enviadas = [&] {
        std::vector<int64_t> out;
        for (const ojson& b : cuerpos(Ruta::ItemPut)) out.push_back(b.at("available_quantity").get<int64_t>());
        return out;
    };

    EXPECT_EQ(articulos(1).modificados, 1);
    ASSERT_TRUE(cambiado);
    EXPECT_EQ(enviadas(), std::vector<int64_t>{45});
    // The first run sent 45 and removed only what it had read. The change committed during the PUT
    // is still queued.
    EXPECT_EQ(pares(art, 1), 1) << "the change made during the push is pending again";

    EXPECT_EQ(articulos(1).modificados, 1);
    // The second run sends the new total, 50. With nothing changed since, the queue ends empty.
    EXPECT_EQ(enviadas(), (std::vector<int64_t>{45, 50}));
    EXPECT_EQ(pares(art, 1), 0);
}

TEST_F(ArticulosTest, SellerWarehouseStockGoesThroughTheUserProduct) {
    FakeMercadoLibre::Listado l;
    l.userProduct = "UP1";
    // The user product has two locations: a selling_address and a seller warehouse (S9, N9), at
    // version "41". Only the seller-warehouse location is written back.
    ml.stockUsuario("UP1", json::array({{{"type", "selling_address"}}, FakeMercadoLibre::ubicacionVendedor("S9", "N9")}),
                    "41");
    const int64_t art = conListado(1, {.key = "P-1", .stock = "2.5"}, l);
    const ResultadoPushML r = articulos(1);
    const auto stock = ml.solicitudes(Ruta::StockPut);
    ASSERT_EQ(stock.size(), 1u) << eventos();
    // Stock goes to the user product's seller_warehouse path. The version read is sent back in the
    // x-version header.
    EXPECT_EQ(stock[0].path(), "/user-products/UP1/stock/type/seller_warehouse");
    EXPECT_EQ(stock[0].header("x-version"), "41");
    // The quantity keeps its fraction (2.5). The selling_address location is left out of the body.
    EXPECT_EQ(stock[0].body, R"({"locations":[{"store_id":"S9","network_node_id":"N9","quantity":2.5}]})");
    const auto puts = ml.solicitudes(Ruta::ItemPut);
    ASSERT_EQ(puts.size(), 1u);
    // With seller-warehouse stock, the item PUT carries no available_quantity. The update is still
    // counted and the queue cleared.
    EXPECT_EQ(puts[0].body.find("available_quantity"), std::string::npos);
    EXPECT_EQ(r.modificados, 1);
    EXPECT_EQ(pares(art, 1), 0);
}

TEST_F(ArticulosTest, RefusedStockUpdateWritesOnlyItsLineAndRecordsNothing) {
    FakeMercadoLibre::Listado l;
    l.userProduct = "UP1";
    ml.stockUsuario("UP1", json::array({FakeMercadoLibre::ubicacionVendedor()}));
    // The stock PUT is refused with 409. The item PUT is still sent once.
    ml.guion(Ruta::StockPut, {Reply::json(409, R"({"message":"Version mismatch"})")});
    const int64_t art = conListado(1, {.key = "P-1"}, l);
    const ResultadoPushML r = articulos(1);
    EXPECT_EQ(ml.solicitudes(Ruta::ItemPut).size(), 1u);
    // The failure line names the code, the article, the shop's message and the listing id, each
    // part ended by "\r".
    EXPECT_TRUE(contiene("--Error al modificar el articulo en Mercado Libre:   Código: 409.\r Problema:   Error en el "
                         "artículo Playera\rError al actualizar stock. Message: Version mismatch\r ID: MLM100\r"))
        << eventos();
    EXPECT_FALSE(contiene("se actualizo correctamente"));
    // One refused part is enough: no success line, nothing counted, no link, and the queue stays
    // for the next run.
    EXPECT_EQ(r.modificados, 0);
    EXPECT_TRUE(enlaces(art, 1).empty());
    EXPECT_EQ(pares(art, 1), 1);
}

TEST_F(ArticulosTest, RefusalsOfTheItemUpdate) {
    struct Caso {
        // The scripted answers are served in order to successive item PUTs. The puts field is how
        // many PUTs the run makes for the article.
        const char* nombre;
        std::vector<Reply> respuestas;
        size_t puts;
        bool exito;
        const char* linea;      // part of the event log; empty: no failure line at all
        bool conCuerpo;         // " JSon: " follows
    };
    const auto r = [](int status, const char* body) { return Reply::json(status, body); };
    // inactive: a single PUT with the inactive message. Retry cases: a 400 "Cannot update item"
    // without a status gets one more PUT, whose answer decides. Cause messages are joined on one
    // line. A 404 carries no body. A closed item writes no failure line. An HTML 500 is reported
    // with its body.
    const Caso casos[] = {
        {"inactive", {r(400, R"({"message":"Cannot update item MLM100 [status:inactive]"})")}, 1, false,
         "Producto inactivo en Mercado libre.", true},
        {"retry succeeds", {r(400, R"({"message":"Cannot update item MLM100"})"), FakeMercadoLibre::sigue()}, 2, true, "",
         false},
        {"retry refused", {r(400, R"({"message":"Cannot update item MLM100"})"), r(400, R"({"message":"item.price.invalid"})")},
         2, false, "  El precio de artículo es incorrecto, ingrese un valor mayor a 0.", true},
        {"two causes",
         {r(400, R"({"message":"Validation error","cause":[{"message":"Falta marca"},{"message":"Falta modelo"}]})")}, 1,
         false,
         "Uno o mas campos enviados no son válidos. \r  Categoría, tipo de propiedad alfanumérica valor enviado: "
         "MLM1055\r  Falta marca  Falta modelo\r ID: MLM100\r JSon: {",
         true},
        {"not found", {r(404, R"({"message":"Item MLM100 not found"})")}, 1, false,
         "  Artículo no disponible para su edición, verifique su estado en Mercado libre.\r ID: MLM100\r", false},
        {"closed", {r(400, R"({"message":"Item is [status:closed, has_bids:false]"})")}, 1, false, "", false},
        {"html", {FakeMercadoLibre::html(500)}, 1, false, "  Error 1001 - <html>", true},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Event lines are cleared per case so contiene sees only this case's lines.
        ctx.mEventos.clear();
        ejecuta("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS");
        FakeMercadoLibre::Listado l;
        l.id = "MLM100";
        // With one sale, the update has the with-sales body shape. Every case reuses MLM100
        // because the scripted messages name it.
        l.vendidos = 1;
        const int64_t art = conListado(1, {.key = "R-" + std::to_string(++n)}, l);
        ml.guion(Ruta::ItemPut, c.respuestas);
        const size_t antes = ml.solicitudes(Ruta::ItemPut).size();
        const ResultadoPushML res = articulos(1);
        // The difference, not the total, is compared, because earlier cases' PUTs stay recorded.
        EXPECT_EQ(ml.solicitudes(Ruta::ItemPut).size() - antes, c.puts);
        EXPECT_EQ(res.modificados, c.exito ? 1 : 0);
        EXPECT_EQ(pares(art, 1), c.exito ? 0 : 1);
        if (!c.exito) {
            // An empty line in the table means the refusal must leave no "Error al solicitar el
            // acceso" line at all.
            if (*c.linea) {
                EXPECT_TRUE(contiene("--Error al solicitar el acceso a Mercado Libre:   Código: ")) << eventos();
                EXPECT_TRUE(contiene(c.linea)) << eventos();
                EXPECT_EQ(contiene(" JSon: "), c.conCuerpo) << eventos();
                // The store log words the same failure as "en actualización", unlike the event
                // line.
                EXPECT_NE(ctx.gLogEvento.find("Error al solicitar el acceso a Mercado Libre en actualización: "),
                          std::string::npos);
            } else {
                EXPECT_FALSE(contiene("Error al solicitar el acceso")) << eventos();
            }
        }
    }
}

TEST_F(ArticulosTest, ThrottledUpdateKeepsEverythingForTheNextRun) {
    for (int cuenta : {1, 2, 3}) {
        SCOPED_TRACE(cuenta);
        ctx.mEventos.clear();
        const int64_t art = conListado(cuenta, {.key = "T-" + std::to_string(cuenta)});
        // A 429 keeps the queue and writes no link on every account. Only accounts 1 and 2 write
        // the "no se actualizó - 429" line; account 3 stays silent.
        ml.guion(Ruta::ItemPut, {Reply::json(429, R"({"message":"too many requests"})")});
        const ResultadoPushML r = articulos(cuenta);
        EXPECT_EQ(r.modificados, 0);
        EXPECT_EQ(registrado("  El artículo Playera no se actualizó. - 429"), cuenta != 3) << eventos();
        EXPECT_FALSE(contiene("se actualizo correctamente"));
        EXPECT_EQ(pares(art, cuenta), 1);
        EXPECT_TRUE(enlaces(art, cuenta).empty());
    }
}

TEST_F(ArticulosTest, CategoryWithOneUnitCapOnAccountOne) {
    // Pairs of account and expected quantity. In this category account 1 sends at most 1 unit
    // while accounts 2 and 3 send the full 5.
    for (const auto& [cuenta, unidades] : {std::pair{1, 1}, std::pair{2, 5}, std::pair{3, 5}}) {
        SCOPED_TRACE(cuenta);
        const size_t antes = ml.solicitudes(Ruta::ItemPut).size();
        FakeMercadoLibre::Listado l;
        l.id = "MLM10" + std::to_string(cuenta);
        l.categoria = "MLM73759";
        const int64_t art =
            conListado(cuenta, {.key = "P-" + std::to_string(cuenta), .stock = "5", .categoria = "MLM73759"}, l);
        // A link with stock "9" exists beforehand. After the run it holds the quantity actually
        // sent: "1.00000" on account 1, "5.00000" on the others.
        enlace(art, cuenta, l.id, "9");
        articulos(cuenta);
        const auto puts = ml.solicitudes(Ruta::ItemPut);
        ASSERT_EQ(puts.size(), antes + 1) << eventos();
        EXPECT_EQ(ojson::parse(puts.back().body)["available_quantity"], unidades);
        ASSERT_EQ(enlaces(art, cuenta).size(), 1u);
        EXPECT_EQ(enlaces(art, cuenta)[0].stock, std::to_string(unidades) + ".00000");
    }
}

TEST_F(ArticulosTest, AccountThreeSendsTheListingsOwnTitleSafely) {
    // The title holds a quote and a backslash. If it were copied into the body unescaped,
    // ojson::parse would fail or the title would differ.
    const std::string titulo = "Playera \"edición\" especial \\";
    // Only account 3 sends the listing's title, as the body's first member. Accounts 1 and 2 leave
    // it out even with no sales.
    for (const auto& [cuenta, conTitulo] : {std::pair{1, false}, std::pair{2, false}, std::pair{3, true}}) {
        SCOPED_TRACE(cuenta);
        const size_t antes = ml.solicitudes(Ruta::ItemPut).size();
        FakeMercadoLibre::Listado l;  // no sales
        l.id = "MLM20" + std::to_string(cuenta);
        l.titulo = titulo;
        conListado(cuenta, {.key = "T-" + std::to_string(cuenta)}, l);
        articulos(cuenta);
        const auto puts = ml.solicitudes(Ruta::ItemPut);
        ASSERT_EQ(puts.size(), antes + 1) << eventos();
        const ojson cuerpo = ojson::parse(puts.back().body);
        EXPECT_EQ(cuerpo.contains("title"), conTitulo) << puts.back().body;
        if (conTitulo) {
            EXPECT_EQ(claves(cuerpo).front(), "title");
            EXPECT_EQ(cuerpo["title"], titulo);
        }
        // The listing is active, so no status is sent on any account.
        EXPECT_FALSE(cuerpo.contains("status"));
    }
}

TEST_F(ArticulosTest, NotJsonSuccessEndsTheRunKeepingWhatWasAccepted) {
    struct Caso {
        int cuenta;
        const char* prefijo;
    };
    // Account 1's run-ending line starts with "M-". Accounts 2 and 3 have no prefix.
    for (const Caso c : {Caso{1, "M-"}, Caso{2, ""}, Caso{3, ""}}) {
        SCOPED_TRACE(c.cuenta);
        ctx.mEventos.clear();
        const std::string n = std::to_string(c.cuenta);
        std::vector<int64_t> arts;
        for (int i = 1; i <= 3; ++i) {
            FakeMercadoLibre::Listado l;
            // Three articles with sales on the same account, each with its own listing id per
            // account.
            l.id = "MLM" + n + std::to_string(i);
            l.vendidos = 1;
            arts.push_back(conListado(c.cuenta, {.key = "J" + n + "-" + std::to_string(i)}, l));
        }
        // The first PUT is accepted. The second gets a 200 whose body is not JSON, which ends the
        // run, so the third article is never sent.
        ml.guion(Ruta::ItemPut, {FakeMercadoLibre::sigue(), Reply::json(200, "esto no es json")});
        articulos(c.cuenta);
        EXPECT_TRUE(registrado(std::string(c.prefijo) + "Error al sincronizar artículos: Respuesta incorrecta."))
            << eventos();
        tr().rollback();
        tr().start();
        // After rollback, the first article's queue is gone, which shows the push committed it.
        // The second and third articles keep theirs. No link row is found for the first article.
        EXPECT_EQ(pares(arts[0], c.cuenta), 0);
        EXPECT_EQ(enlaces(arts[0], c.cuenta).size(), 0u);
        EXPECT_EQ(pares(arts[1], c.cuenta), 1);
        EXPECT_EQ(pares(arts[2], c.cuenta), 1);
        // The run stores exactly one store log row for this account's store.
        EXPECT_EQ(escalar("SELECT COUNT(*) FROM ZELTAR_LOG_EVENTOS WHERE TIENDA_ID = :T", {{"T", tiendas[c.cuenta - 1]}}),
                  1);
        ejecuta("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS");
        // Committing the category delete keeps the next account's run to its own three articles.
        tr().commit();
        tr().start();
    }
}

TEST_F(ArticulosTest, TimeoutOnEveryAttemptGivesUpAfterThreeStarts) {
    // A client whose settings make the slow replies below count as a "Connection timeout".
    ctx.http = net::HttpClient(ml.clientSettings(300));
    const int64_t art = conListado(1, {.key = "P-1"});
    // A slow item read (a GET: a PUT's own upload keeps the connection's speed up for a while).
    ml.guion(Ruta::Item, {FakeMercadoLibre::tardia(testkit::kLateReply),
                             FakeMercadoLibre::tardia(testkit::kLateReply),
                             FakeMercadoLibre::tardia(testkit::kLateReply)});
    const ResultadoPushML r = articulos(1);
    // A "Connection timeout" restarts the run. Three starts in all, each fetching its own token
    // and reading the item once. No PUT is ever reached.
    EXPECT_EQ(r.intentos, 3);
    EXPECT_EQ(ml.solicitudes(Ruta::Token).size(), 3u);
    EXPECT_EQ(ml.solicitudes(Ruta::Item).size(), 3u);
    EXPECT_TRUE(ml.solicitudes(Ruta::ItemPut).empty());
    // After the third start the failure is reported with account 1's "M-" prefix.
    EXPECT_TRUE(contiene("M-Error al sincronizar artículos: Connection timeout")) << eventos();
    tr().rollback();
    tr().start();
    // Nothing was accepted, so the queued change is still there after rollback.
    EXPECT_EQ(pares(art, 1), 1);
}

TEST_F(ArticulosTest, ALostDatabaseConnectionEndsTheRunWithItsLineAndRaisesNothing) {
    conListado(1, {.key = "P-1"});
    // Committing makes the article visible before the engine's connection is cut.
    tr().commit();
    tr().start();
    // CURRENT_CONNECTION is the attachment id that the second connection deletes from
    // MON$ATTACHMENTS while the SKU search is pending.
    const int64_t conexion = escalar("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    testkit::sinPrisa(ctx.http);
    // The engine's attachment is removed from a second connection while the run waits for Mercado Libre.
    ml.alRecibir(Ruta::BusquedaSku, [&](const RecordedRequest&) {
        auto otra = database.connect();
        db::Transaction t(*otra);
        t.start();
        db::ejecuta(t, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID", {{"ID", conexion}});
        t.commit();
    });

    // The push must turn the lost connection into its own line and return. No exception may reach
    // the caller.
    EXPECT_NO_THROW(ArticulosMercadoLibre(ctx, 1, kCorte));

    EXPECT_FALSE(ml.solicitudes(Ruta::BusquedaSku).empty());
    EXPECT_TRUE(contiene("M-Error al sincronizar artículos: ")) << eventos();
    // The removed attachment is unusable, so the old transaction is dropped. A fresh connection
    // and transaction are put in ctx for whatever runs after.
    ctx.trTrans.reset();
    ctx.connection = database.connect();
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    ctx.trTrans->start();
}

// ---- Creation ------------------------------------------------------------------------------------

class CreacionTest : public PushTest {
protected:
    // Creation is enabled on all three accounts. An article without a listing then gets a POST
    // instead of being skipped.
    CreacionTest() {
        for (int c = 1; c <= 3; ++c) s(c).CrearArtEnTienda = "S";
    }
    // Checks that exactly one POST was made. It returns an empty ojson when none was, so the
    // caller's checks fail instead of indexing an empty vector.
    ojson unicoPost() {
        const auto posts = cuerpos(Ruta::ItemPost);
        EXPECT_EQ(posts.size(), 1u) << eventos();
        return posts.empty() ? ojson() : posts[0];
    }
};

TEST_F(CreacionTest, CreatedListingIsLinkedAndCounted) {
    // Price 0.5 is sent as 0.50. Stock -2 is sent as 0 and stored in the link as "0.00000".
    const int64_t art = articulo(1, {.key = "N-1", .name = "Taza", .price = "0.5", .stock = "-2"});
    const ResultadoPushML r = articulos(1);
    const ojson cuerpo = unicoPost();
    // The creation body's members in order: title first, attributes last.
    EXPECT_EQ(claves(cuerpo), (std::vector<std::string>{"title", "category_id", "price", "currency_id",
                                                        "available_quantity", "buying_mode", "condition",
                                                        "listing_type_id", "description", "pictures", "attributes"}));
    EXPECT_NE(ml.solicitudes(Ruta::ItemPost)[0].body.find("\"price\":0.50,"), std::string::npos);
    EXPECT_EQ(cuerpo["available_quantity"], 0);
    EXPECT_EQ(cuerpo["description"], (ojson{{"plain_text", "Algodón"}}));
    // The article key travels as the SELLER_SKU attribute. This is how a later SKU search finds
    // the listing.
    EXPECT_EQ(cuerpo["attributes"], ojson::parse(R"([{"id":"SELLER_SKU","value_name":"N-1"}])"));
    EXPECT_EQ(cuerpo["pictures"], ojson::parse(R"([{"source":"https://img.example/N-1-0.jpg"}])"));
    EXPECT_EQ(r.creados, 1);
    EXPECT_TRUE(registrado("  El artículo Taza se creó correctamente."));
    EXPECT_TRUE(registrado("Se crearon 1 artículos"));
    ASSERT_EQ(enlaces(art, 1).size(), 1u);
    // The id returned by the creation becomes the link.
    EXPECT_EQ(enlaces(art, 1)[0].idTienda, "MLM9000001");
    EXPECT_EQ(enlaces(art, 1)[0].stock, "0.00000");
    EXPECT_EQ(pares(art, 1), 0);
    // Only account 1's queue is cleared. Account 2's change for the same article stays.
    EXPECT_EQ(pares(art, 2), 1);
}

TEST_F(CreacionTest, NameWithQuoteAndBackslashStaysInsideItsString) {
    // With these settings no description is sent. The check on the member after listing_type_id
    // shows nothing takes its place before pictures.
    s(1).AgregaNotas = "NO";
    s(1).SincTitulo = "NA";
    articulo(1, {.key = "N-2", .name = "Taza \"grande\" \\"});
    articulos(1);
    const ojson cuerpo = unicoPost();
    // The name with a quote and a backslash comes back intact as the title. The log line shows it
    // as written.
    EXPECT_EQ(cuerpo["title"], "Taza \"grande\" \\");
    EXPECT_FALSE(cuerpo.contains("description"));
    const auto c = claves(cuerpo);
    EXPECT_EQ(*(std::find(c.begin(), c.end(), "listing_type_id") + 1), "pictures");
    EXPECT_TRUE(registrado("  El artículo Taza \"grande\" \\ se creó correctamente."));
}

TEST_F(CreacionTest, MissingKeyOrPicturesStopTheCreation) {
    // No key in the account's role: the key line, no POST.
    s(1).RolClaveID = 99;
    articulo(1, {.key = "K-1", .name = "Sin clave"});
    articulos(1);
    EXPECT_TRUE(registrado("  El artículo Sin clave No cuenta con una clave principal.")) << eventos();
    EXPECT_TRUE(ml.solicitudes(Ruta::ItemPost).empty());
}

TEST_F(CreacionTest, WithoutPicturesAccountOneRefusesAndTheOthersSend) {
    for (int cuenta : {1, 2, 3}) {
        SCOPED_TRACE(cuenta);
        ctx.mEventos.clear();
        // Picture sync is off and the article has none. Account 1 refuses before the key check:
        // its key is missing too, yet no key line appears. Accounts 2 and 3 send the POST without
        // pictures.
        s(cuenta).NoSincImg = "S";
        const size_t antes = ml.solicitudes(Ruta::ItemPost).size();
        if (cuenta == 1) s(1).RolClaveID = 99;  // the key is missing too
        articulo(cuenta, {.key = "F-" + std::to_string(cuenta), .name = "Foto", .imagenes = 0});
        articulos(cuenta);
        if (cuenta == 1) {
            EXPECT_TRUE(registrado("  El artículo Foto Debe indicar al menos una imagen para los productos nuevos. "))
                << eventos();
            EXPECT_FALSE(contiene("No cuenta con una clave principal."));
            EXPECT_EQ(ml.solicitudes(Ruta::ItemPost).size(), antes);
        } else {
            const auto posts = cuerpos(Ruta::ItemPost);
            ASSERT_EQ(posts.size(), antes + 1) << eventos();
            EXPECT_FALSE(posts.back().contains("pictures"));
            // The SKU attribute is still first in the attributes, so the listing can be found
            // later.
            EXPECT_EQ(posts.back()["attributes"][0]["value_name"], "F-" + std::to_string(cuenta));
        }
        ejecuta("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS");
    }
}

TEST_F(CreacionTest, RefusedCreationsAreReportedAndNothingIsRecorded) {
    struct Caso {
        int cuenta;
        Reply respuesta;
        const char* evento;
    };
    // Each account words the same kind of refusal differently, starting with its own marker
    // characters. Account 2 turns the picture message into advice, and account 3 turns the 401
    // into a "no communication" line.
    const Caso casos[] = {
        {1, Reply::json(400, R"({"message":"Validation error","cause":[{"message":"Falta marca"}]})"),
         "**Error al solicitar el acceso a Mercado Libre:   Código: 400.\r Problema: Error al crear el artículo Playera\r"
         "Uno o mas campos enviados no son válidos. \r  Categoría, tipo de propiedad alfanumérica valor enviado: "
         "MLM1055\r  Falta marca\r"},
        {2, Reply::json(400, R"({"message":"Item pictures are mandatory for listing"})"),
         "***--Error al solicitar el acceso a Mercado Libre:   Código: 400.\r Problema:   Error en el artículo Playera\r"
         "Para crear la publicación en Mercado libre es necesario asignar como mínimo una imagen, agregue una URL de "
         "imagen valida para este artículo desde el configurador.\r"},
        {3, Reply::json(401, R"({"message":"invalid_token"})"),
         "--*-Error al solicitar el acceso a Mercado Libre:   Código: 401.\r Problema:   Error en el artículo Playera\r"
         "  No se obtuvo comunicación con Mercado Libre.\r"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cuenta);
        ctx.mEventos.clear();
        const int64_t art = articulo(c.cuenta, {.key = "X-" + std::to_string(c.cuenta)});
        ml.guion(Ruta::ItemPost, {c.respuesta});
        const ResultadoPushML r = articulos(c.cuenta);
        EXPECT_TRUE(registrado(c.evento)) << eventos();
        // Whatever the event wording, the store log holds the common "Error al solicitar el
        // acceso" line.
        EXPECT_NE(ctx.gLogEvento.find("  Error al solicitar el acceso a Mercado Libre:   Código: "), std::string::npos);
        EXPECT_EQ(r.creados, 0);
        EXPECT_TRUE(enlaces(art, c.cuenta).empty());
        // A refused creation leaves no link and keeps the queue.
        EXPECT_EQ(pares(art, c.cuenta), 1);
    }
}

TEST_F(CreacionTest, ACreationWithoutAnAnswerFailsOnlyThatArticleAndIsNotSentTwice) {
    // The same client settings as the restart case, so the late reply counts as a time-out.
    ctx.http = net::HttpClient(ml.clientSettings(300));
    struct Caso {
        const char* nombre;
        Reply respuesta;
        // The check compares only the start of the transport's message, not all of it.
        const char* motivo;  // the start of the transport's message
    };
    const Caso casos[] = {
        {"answered after the time-out", FakeMercadoLibre::tardia(testkit::kLateReply), "Connection timeout"},
        {"dropped", Reply::dropped(), "Connection lost due to "},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ctx.mEventos.clear();
        // Emptying the queue and the categories leaves the two articles below as the only changed
        // ones.
        ejecuta("DELETE FROM ZELTAR_ARTMOD_SALDOS_IN");
        ejecuta("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS");
        const std::string sku = "S-" + std::to_string(++n);
        const int64_t taza = articulo(1, {.key = sku, .name = "Taza " + std::to_string(n)});
        const int64_t vaso = articulo(1, {.key = "V-" + std::to_string(n), .name = "Vaso " + std::to_string(n)});
        // Committing makes the rollback further down show what the push itself committed.
        tr().commit();
        tr().start();
        const size_t antes = ml.solicitudes(Ruta::ItemPost).size();
        // Only the first POST (for Taza) is scripted. The second (for Vaso) gets the default
        // answer.
        ml.guion(Ruta::ItemPost, {c.respuesta});

        const ResultadoPushML r = articulos(1);

        // A "Connection timeout" on a POST does not restart the run. That would send the possibly
        // made listing a second time.
        EXPECT_EQ(r.intentos, 1) << "no restart";
        EXPECT_EQ(ml.solicitudes(Ruta::ItemPost).size(), antes + 2) << "one POST each";
        // The line names the article, then the transport's message, then says the next run will
        // search before creating.
        const std::string cabeza =
            "  El artículo Taza " + std::to_string(n) + " no se creó: Mercado libre no respondió (";
        const std::string cola = "). La siguiente sincronización lo buscará antes de volver a crearlo.";
        const auto& log = ctx.mEventos.lines();
        const auto linea =
            std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(cabeza); });
        ASSERT_NE(linea, log.end()) << eventos();
        EXPECT_TRUE(linea->starts_with(cabeza + c.motivo)) << *linea;
        EXPECT_TRUE(linea->ends_with(cola)) << *linea;
        // The same line, followed by "\r", is in the store log.
        EXPECT_NE(ctx.gLogEvento.find(*linea + "\r"), std::string::npos) << ctx.gLogEvento;
        // Vaso's creation is counted. Taza's unanswered POST is not.
        EXPECT_EQ(r.creados, 1);
        tr().rollback();
        tr().start();
        EXPECT_TRUE(enlaces(taza, 1).empty());
        EXPECT_EQ(pares(taza, 1), 1);
        EXPECT_EQ(enlaces(vaso, 1).size(), 1u) << "the next article is created and the run committed";
        EXPECT_EQ(pares(vaso, 1), 0);
        // Exactly one stored store log row carries the line, so the store log was committed once.
        EXPECT_EQ(escalar("SELECT COUNT(*) FROM ZELTAR_LOG_EVENTOS WHERE \"LOG\" CONTAINING :L", {{"L", cabeza}}), 1);

        // The listing was made after all: the next run finds it by its SKU and sends no second POST.
        const std::string hecha = "MLM7" + std::to_string(n);
        // The next run's SKU search now finds a listing for Taza's key. It updates that listing
        // with a PUT instead of posting again.
        ml.listado(listado(1, hecha, sku));
        ctx.mEventos.clear();
        const size_t puts = ml.solicitudes(Ruta::ItemPut).size();
        articulos(1);
        const auto posts = cuerpos(Ruta::ItemPost);
        // Across both runs there is still a single POST with this SKU.
        EXPECT_EQ(std::count_if(posts.begin(), posts.end(),
                                [&](const ojson& p) { return p["attributes"][0]["value_name"] == sku; }),
                  1)
            << eventos();
        const auto enviados = ml.solicitudes(Ruta::ItemPut);
        ASSERT_EQ(enviados.size(), puts + 1) << eventos();
        EXPECT_EQ(enviados.back().path(), "/items/" + hecha);
        // The update of the found listing clears Taza's queue.
        EXPECT_EQ(pares(taza, 1), 0);
        // Committing keeps the second case's article count and queue starting from this state.
        tr().commit();
        tr().start();
    }
}

TEST_F(CreacionTest, AccountTwoWithoutCategorySkipsOnlyTheCreation) {
    // An article without a category and without a listing skips only its creation. A second
    // article without a category but with a listing (one sale) is still updated.
    articulo(2, {.key = "C-1", .name = "Nueva", .categoria = ""});
    FakeMercadoLibre::Listado l = listado(2, "MLM55", "C-2");
    l.vendidos = 1;
    ml.listado(l);
    articulo(2, {.key = "C-2", .name = "Existente", .categoria = ""});
    const ResultadoPushML r = articulos(2);
    EXPECT_TRUE(registrado("  El artículo no tiene una categoría asignada.")) << eventos();
    EXPECT_TRUE(ml.solicitudes(Ruta::ItemPost).empty());
    EXPECT_EQ(ml.solicitudes(Ruta::ItemPut).size(), 1u);
    EXPECT_EQ(r.modificados, 1);
}

// ---- Account differences -------------------------------------------------------------------------

TEST_F(ArticulosTest, AccountDifferences) {
    struct Caso {
        // Each account's exact wording for the same outcomes. verifique and procesados differ in
        // spacing and case. The event and store log prefixes differ. The invalid-field text
        // differs by single characters. idYJson says whether the listing id and the JSon body
        // follow. Tests match these texts byte for byte.
        int cuenta;
        const char* verifique;
        const char* procesados;
        const char* eventoRechazo;
        const char* bitacoraRechazo;
        const char* invalidos;
        bool idYJson;
    };
    const Caso casos[] = {
        {1, "  Verifique información faltante.", "Artículos procesados 2.", "--Error al solicitar el acceso a Mercado Libre: ",
         "Error al solicitar el acceso a Mercado Libre en actualización: ",
         "Uno o mas campos enviados no son válidos.\r  Categoría, tipo de propiedad alfanumárica valor enviado: MLM1055\r",
         true},
        {2, " Verifique información faltante.", "Artículos procesados 2.", "--Error al solicitar el acceso a Mercado Libre: ",
         "Error al solicitar el acceso a Mercado Libre: ",
         "Uno o mas campos enviados no son válidos.\r  Categorìa, tipo de propiedad alfanumérica valor enviado: MLM1055\r",
         true},
        {3, "  Verifique información faltante.", "artículos procesados 2.", "///Error al solicitar el acceso a Mercado Libre: ",
         "  Error al solicitar el acceso a Mercado Libre: ",
         "Uno o mas campos enviados no son válidos.\r  Categoría, tipo de propiedad alfanumérica valor enviado: MLM1055\r",
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cuenta);
        ctx.mEventos.clear();
        const std::string n = std::to_string(c.cuenta);
        // One article lacks a picture and fails before any request. The other has a listing with a
        // sale and gets a refused PUT. Both count, giving "procesados 2".
        articulo(c.cuenta, {.key = "D-" + n, .imagenes = 0});  // picture missing
        FakeMercadoLibre::Listado l = listado(c.cuenta, "MLM7" + n, "E-" + n);
        l.vendidos = 1;
        ml.listado(l);
        articulo(c.cuenta, {.key = "E-" + n});
        // body.invalid_field_types is turned into the invalid-fields text with the category.
        ml.guion(Ruta::ItemPut, {Reply::json(400, R"({"message":"body.invalid_field_types"})")});
        articulos(c.cuenta);
        EXPECT_TRUE(registrado(c.verifique)) << eventos();
        EXPECT_TRUE(registrado(c.procesados));
        // The shared part of the refusal block. Accounts 1 and 2 append " ID: <listing>\r JSon:
        // {". Account 3 stops after the invalid-fields text.
        const std::string bloque = std::string("  Código: 400.\r Problema:   Error en el artículo Playera\r") +
                                   c.invalidos + "\r" + (c.idYJson ? " ID: MLM7" + n + "\r JSon: {" : "");
        EXPECT_TRUE(contiene(c.eventoRechazo + bloque)) << eventos();
        EXPECT_NE(ctx.gLogEvento.find(c.bitacoraRechazo + bloque), std::string::npos) << ctx.gLogEvento;
        // Account 3 must not write the body anywhere in the event log.
        if (!c.idYJson) {
            EXPECT_FALSE(contiene(" JSon: "));
        }
        ejecuta("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS");
    }
}

TEST_F(ArticulosTest, RetryAnswerThatIsNotJsonPerAccount) {
    for (int cuenta : {1, 2}) {
        SCOPED_TRACE(cuenta);
        ctx.mEventos.clear();
        FakeMercadoLibre::Listado l = listado(cuenta, "MLM8" + std::to_string(cuenta), "G-" + std::to_string(cuenta));
        l.vendidos = 1;
        ml.listado(l);
        articulo(cuenta, {.key = "G-" + std::to_string(cuenta)});
        // The first answer asks for a retry. The retry is answered with HTML 502. Account 1
        // reports the first answer's message; account 2 reports the HTML answer.
        ml.guion(Ruta::ItemPut, {Reply::json(400, R"({"message":"Cannot update item now"})"), FakeMercadoLibre::html(502)});
        articulos(cuenta);
        EXPECT_EQ(contiene("Problema:   Error en el artículo Playera\rCannot update item now\r"), cuenta == 1) << eventos();
        EXPECT_EQ(contiene("Problema:   Error en el artículo Playera\r  Error 1001 - <html>"), cuenta == 2) << eventos();
        ejecuta("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS");
    }
}

using connectors::test::Salto;

// Runs the creation text checks once per kind of break in kSaltos.
class CreacionStoreTexts : public CreacionTest, public ::testing::WithParamInterface<Salto> {};

// Article names and the shop's message holding a line break or a tab stand in their lines with the
// break as spaces, through an accepted and a refused creation of every account, in the event log and
// the store log.
TEST_P(CreacionStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    for (int cuenta = 1; cuenta <= 3; ++cuenta) {
        SCOPED_TRACE(cuenta);
        ctx.mEventos.clear();
        const std::string n = std::to_string(cuenta);
        // Both names hold the break. The first POST is accepted and the second refused.
        articulo(cuenta, {.key = "N-" + n, .name = conSalto("Taza", s)});
        articulo(cuenta, {.key = "X-" + n, .name = conSalto("Vaso", s)});
        // dump() escapes the break inside the JSON string, so the message the push reads back
        // holds the raw break.
        ml.guion(Ruta::ItemPost, {Reply::json(201, R"({"id":"MLM8000001"})"),
                                  Reply::json(400, nlohmann::json{{"message", conSalto("Fallo", s)}}.dump())});
        // One creation is accepted. The refused one must not stop the run.
        EXPECT_EQ(articulos(cuenta).creados, 1) << eventos();
        // Each name must appear flattened (aplanado) in both the event lines and the store log. No
        // part of it may stand on a line of its own.
        compruebaSinLineasAjenas({eventos(), ctx.gLogEvento}, {aplanado("Taza", s), aplanado("Vaso", s)}, s);
    }
}

// One instance per entry of kSaltos, each named by nombreSalto.
INSTANTIATE_TEST_SUITE_P(Saltos, CreacionStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
