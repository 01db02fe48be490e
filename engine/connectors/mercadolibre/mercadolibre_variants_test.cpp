// The Mercado Libre variant push against the fake: skipped groups, the group's one price, the entry
// members per listing case, the seller-warehouse stock, refusals and their texts, the run's end lines,
// the unexpected failure, and that a group's queued stock changes go only when Mercado Libre accepted.
#include "engine/connectors/mercadolibre/mercadolibre_variants.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/connectors/mercadolibre/mercadolibre_push_support.h"
#include "tests/support/stock_hold.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

// Runs the variant push against the fake Mercado Libre and checks the item and stock requests it
// records, the event lines and the queued stock rows left behind. The fixture seeds everything
// through its transaction. grupo writes a group header and its detail rows, art adds an article
// with a running key, and item registers a listing in the fake. variantes runs the push and then
// reopens the transaction if the push closed it. Looping cases clear the event log and earlier
// groups first, so each run sees only its own group. pares(article, account) reads that article's
// queued stock changes for the account.
class VariantesTest : public PushTest {
protected:
    // Running number behind art's keys, so each article gets a distinct key: V-1, V-2, and so on.
    int n_ = 0;

    // One detail row: the Ordaxis article and the variation id that goes to Mercado Libre; a text
    // id such as "12a" is sent as a string.
    struct Fila {
        int64_t articulo;
        std::string mlId;
    };
    // A variant group of account `cuenta` for listing `listado` with its detail rows.
    int grupo(const std::string& nombre, const std::string& listado, const std::vector<Fila>& filas, int cuenta = 1) {
        // One new id serves both as the header key and as the VARIANTE_ENC_ID of every detail row,
        // and it is also the return value.
        const int64_t id = seed::newId(tr());
        ejecuta("INSERT INTO ZELTAR_VARIANTES_ML_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, ML_ID) VALUES (:I, :N, :T, :M)",
                {{"I", id}, {"N", nombre}, {"T", tiendas[cuenta - 1]}, {"M", listado}});
        // An empty list leaves a header without detail rows.
        for (const Fila& f : filas)
            ejecuta("INSERT INTO ZELTAR_VARIANTES_ML_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID, ML_ID) "
                    "VALUES (:I, :E, :A, :M)",
                    {{"I", seed::newId(tr())}, {"E", id}, {"A", f.articulo}, {"M", f.mlId}});
        return static_cast<int>(id);
    }
    // Leaves an earlier case's groups out of the next run.
    void sinGrupos() {
        // The detail rows go before the headers they point to through VARIANTE_ENC_ID.
        ejecuta("DELETE FROM ZELTAR_VARIANTES_ML_DET");
        ejecuta("DELETE FROM ZELTAR_VARIANTES_ML_ENC");
    }
    // Defaults of price 100 and stock 5 are what the price-in-store case sees as
    // available_quantity 5.
    int64_t art(const char* precio = "100", const char* stock = "5") {
        return articulo(1, {.key = "V-" + std::to_string(++n_), .price = precio, .stock = stock});
    }
    // An account 1 listing with the given status, registered in the fake; the copy is returned so
    // a case can change it and register it again.
    FakeMercadoLibre::Listado item(const std::string& id, const std::string& estado = "active") {
        FakeMercadoLibre::Listado l = listado(1, id, "");
        l.estado = estado;
        ml.listado(l);
        return l;
    }
    // A committing push leaves the transaction closed, so it is restarted for the checks that
    // follow; a run that raises leaves it open.
    ResultadoVariantesML variantes(int cuenta = 1) {
        const ResultadoVariantesML r = VariantesMercadoLibre(ctx, cuenta, kCorte);
        if (!tr().isActive()) tr().start();
        return r;
    }
    // The variations array of every recorded item PUT, in request order. The list grows across
    // loop cases, which is why cases compare against a count taken before the run.
    std::vector<ojson> variaciones() {
        std::vector<ojson> out;
        for (const ojson& c : cuerpos(Ruta::ItemPut)) out.push_back(c.at("variations"));
        return out;
    }
};

