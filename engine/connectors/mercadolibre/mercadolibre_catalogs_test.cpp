// The Mercado Libre catalogue and duplicate listing pushes of accounts 1-3, against the fake over
// HTTPS on a real company database.
#include <gtest/gtest.h>

#include "engine/connectors/mercadolibre/mercadolibre_push_support.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

// Fixture that adds to PushTest one helper seeding both sides of a catalogue push: the company
// database row and the listing the fake serves.
class CatalogosTest : public PushTest {
protected:
    // An article with a catalogue (or duplicate) listing row of account `cuenta` and that listing in
    // the fake.
    int64_t conListado(int cuenta, ListadosML tabla, const std::string& mlId, Art a = {.key = "C-1"},
                       FakeMercadoLibre::Listado l = {}) {
        // The article is created first because the listing row points at it through its key,
        // `a.key`.
        const int64_t art = articulo(cuenta, a);
        // Only the table and its id column depend on the variant. The row is validated ('S') and
        // tied to the account's store through tiendas[cuenta - 1], so account 1 uses index 0.
        ejecuta(std::string("INSERT INTO ") +
                    (tabla == ListadosML::Catalogos ? "ZELTAR_CATALOGOS_ML (CATALOGO_ID" : "ZELTAR_DUPLICADOS_ML (DUPLICADO_ID") +
                    ", NOMBRE, TIENDA_ID, ML_ID, CLAVE_ARTICULO, VALIDADO) VALUES (:ID, 'Listado', :T, :ML, :C, 'S')",
                {{"ID", seed::newId(tr())}, {"T", tiendas[cuenta - 1]}, {"ML", mlId}, {"C", a.key}});
        // The fake's listing gets the same id as the row, and the user id of the account's
        // application.
        l.id = mlId;
        l.userId = aplicacionDe(cuenta).userId;
        ml.listado(l);
        return art;
    }
};

// With no listing rows, each of the 3 accounts × 2 variants must still log its header and the
// "nothing modified" line. The events are cleared on every round, so a line from an earlier round
// cannot satisfy a later check.
TEST_F(CatalogosTest, FirstLineIsTheSameForBothVariantsAndAllAccounts) {
    for (int cuenta : {1, 2, 3})
        for (ListadosML v : {ListadosML::Catalogos, ListadosML::Duplicados}) {
            ctx.mEventos.clear();
            catalogos(cuenta, v);
            EXPECT_TRUE(registrado("Catálogos Mercado libre Cuenta " + std::to_string(cuenta) + "."));
            EXPECT_TRUE(registrado("No se encontraron artículos modificados en el período seleccionado."));
        }
}

TEST_F(CatalogosTest, SuccessRecordsTheLinkWithTheRepliesId) {
    for (ListadosML v : {ListadosML::Catalogos, ListadosML::Duplicados}) {
        const std::string id = v == ListadosML::Catalogos ? "MLM501" : "MLM502";
        // Price "1234.5" and stock "4" are expected in the item PUT as price 1234.50 (two
        // decimals) and available_quantity 4.
        const int64_t art = conListado(1, v, id, {.key = "K-" + id, .price = "1234.5", .stock = "4"});
        const ResultadoPushML r = catalogos(1, v);
        const auto puts = ml.solicitudes(Ruta::ItemPut);
        ASSERT_FALSE(puts.empty()) << eventos();
        EXPECT_EQ(puts.back().path(), "/items/" + id);
        EXPECT_EQ(puts.back().body, R"({"available_quantity":4,"price":1234.50})");
        EXPECT_EQ(r.modificados, 1);
        EXPECT_TRUE(registrado("  El artículo Playera se actualizo correctamente."));
        EXPECT_TRUE(registrado("Artículos procesados 1."));
        EXPECT_TRUE(registrado("Se modificaron 1 artículos ."));
        // First pass: the article had no link for account 1, and the push creates none.
        EXPECT_TRUE(enlaces(art, 1).empty());  // 'S' updates the rows there are
        // Both tables are emptied so the second article, with the same listing id, is the only row
        // the next push sees.
        ejecuta("DELETE FROM ZELTAR_CATALOGOS_ML");
        ejecuta("DELETE FROM ZELTAR_DUPLICADOS_ML");
        const int64_t art2 = conListado(1, v, id, {.key = "L-" + id});
        // Second pass: an existing link "VIEJO" must end up holding the listing id.
        enlace(art2, 1, "VIEJO");
        catalogos(1, v);
        ASSERT_EQ(enlaces(art2, 1).size(), 1u);
        EXPECT_EQ(enlaces(art2, 1)[0].idTienda, id);
        ejecuta("DELETE FROM ZELTAR_CATALOGOS_ML");
        ejecuta("DELETE FROM ZELTAR_DUPLICADOS_ML");
    }
}