TEST_F(VariantesTest, SkippedGroupsWriteOnlyTheirLineAndSendNothing) {
    struct Caso {
        const char* estado;
        bool filas;
        bool idsEnBlanco;
        std::string linea;
    };
    // (A group without detail rows is never selected: the change procedure goes through its rows.)
    const Caso casos[] = {
        {"closed", true, false, " El producto Playera se encuentra en estatus cerrado."},
        {"under_review", true, false, " El producto Playera se encuentra se encuentra en revisión."},
        {"active", true, true, " La variante Playera no cuenta con artículos configurados."},
    };
    // Gives each case its own listing id, MLM701, MLM702 and so on.
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.estado);
        ctx.mEventos.clear();
        sinGrupos();
        const std::string id = "MLM70" + std::to_string(++n);
        item(id, c.estado);
        const int64_t a = art();
        // An id of " " counts as no configured variation, which gives the "no cuenta con artículos
        // configurados" line.
        grupo("Playera ", id, c.filas ? std::vector<Fila>{{a, c.idsEnBlanco ? " " : "11"}} : std::vector<Fila>{});
        const ResultadoVariantesML r = variantes();
        EXPECT_TRUE(registrado(c.linea)) << eventos();
        EXPECT_TRUE(ml.solicitudes(Ruta::ItemPut).empty());
        EXPECT_EQ(r.modificados, 0);
        // A skipped group keeps its article's queued change.
        EXPECT_EQ(pares(a, 1), 1);
        EXPECT_TRUE(registrado("Se modificaron 0 variantes.")) << eventos();
    }
}

TEST_F(VariantesTest, OnePriceForTheGroupAndSuccessClearsTheQueue) {
    item("MLM800");
    // The group sends one price, 120, the highest of 100, 120 and 110. Units go per row: 4 stays
    // 4, 0 stays 0 and -3 is sent as 0.
    const int64_t a = art("100", "4"), b = art("120", "0"), c = art("110", "-3");
    const int64_t otro = art();
    grupo("Camisa", "MLM800", {{a, "101"}, {b, "102"}, {c, "12a"}});
    // Two temp rows for process 55, one for each of two stores; the count afterwards shows only
    // one of them is gone after the run.
    ctx.gProceso = 55;
    ejecuta("INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, TIENDA, PROCESO) VALUES (-1, :T, 55)",
            {{"T", tiendas[0]}});
    ejecuta("INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, TIENDA, PROCESO) VALUES (-1, :T, 55)",
            {{"T", tiendas[1]}});

    const ResultadoVariantesML r = variantes();
    const auto v = variaciones();
    ASSERT_EQ(v.size(), 1u) << eventos();
    ASSERT_EQ(v[0].size(), 3u);
    EXPECT_EQ(v[0][0].dump(), R"({"id":101,"price":120.0,"available_quantity":4})");
    EXPECT_EQ(v[0][1].dump(), R"({"id":102,"price":120.0,"available_quantity":0})");
    EXPECT_EQ(v[0][2].dump(), R"({"id":"12a","price":120.0,"available_quantity":0})");  // a text id stays a string
    // The raw body writes the price with two decimals, while the parsed dump above prints it as
    // 120.0.
    EXPECT_NE(ml.solicitudes(Ruta::ItemPut)[0].body.find("\"price\":120.00"), std::string::npos);
    EXPECT_TRUE(registrado("La variante Camisa se actualizo correctamente.")) << eventos();
    EXPECT_TRUE(registrado("Variantes procesadas 1."));
    EXPECT_TRUE(registrado("Se crearon 0 variantes."));
    EXPECT_TRUE(registrado("Se modificaron 1 variantes."));
    EXPECT_EQ(r.modificados, 1);
    tr().rollback();  // what the run committed
    tr().start();
    // Every article of the accepted group leaves account 1's queue.
    EXPECT_EQ(pares(a, 1) + pares(b, 1) + pares(c, 1), 0);
    EXPECT_EQ(pares(a, 2), 1);   // another account's queue stays
    EXPECT_EQ(pares(otro, 1), 1);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = 55"), 1);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ZELTAR_LOG_EVENTOS"), 0);  // no store-log row
}

TEST_F(VariantesTest, EntryMembersPerListingCase) {
    struct Caso {
        const char* nombre;
        std::string estado = "active";
        std::string logistica = "drop_off";
        bool relampago = false;
        const char* stockTienda = "N";
        const char* unidades = "4";
        const char* entrada;  // empty: nothing is sent
    };
    // A lightning deal with the stock kept in the store sends nothing but still logs success. A
    // paused listing with units gets status active, and one without units gets none. Mercado Full
    // sends only the price.
    const Caso casos[] = {
        {"lightning deal, stock in the store", "active", "drop_off", true, "S", "4", ""},
        {"paused with units", "paused", "drop_off", false, "N", "4",
         R"({"id":1,"price":100.0,"available_quantity":4,"status":"active"})"},
        {"paused without units", "paused", "drop_off", false, "N", "0", R"({"id":1,"price":100.0,"available_quantity":0})"},
        {"Mercado Full", "active", "fulfillment", false, "N", "4", R"({"id":1,"price":100.0})"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ctx.mEventos.clear();
        sinGrupos();
        // The account's StockTienda setting is changed per case before the run.
        s(1).StockTienda = c.stockTienda;
        const std::string id = "MLM81" + std::to_string(++n);
        FakeMercadoLibre::Listado l = listado(1, id, "");
        l.estado = c.estado;
        l.logistica = c.logistica;
        if (c.relampago) l.etiquetas = {"lightning_deal"};
        ml.listado(l);
        const int64_t a = art("100", c.unidades);
        grupo("Gorra", id, {{a, "1"}});
        const size_t antes = ml.solicitudes(Ruta::ItemPut).size();
        variantes();
        const auto v = variaciones();
        // An empty expected entry means no new item PUT was recorded for this case.
        if (*c.entrada == 0) {
            EXPECT_EQ(v.size(), antes);
        } else {
            ASSERT_EQ(v.size(), antes + 1) << eventos();
            EXPECT_EQ(v.back()[0].dump(), c.entrada);
        }
        EXPECT_TRUE(registrado("La variante Gorra se actualizo correctamente.")) << eventos();
        // The queue is cleared in every case, including the one where nothing was sent.
        EXPECT_EQ(pares(a, 1), 0);
    }
}

TEST_F(VariantesTest, PriceKeptInTheStore) {
    // With the price kept in the store, the variation carries only id and units, and the listing's
    // 250 is never sent.
    s(1).PrecioEnTienda = "S";
    FakeMercadoLibre::Listado l = listado(1, "MLM820", "");
    l.precio = 250;
    ml.listado(l);
    const int64_t a = art();
    grupo("Bolsa", "MLM820", {{a, "7"}});
    variantes();
    ASSERT_EQ(variaciones().size(), 1u);
    EXPECT_EQ(variaciones()[0][0].dump(), R"({"id":7,"available_quantity":5})");
    EXPECT_TRUE(registrado("La variante Bolsa se actualizo correctamente.")) << eventos();

    // The same listing is reused under a new id with price 0, which draws the price refusal line.
    l.id = "MLM821";
    l.precio = 0;
    ml.listado(l);
    grupo("Cinto", "MLM821", {{art(), "8"}});
    variantes();
    EXPECT_TRUE(registrado("  El precio del producto Cinto es incorrecto. Indique un valor mayor a 0. .")) << eventos();
}

TEST_F(VariantesTest, SellerWarehouseTakesTheLastRowsUnits) {
    FakeMercadoLibre::Listado l = listado(1, "MLM830", "");
    l.userProduct = "UP830";
    ml.listado(l);
    // The fake reports a seller location ST9/NN9 for the user product, with version 4.
    ml.stockUsuario("UP830", json::array({FakeMercadoLibre::ubicacionVendedor("ST9", "NN9")}), "4");
    const int64_t a = art("100", "3"), b = art("100", "5");
    grupo("Falda", "MLM830", {{a, "1"}, {b, "2"}});
    variantes();
    const auto stock = ml.solicitudes(Ruta::StockPut);
    ASSERT_EQ(stock.size(), 1u) << eventos();
    EXPECT_EQ(stock[0].header("x-version").value_or(""), "4");
    // The warehouse gets 5, the units of the group's last row, not 3 + 5; the variations then
    // carry no available_quantity.
    EXPECT_EQ(ojson::parse(stock[0].body).dump(),
              R"({"locations":[{"store_id":"ST9","network_node_id":"NN9","quantity":5}]})");
    ASSERT_EQ(variaciones().size(), 1u);
    EXPECT_EQ(variaciones()[0].dump(), R"([{"id":1,"price":100.0},{"id":2,"price":100.0}])");
    EXPECT_TRUE(registrado("La variante Falda se actualizo correctamente.")) << eventos();

    // A refused stock update keeps the queue.
    ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, :A, :T)",
            {{"A", a}, {"T", tiendas[0]}});
    ml.guion(Ruta::StockPut, {Reply::json(409, R"({"message":"Version mismatch"})")});
    ctx.mEventos.clear();
    variantes();
    EXPECT_EQ(pares(a, 1), 1);
    // The logged parts are joined by a carriage return.
    const std::string cr(1, '\r');
    EXPECT_TRUE(contiene("***-***Error al actualizar el stock del articulo:   Código: 409." + cr +
                         " Problema:   Error en el artículo Falda" + cr +
                         "Error al actualizar stock. Message: Version mismatch   -  {\"locations\""))
        << eventos();
}