// Table-driven check: each case edits the account settings and the fake's listing, then states
// which PUTs must be sent (item and/or location) and their exact bodies.
TEST_F(CatalogosTest, WhatTheBodyAndTheLocationCarry) {
    struct Caso {
        const char* nombre;
        ListadosML variante;
        std::function<void(MercadoLibreSettings&, FakeMercadoLibre::Listado&)> prepara;
        const char* cuerpo;     // the item PUT's body; nullptr: no item PUT
        const char* ubicacion;  // the location PUT's body; nullptr: none
        int modificados;
    };
    // Every case uses stock "7.9": it goes into the item body as 7.9 but into the location body as
    // quantity 7. Keeping both price and stock in the store sends nothing, yet the listing still
    // counts as modified.
    const Caso casos[] = {
        {"both kept in store, catalogue", ListadosML::Catalogos,
         [](auto& st, auto&) { st.PrecioEnTienda = "S"; st.StockTienda = "S"; }, nullptr, nullptr, 1},
        {"both kept in store, duplicate", ListadosML::Duplicados,
         [](auto& st, auto&) { st.PrecioEnTienda = "S"; st.StockTienda = "S"; }, nullptr, nullptr, 1},
        {"offer", ListadosML::Catalogos, [](auto&, auto& l) { l.oferta = true; }, R"({"available_quantity":7.9})",
         nullptr, 1},
        {"location, price in store", ListadosML::Catalogos,
         [](auto& st, auto& l) { st.PrecioEnTienda = "S"; l.userProduct = "UPC"; }, nullptr,
         R"({"locations":[{"store_id":"ST1","network_node_id":"NN1","quantity":7}]})", 1},
        {"location with price", ListadosML::Catalogos, [](auto&, auto& l) { l.userProduct = "UPC"; },
         R"({"price":100.00})", R"({"locations":[{"store_id":"ST1","network_node_id":"NN1","quantity":7}]})", 1},
        {"duplicate ignores locations", ListadosML::Duplicados, [](auto&, auto& l) { l.userProduct = "UPC"; },
         R"({"available_quantity":7.9,"price":100.00})", nullptr, 1},
        {"fulfillment", ListadosML::Catalogos,
         [](auto&, auto& l) { l.logistica = "fulfillment"; l.userProduct = "UPC"; }, R"({"price":100.00})", nullptr, 1},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ctx.mEventos.clear();
        // The settings are set up again each round before `prepara` edits s(1).
        ajustes(1);
        // Seller stock at one location for user product "UPC"; only the cases whose listing
        // carries that user product send a location PUT.
        ml.stockUsuario("UPC", json::array({FakeMercadoLibre::ubicacionVendedor()}));
        FakeMercadoLibre::Listado l;
        c.prepara(s(1), l);
        // The fake's request logs grow across cases, so the sizes are taken here and each case
        // checks only the requests it added.
        const size_t puts = ml.solicitudes(Ruta::ItemPut).size();
        const size_t stock = ml.solicitudes(Ruta::StockPut).size();
        // Unique listing ids (MLM61, MLM62, …) and keys (W-1, W-2, …) per case, since rows of
        // earlier cases are deleted but articles and fake listings stay.
        conListado(1, c.variante, "MLM6" + std::to_string(++n), {.key = "W-" + std::to_string(n), .stock = "7.9"}, l);
        const ResultadoPushML r = catalogos(1, c.variante);
        const auto p = ml.solicitudes(Ruta::ItemPut);
        const auto u = ml.solicitudes(Ruta::StockPut);
        ASSERT_EQ(p.size(), puts + (c.cuerpo ? 1 : 0)) << eventos();
        if (c.cuerpo) { EXPECT_EQ(p.back().body, c.cuerpo); }
        ASSERT_EQ(u.size(), stock + (c.ubicacion ? 1 : 0)) << eventos();
        if (c.ubicacion) { EXPECT_EQ(u.back().body, c.ubicacion); }
        EXPECT_EQ(r.modificados, c.modificados) << eventos();
        EXPECT_FALSE(contiene("Error")) << eventos();
        ejecuta("DELETE FROM ZELTAR_CATALOGOS_ML");
        ejecuta("DELETE FROM ZELTAR_DUPLICADOS_ML");
    }
}