TEST_F(VariantesTest, RefusalsGiveTheirReasonAndKeepTheQueue) {
    struct Caso {
        int cuenta;
        Reply respuesta;
        std::string motivo;  // empty: no line (429)
    };
    // Each message maps to its own reason. Accounts 2 and 3 put a space before the final period of
    // the internal-error text. A 429 writes no line.
    const Caso casos[] = {
        {1, Reply::json(400, R"({"message":"Validation error"})"), "  La variante no permite un stock con 0 existencias."},
        {1, Reply::json(400, R"({"message":"x [status:inactive, has_bids:false]"})"),
         "  La variante se encuentra inactiva, verifique su estatus en Mercado libre."},
        {1, Reply::json(500, R"({"message":"Unexpected internal error"})"), "  Error interno, el producto será reenviado."},
        {2, Reply::json(500, R"({"message":"Unexpected internal error"})"), "  Error interno, el producto será reenviado ."},
        {3, Reply::json(500, R"({"message":"Unexpected internal error"})"), "  Error interno, el producto será reenviado ."},
        {1, Reply::json(404, R"({"message":"Error getting resource"})"),
         "  No se pudo obtener accesos a la variante, verifique en Mercado Libre que la variante exista dentro del "
         "artículo."},
        {1, FakeMercadoLibre::html(502), "Respuesta incorrecta."},
        {1, Reply::json(429, R"({"message":"too_many_requests"})"), ""},
    };
    const std::string cr(1, '\r');
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.motivo);
        ctx.mEventos.clear();
        const std::string id = "MLM84" + std::to_string(++n);
        FakeMercadoLibre::Listado l = listado(c.cuenta, id, "");
        ml.listado(l);
        const int64_t a = art();
        grupo("Blusa" + std::to_string(n), id, {{a, "3"}}, c.cuenta);
        ml.guion(Ruta::ItemPut, {c.respuesta});
        const ResultadoVariantesML r = variantes(c.cuenta);
        EXPECT_EQ(r.modificados, 0) << eventos();
        EXPECT_EQ(pares(a, c.cuenta), 1);
        const std::string cabeza = "***-***Error al solicitar el acceso a Mercado libre: ";
        if (c.motivo.empty()) {
            EXPECT_FALSE(contiene(cabeza)) << eventos();
        } else {
            // The refusal line ends with the exact body that was sent.
            const std::string cuerpo = ml.solicitudes(Ruta::ItemPut).back().body;
            EXPECT_TRUE(registrado(cabeza + "  Código: " + std::to_string(c.respuesta.status) + "." + cr +
                                   " Problema:   Error en el artículo Blusa" + std::to_string(n) + cr + c.motivo +
                                   "   -  " + cuerpo + cr))
                << eventos();
        }
        // Clears the group so the next case's run sees only its own.
        sinGrupos();
    }
}