// Each case is processed once, modifies nothing, and must leave the earlier link "PREVIO"
// untouched.
TEST_F(CatalogosTest, ListingsThatAreNotUpdated) {
    struct Caso {
        const char* nombre;
        std::string mlId;
        std::vector<Reply> respuestas;
        int variaciones;
        size_t puts;
        const char* linea;     // expected line; empty: none
        bool sinError;         // no error line at all
    };
    // Shorthand for a scripted JSON reply with the given status.
    const auto r = [](int status, const char* body) { return Reply::json(status, body); };
    // Expected item PUTs per case: a variant with 2 variations sends none; "closed" and 429 each
    // send one. "Cannot update" sends two (the second is refused as well). An id containing '/'
    // sends none.
    const Caso casos[] = {
        {"variant", "MLM71", {}, 2, 0, " El artículo Playera es de tipo variante.", true},
        {"closed", "MLM72", {r(400, R"({"message":"Item [status:closed, has_bids:false]"})")}, 0, 1, "", true},
        {"429", "MLM73", {r(429, R"({"message":"local_rate_limited"})")}, 0, 1,
         "  El artículo Playera no se actualizó. - 429", true},
        {"cannot update, retry refused", "MLM74",
         {r(400, R"({"message":"Cannot update item MLM74"})"), r(400, R"({"message":"Cannot update item MLM74"})")}, 0, 2,
         "--Error al solicitar el acceso a Mercado Libre:   Código: 400.\r Problema:   Error en el artículo Playera\r"
         "Cannot update item MLM74\r ID: MLM74\r JSon: {\"available_quantity\":5,\"price\":100.00}",
         false},
        {"id not plain", "MLM1/../x", {}, 0, 0,
         "--Error al solicitar el acceso a Mercado Libre:   Código: 0.\r Problema:   Error en el artículo Playera\r"
         "Identificador de publicación no válido.\r ID: MLM1/../x\r",
         false},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ctx.mEventos.clear();
        FakeMercadoLibre::Listado l;
        l.variaciones = c.variaciones;
        const int64_t art = conListado(1, ListadosML::Catalogos, c.mlId, {.key = "Z-" + std::to_string(++n)}, l);
        enlace(art, 1, "PREVIO");
        // Scripts the replies the fake gives to the next item PUTs; an empty script leaves the
        // fake's default behaviour.
        ml.guion(Ruta::ItemPut, c.respuestas);
        const size_t antes = ml.solicitudes(Ruta::ItemPut).size();
        const size_t lecturas = ml.solicitudes(Ruta::Item).size();
        const ResultadoPushML res = catalogos(1);
        EXPECT_EQ(ml.solicitudes(Ruta::ItemPut).size() - antes, c.puts);
        // The id with '/' must be rejected before any item read, so the GET count stays the same.
        if (c.mlId.find('/') != std::string::npos) { EXPECT_EQ(ml.solicitudes(Ruta::Item).size(), lecturas); }
        EXPECT_EQ(res.modificados, 0);
        EXPECT_EQ(res.procesados, 1);
        if (*c.linea) { EXPECT_TRUE(registrado(c.linea)) << eventos(); }
        if (c.sinError) { EXPECT_FALSE(contiene("Error al solicitar")) << eventos(); }
        ASSERT_EQ(enlaces(art, 1).size(), 1u);
        EXPECT_EQ(enlaces(art, 1)[0].idTienda, "PREVIO");
        ejecuta("DELETE FROM ZELTAR_CATALOGOS_ML");
    }
}