TEST_F(VariantesTest, DatabaseErrorInAGroupEndsTheRunWithItsStepAndMail) {
    item("MLM850");
    const int64_t a = art(), b = art(), c = art();
    grupo("Vestido", "MLM850", {{a, "1"}, {b, "2"}, {c, "3"}});
    // Makes the availability procedure fail for the middle article b, which stops the run at step
    // 2006 before any item PUT.
    seed::failProcedure(tr(), "CALC_DISP_ARTALM", b, "Fallo de prueba");
    struct Caso {
        bool smtp;
    };
    // The same failure runs twice, first without a notification account, which logs the missing
    // account, and then with SMTP, which sends one mail carrying the error.
    for (const Caso k : {Caso{false}, Caso{true}}) {
        SCOPED_TRACE(k.smtp);
        ctx.mEventos.clear();
        if (k.smtp) conCorreo();
        const ResultadoVariantesML r = variantes();
        EXPECT_EQ(r.paso, "2006");
        ASSERT_FALSE(ctx.mEventos.lines().empty());
        bool linea = false;
        // The failure line must start with the step text and also carry the procedure's message.
        for (const std::string& l : ctx.mEventos.lines())
            linea = linea || (l.rfind("Error al sincronizar artículos variantes: COD: 2006 - ", 0) == 0 &&
                              l.find("Fallo de prueba") != std::string::npos);
        EXPECT_TRUE(linea) << eventos();
        EXPECT_TRUE(ml.solicitudes(Ruta::ItemPut).empty());
        EXPECT_TRUE(tr().isActive());  // neither committed nor rolled back
        if (k.smtp) {
            ASSERT_EQ(sink->messages().size(), 1u);
            EXPECT_NE(sink->messages()[0].body.find("Fallo de prueba"), std::string::npos);
        } else {
            EXPECT_TRUE(registrado("No se ha configurado una cuenta para el envío de notificaciones.")) << eventos();
        }
    }
}

TEST_F(VariantesTest, EmptyTokenAndNoGroups) {
    variantes();
    EXPECT_TRUE(registrado("No se encontraron variantes con cambios en el periodo indicado.")) << eventos();
    // With the token refused, the run writes no line that mentions variants at all.
    ml.guion(Ruta::Token, {Reply::json(400, R"({"message":"invalid_client"})")});
    ctx.mEventos.clear();
    variantes();
    EXPECT_FALSE(contiene("variantes")) << eventos();
}

// Whatever goes wrong with a group, its queued stock changes stay as they were after the next commit,
// and a rerun sends the group again.
TEST_F(VariantesTest, FailedGroupKeepsItsQueueAndIsSentAgain) {
    // One case per failure point: an item refusal, an HTML 500, a dropped connection, a 429, and a
    // 409 on the warehouse stock update, which needs a user product with a seller location.
    struct Caso {
        const char* nombre;
        Ruta ruta;
        Reply respuesta;
        bool ubicacion = false;
    };
    const Caso casos[] = {
        {"validation error", Ruta::ItemPut, Reply::json(400, R"({"message":"Validation error"})")},
        {"500", Ruta::ItemPut, FakeMercadoLibre::html(500)},
        {"dropped", Ruta::ItemPut, Reply::dropped()},
        {"429", Ruta::ItemPut, Reply::json(429, R"({"message":"too_many_requests"})")},
        {"stock 409", Ruta::StockPut, Reply::json(409, R"({"message":"Version mismatch"})"), true},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ctx.mEventos.clear();
        sinGrupos();
        const std::string id = "MLM86" + std::to_string(++n);
        FakeMercadoLibre::Listado l = listado(1, id, "");
        if (c.ubicacion) {
            l.userProduct = "UP86" + std::to_string(n);
            ml.stockUsuario(l.userProduct, json::array({FakeMercadoLibre::ubicacionVendedor()}));
        }
        ml.listado(l);
        const int64_t a = art(), b = art();
        grupo("Saco", id, {{a, "1"}, {b, "2"}});
        const size_t antes = ml.solicitudes(Ruta::ItemPut).size();
        // Only the first request on the route gets the scripted reply, so the rerun is accepted.
        ml.guion(c.ruta, {c.respuesta});
        variantes();
        // The commit makes the kept queue rows the state the next run starts from.
        tr().commit();
        tr().start();
        EXPECT_EQ(pares(a, 1) + pares(b, 1), 2) << eventos();
        // No listing link is recorded for the article.
        EXPECT_TRUE(enlaces(a, 1).empty());

        variantes();
        // At least two item PUTs are recorded: the failed or earlier one and the rerun's.
        EXPECT_GT(ml.solicitudes(Ruta::ItemPut).size(), antes + 1) << eventos();
        EXPECT_EQ(pares(a, 1) + pares(b, 1), 0) << eventos();
        tr().commit();
        tr().start();
    }
}