// The item PUT is sent, but the location PUT is refused with 409. That refusal alone makes the
// listing unmodified and keeps its old link.
TEST_F(CatalogosTest, RefusedLocationUpdateDecidesTheOutcome) {
    FakeMercadoLibre::Listado l;
    l.userProduct = "UPC";
    ml.stockUsuario("UPC", json::array({FakeMercadoLibre::ubicacionVendedor()}));
    ml.guion(Ruta::StockPut, {Reply::json(409, R"({"message":"Version mismatch"})")});
    const int64_t art = conListado(1, ListadosML::Catalogos, "MLM80", {.key = "V-1"}, l);
    enlace(art, 1, "PREVIO");
    const ResultadoPushML r = catalogos(1);
    EXPECT_EQ(ml.solicitudes(Ruta::ItemPut).size(), 1u);
    EXPECT_TRUE(registrado("--Error al actualizar el stock del articulo:   Código: 409.\r Problema:   Error en el artículo "
                           "Playera\rError al actualizar stock. Message: Version mismatch\r ID: MLM80\r"))
        << eventos();
    EXPECT_EQ(r.modificados, 0);
    EXPECT_EQ(enlaces(art, 1)[0].idTienda, "PREVIO");
}

TEST_F(CatalogosTest, TimeoutRestartsOnlyThatAccountsCataloguePush) {
    // The context's HTTP client is replaced by one built from the fake's client settings for this
    // test.
    ctx.http = net::HttpClient(ml.clientSettings(300));
    conListado(2, ListadosML::Catalogos, "MLM90", {.key = "T-2"});
    // A slow item read (a GET: a PUT's own upload keeps the connection's speed up for a while).
    ml.guion(Ruta::Item, {FakeMercadoLibre::tardia(testkit::kLateReply)});
    // Account 2's first attempt times out on the slow read and is run again. Two attempts, two
    // token requests both with account 2's client id, and a single item PUT show that only this
    // account's push restarted.
    const ResultadoPushML r = catalogos(2);
    EXPECT_EQ(r.intentos, 2);
    EXPECT_EQ(r.modificados, 1);
    const auto tokens = ml.solicitudes(Ruta::Token);
    ASSERT_EQ(tokens.size(), 2u);
    for (const auto& t : tokens) EXPECT_EQ(t.queryParam("client_id"), aplicacionDe(2).clientId);
    EXPECT_EQ(ml.solicitudes(Ruta::ItemPut).size(), 1u);
}

TEST_F(CatalogosTest, SuccessThatIsNotJsonRollsTheRunBack) {
    const int64_t art = conListado(1, ListadosML::Catalogos, "MLM91", {.key = "N-1"});
    enlace(art, 1, "PREVIO");
    // The seeded article and link are committed and a new transaction begins, so rolling back the
    // run removes only what the push itself wrote.
    tr().commit();
    tr().start();
    // A 200 status whose body is not JSON counts as a wrong reply, not a success.
    ml.guion(Ruta::ItemPut, {Reply::json(200, "no es json")});
    catalogos(1);
    EXPECT_TRUE(registrado("M-Error al sincronizar artículos: Respuesta incorrecta.")) << eventos();
    EXPECT_EQ(enlaces(art, 1)[0].idTienda, "PREVIO");
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