// A push that raises halfway removes no queued change, even once the next account's push commits the
// run's transaction: the first group, which Mercado Libre took while Ordaxis changed its article's
// stock, stays pending and the next run sends the new stock once. The second update is dropped.
TEST_F(VariantesTest, APushThatRaisesHalfwayLeavesEveryQueuedChangePending) {
    testkit::sinPrisa(ctx.http);
    item("MLM901");
    item("MLM902");
    const int64_t a = art("100", "45"), b = art("100", "20");
    grupo("Alfa", "MLM901", {{a, "11"}});
    grupo("Beta", "MLM902", {{b, "21"}});
    // The seeded groups are committed before the run.
    tr().commit();
    tr().start();
    // The first update waits while Ordaxis adds 5 to its article's stock row and commits.
    int64_t primero = 0;
    // When the PUT for MLM901 arrives, the hold adds 5 to article a's stock row through database
    // and commits, and primero keeps that row. The selector returns 0 for requests that are not
    // variant PUTs, a for MLM901 and b for MLM902.
    ml.store().setHold(testkit::cambiaStockDe(
        database, primero,
        [&](const testkit::RecordedRequest& r) -> int64_t {
            if (r.method != "PUT" || !r.path().starts_with("/items/MLM90")) return 0;
            return r.path() == "/items/MLM901" ? a : b;
        },
        almacen, dec("5")));
    // The first item PUT goes through after the hold, and the second is dropped, which makes the
    // push raise.
    ml.guion(Ruta::ItemPut, {FakeMercadoLibre::sigue(), Reply::dropped()});
    auto existencias = [&] {
        std::vector<int64_t> out;
        for (const ojson& v : variaciones()) out.push_back(v.at(0).at("available_quantity").get<int64_t>());
        return out;
    };

    variantes();
    ASSERT_NE(primero, 0);
    ml.store().setHold(nullptr);
    EXPECT_TRUE(contiene("Error al sincronizar artículos variantes: COD: ")) << eventos();
    tr().commit();  // what the next account's push does with the run's transaction
    tr().start();
    // Both articles keep their queued change even after the outside commit.
    EXPECT_EQ(pares(a, 1), 1);
    EXPECT_EQ(pares(b, 1), 1);

    const size_t antes = existencias().size();
    ctx.mEventos.clear();
    EXPECT_EQ(variantes().modificados, 2) << eventos();
    tr().commit();
    tr().start();
    EXPECT_EQ(pares(a, 1) + pares(b, 1), 0);
    const auto hechas = existencias();
    ASSERT_EQ(hechas.size(), antes + 2);
    const int64_t nueva = testkit::existencia(database, primero);
    // Exactly one of the two new quantities equals the changed row's current stock, so the new
    // stock is sent once.
    EXPECT_EQ(std::count(hechas.begin() + static_cast<std::ptrdiff_t>(antes), hechas.end(), nueva), 1);
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
