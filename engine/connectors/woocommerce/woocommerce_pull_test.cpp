// The direct order pull: the request, the run's endings, the particular fields, exactly once.
#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/woocommerce/woocommerce_test_support.h"
#include "tests/support/child_run.h"
#include "tests/support/smtp_sink.h"

namespace sorvex::engine::woocommerce::test {
namespace {

using ::testing::ElementsAre;

// Fixture for the direct-pull cases; it adds nothing to WooCommerceTest, whose fake shop (tienda),
// fake relay (relevo), context and database helpers every case here uses.
class WooCommercePull : public WooCommerceTest {};

// The second argument of directa selects the period: the expected targets show 2 giving 2024-03-01
// to 2024-03-05 and 1 giving the whole of February, both for account 1.
TEST_F(WooCommercePull, AsksThePeriodsOrdersWithTheQueryAsWritten) {
    directa(1, 2);
    auto r = tienda.requestsOf(FakeWooCommerce::Route::Orders);
    ASSERT_EQ(r.size(), 1u);
    // The exact bytes are pinned: the date filters keep raw brackets and carry ">=" and "<="
    // inside their values, only the limit filter is percent-encoded, and the key and secret travel
    // in the query string.
    EXPECT_EQ(r[0].target,
              "/wc-api/v3/orders?filter[created_at_min]>=2024-03-01T00:00:00&filter[created_at_max]<=2024-03-05T23:59:59"
              "&filter%5Blimit%5D=-1&status=completed,processing&consumer_key=ck_clave&consumer_secret=cs_secreto");
    EXPECT_EQ(r[0].header("Content-Type"), "application/json");
    // "Esperando" comes before the request's outcome; an empty list writes 0 documents.
    const auto& l = ctx.mEventos.lines();
    // The search for the count line starts at the waiting line, so the test fails if the count is
    // written before it; the two trailing spaces are part of the expected text.
    const auto espera = std::find(l.begin(), l.end(), "Esperando respuesta de WooCommerce...  ");
    ASSERT_NE(espera, l.end());
    EXPECT_NE(std::find(espera, l.end(), "Se crearon 0 documento(s)"), l.end());

    // Recorded requests pile up across runs, so this second run's request sits at index 1.
    directa(1, 1);
    r = tienda.requestsOf(FakeWooCommerce::Route::Orders);
    EXPECT_NE(r.at(1).target.find(">=2024-02-01T00:00:00&filter[created_at_max]<=2024-02-29T23:59:59"),
              std::string::npos);
}

// Every unreadable reply ends the run with the account's no-response message except the late one,
// which gets the time-out text; account 1's messages carry no number, while accounts 2 to 4 name
// theirs.
TEST_F(WooCommercePull, UnreadableRepliesEndTheRunWithTheAccountsMessage) {
    pedidos({"101"});
    struct Caso {
        int cuenta;
        std::optional<Reply> respuesta;
        std::string linea;
    };
    // The third case is valid JSON whose object lacks an "orders" array, which the direct pull
    // treats like HTML or an empty body; the late reply is the only one that yields the time-out
    // message.
    const Caso casos[] = {
        {1, Reply{.status = 200, .body = "<html><body>Error</body></html>"},
         "Documentos: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde."},
        {1, Reply{.status = 200, .body = ""}, "Documentos: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde."},
        {1, Reply::json(200, R"({"pedidos": []})"),
         "Documentos: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde."},
        {2, Reply::json(429, ""), "Documentos: Sin respuesta de Woocommerce cuenta 2. Inténtelo nuevamente más tarde."},
        {4, Reply::json(500, "{}"), "Documentos: Sin respuesta de Woocommerce cuenta 4. Inténtelo nuevamente más tarde."},
        {3, Reply{.status = 200, .body = "{}", .delay = testkit::kLateReply},
         "Se agoto el tiempo de espera con WooCommerce cuenta 3, utilice un periodo de búsqueda de documentos mas "
         "corto."},
        {1, Reply::dropped(), "Documentos: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde."},
    };
    for (const Caso& c : casos) {
        ctx.mEventos.clear();
        // Each case queues a single reply for the order list, so the one request of the run gets
        // exactly that reply.
        tienda.script(FakeWooCommerce::Route::Orders, {c.respuesta});
        directa(c.cuenta);
        EXPECT_TRUE(registrada(c.linea)) << c.linea << "\n" << eventos();
        EXPECT_FALSE(contiene("Se crearon ")) << c.linea;
        // Order 101 is on offer throughout, so a zero count proves that each failure stopped it
        // from being written.
        EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
    }
}

// A connection the shop or relay drops ends the run at its first attempt: nothing of the run stays,
// and the next run writes the orders.
TEST_F(WooCommercePull, ADroppedConnectionEndsTheRunOnce) {
    pedidos({"101", "102"});
    for (const bool porRelevoCaso : {false, true}) {
        SCOPED_TRACE(porRelevoCaso ? "relevo" : "directa");
        // Clearing the marks lets the relay pass see 101 and 102 as new again after the direct
        // pass wrote and marked them.
        ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
        // Documents from the earlier pass stay in the table, so this baseline is what the failed
        // attempt must leave unchanged.
        const int64_t documentos = cuantas("DOCTOS_PV");
        ctx.mEventos.clear();
        if (porRelevoCaso) {
            // The second page drops after the first page's orders were written in the attempt.
            relevo.script(FakeRelevoWooCommerce::Route::Count, {Reply{.status = 200, .body = "12"}});
            relevo.script(FakeRelevoWooCommerce::Route::Page, {std::nullopt, Reply::dropped()});
        } else {
            tienda.script(FakeWooCommerce::Route::Orders, {Reply::dropped()});
        }
        const auto r = porRelevoCaso ? porRelevo() : directa();
        // A single attempt shows the dropped connection is not retried within the run.
        EXPECT_EQ(r.intentos, 1) << eventos();
        EXPECT_EQ(r.creados, 0);
        EXPECT_TRUE(registrada("Documentos: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde."))
            << eventos();
        // WooCommerce announces each order by its progress line alone.
        connectors::test::compruebaNotaDeIntentos(ctx.mEventos.lines(), {porRelevoCaso ? 2 : 0},
                                                  "Documentos: Sin respuesta de Woocommerce.", ": Procesando venta ");
        // Page 1's orders were written inside the attempt, yet neither their marks nor their
        // documents remain.
        EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
        EXPECT_EQ(cuantas("DOCTOS_PV"), documentos);
        // One attempt: the direct list asked once, the relay's two pages once each.
        if (porRelevoCaso)
            EXPECT_THAT(relevo.pagesAsked(), ElementsAre(1, 2));
        else
            EXPECT_EQ(tienda.requestsOf(FakeWooCommerce::Route::Orders).size(), 1u);

        // The scripted replies are used up, so this rerun gets the fake's normal replies and
        // writes both orders.
        const auto otra = porRelevoCaso ? porRelevo() : directa();
        EXPECT_EQ(otra.creados, 2) << eventos();
        EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 2);
    }
}

TEST_F(WooCommercePull, MissingSettingSendsNoRequest) {
    // A null price setting on the WooCommerce row is a missing setting: the run writes the
    // configuration message, trailing spaces included, and the store records no request at all.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = NULL WHERE TIENDA = 'O'");
    pedidos({"101"});
    directa();
    EXPECT_TRUE(registrada("No fue posible sincronizar documentos, revise su configuración.  ")) << eventos();
    EXPECT_EQ(tienda.store().requestCount(), 0u);
}

TEST_F(WooCommercePull, WritesEachOrderOnceAndCommitsOnce) {
    pedidos({"101", "102", "103"});
    const auto r = directa();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.creados, 3);
    EXPECT_TRUE(registrada("Se crearon 3 documento(s)")) << eventos();
    EXPECT_THAT(marcas(), ElementsAre("101", "102", "103"));
    // The three folios are consecutive from A00000001.
    EXPECT_EQ(uno("SELECT COUNT(*), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"), "3 | A00000001 | A00000003");
    // The progress line carries the workstation clock.
    EXPECT_TRUE(std::any_of(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(), [](const std::string& l) {
        // The first 17 characters hold the clock, so the rest must be exactly the progress text;
        // the size check keeps substr(17) inside the string.
        return l.size() > 19 && l.substr(17) == ": Procesando venta 101";
    })) << eventos();

    ctx.mEventos.clear();
    // The rerun finds all three orders already marked, so it writes none and the table keeps three
    // rows.
    directa();
    EXPECT_TRUE(registrada("Se crearon 0 documento(s)"));
    EXPECT_EQ(cuantas("DOCTOS_PV"), 3);
}

TEST_F(WooCommercePull, RunFailureLeavesNothingAndTheRerunWritesEveryOrderOnce) {
    pedidos({"101", "102", "103"});
    // An order without an "id" makes the whole run fail, rolling back 101 to 103 and the staging
    // rows as well.
    Json sinId = WooCommerceOrders::order("104");
    sinId.erase("id");
    tienda.addOrder(sinId);
    tienda.addOrder(WooCommerceOrders::order("105"));
    directa();
    EXPECT_TRUE(registrada("Documentos: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde.")) << eventos();
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_DET_TEMP"), 0);

    tienda.clearOrders();
    pedidos({"101", "102", "103", "104", "105"});
    // The folios restart at A00000001, so the failed run consumed none that stayed.
    directa();
    EXPECT_THAT(marcas(), ElementsAre("101", "102", "103", "104", "105"));
    EXPECT_EQ(uno("SELECT COUNT(*), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"), "5 | A00000001 | A00000005");
    directa();
    EXPECT_EQ(cuantas("DOCTOS_PV"), 5);
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 5);
}

TEST_F(WooCommercePull, ColoniaFromTheParticularFields) {
    cfg().CPColonia = "billing_colonia";
    // Two buyers, so that each order gets its own consignee; the request of the second fails.
    Json segundo = WooCommerceOrders::order("102");
    segundo["billing_address"]["first_name"] = "Ana";
    tienda.addOrder(WooCommerceOrders::order("101"));
    tienda.addOrder(segundo);
    tienda.setParticulares("101", {{"billing_colonia", "Centro"}});
    tienda.setParticulares("102", {{"billing_colonia", "Americana"}});
    // nullopt lets the first request take the fake's normal reply, built from the fields set
    // above; only the second request is forced to fail.
    tienda.script(FakeWooCommerce::Route::Order, {std::nullopt, Reply::json(500, "")});
    directa();
    const auto r = tienda.requestsOf(FakeWooCommerce::Route::Order);
    ASSERT_EQ(r.size(), 2u);
    // The particular fields come from the v3 REST path with "?&" before the key.
    EXPECT_EQ(r[0].target, "/wp-json/wc/v3/orders/101?&consumer_key=ck_clave&consumer_secret=cs_secreto");
    EXPECT_EQ(std::count(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(), "campos cp...  "), 2);
    // The colonia is upper-cased and appended to the street after a carriage return; when the
    // request fails the street still ends in that return and the colonia stays empty, yet both
    // orders are written.
    EXPECT_EQ(filas("SELECT NOMBRE_CONSIG, CALLE, COALESCE(COLONIA, ''), COALESCE(RFC_CURP, '') FROM DIRS_CLIENTES "
                    "WHERE NOMBRE_CONSIG IN ('JUAN PÉREZ', 'ANA PÉREZ') ORDER BY NOMBRE_CONSIG"),
              (std::vector<std::string>{"ANA PÉREZ | AV. JUÁREZ 10\r |  | ", "JUAN PÉREZ | AV. JUÁREZ 10\rCENTRO | CENTRO | "}));
    EXPECT_EQ(cuantas("DOCTOS_PV"), 2);
}

TEST_F(WooCommercePull, ParticularFieldsThatFail) {
    cfg().CPRFC = "billing_rfc";
    pedidos({"101", "102", "103", "104"});
    tienda.setParticulares("101", {{"otro", "x"}});
    // Traced per order: 101's reply lacks billing_rfc (logged, order written), 102's "[]" is not
    // an object and 103's object has no "billing" (both fail), and 104's non-JSON reply gives
    // empty fields (written).
    tienda.script(FakeWooCommerce::Route::Order,
                  {std::nullopt, Reply::json(200, "[]"), Reply::json(200, R"({"id": 103})"), Reply::json(200, "no json")});
    directa();
    EXPECT_TRUE(registrada("No se encontró el campo billing_rfc particular en Woocommerce")) << eventos();
    EXPECT_TRUE(contiene("Error al procesar documento 102: ")) << eventos();
    EXPECT_TRUE(contiene("Error al procesar documento 103: ")) << eventos();
    EXPECT_THAT(marcas(), ElementsAre("101", "104"));
}

TEST_F(WooCommercePull, OrderIdThatIsNotPlainSendsNoParticularRequest) {
    cfg().CPColonia = "billing_colonia";
    Json raro = WooCommerceOrders::order("101");
    // An id holding a slash and dots is never put into a request path: that order fails under its
    // own id and order 102 goes on.
    raro["id"] = "12/../x";
    tienda.addOrder(raro);
    tienda.addOrder(WooCommerceOrders::order("102"));
    directa();
    const auto r = tienda.requestsOf(FakeWooCommerce::Route::Order);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].path(), "/wp-json/wc/v3/orders/102");
    EXPECT_TRUE(contiene("Error al procesar documento 12/../x: ")) << eventos();
    EXPECT_THAT(marcas(), ElementsAre("102"));
}

TEST_F(WooCommercePull, FourthOrderFailingAtItsHeaderLeavesTheOthersWritten) {
    pedidos({"101", "102", "103", "104", "105"});
    // The fourth header is refused: the cash register is switched to one that does not exist after
    // the third order and back after the fourth.
    int n = 0;
    // The hook assumes one pump per order: the third pump points the settings at a cash register
    // that does not exist, and the fourth restores the seeded one.
    ui.onPump = [&] {
        if (++n == 3) cfg().CajaID = 999999;
        if (n == 4) cfg().CajaID = static_cast<int>(caja);
    };
    directa();
    // The failure is reported under the document-start step, and the other four orders are still
    // written and counted.
    EXPECT_TRUE(contiene("Error al procesar documento 104: Inicio del documento: ")) << eventos();
    EXPECT_THAT(marcas(), ElementsAre("101", "102", "103", "105"));
    EXPECT_TRUE(registrada("Se crearon 4 documento(s)"));
}

// The program closing after the third order: the stop passes through to the driver, nothing of the
// run is committed, and the rerun writes every order once.
TEST_F(WooCommercePull, StopRequestCommitsNothing) {
    pedidos({"101", "102", "103", "104", "105"});
    int n = 0;
    ui.onPump = [&] {
        // The flag raised at the third pump lets order 103's progress line through but stops the
        // run before order 104's.
        if (++n == 3) ctx.gDetenerCorrida = true;
    };
    EXPECT_THROW(directa(), CorridaCancelada);
    EXPECT_TRUE(contiene("Procesando venta 103"));
    EXPECT_FALSE(contiene("Procesando venta 104"));
    // The pull throws without committing, so rolling back the run's transaction drops all three
    // orders and their marks.
    ctx.trTrans->rollback();  // what the driver does
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);

    // Both the flag and the hook are cleared, or the rerun would stop again.
    ctx.gDetenerCorrida = false;
    ui.onPump = nullptr;
    EXPECT_EQ(directa().creados, 5);
    // Five distinct ids among five marks show that no order was marked twice.
    EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"), "5 | 5");
}

TEST_F(WooCommercePull, KilledAtTheFourthOrderLeavesNothing) {
    // In the child process the run reaches the parent's database on a fresh transaction and the
    // fake shop through a host-to-port mapping with the test CA, and takes the parent's seeded ids
    // from the child values.
    if (testkit::isChild()) {
        ctx.trTrans.reset();
        ctx.connection = testkit::attachParentDatabase(database.params());
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.http = net::HttpClient(net::HttpClientSettings{
            .caFile = testkit::childValue("CA"), .timeoutMs = 3000,
            .connectTo = {"tienda.example.com:443:127.0.0.1:" + testkit::childValue("PUERTO")}});
        WooCommerceSettings& w = cfg();
        w.CajaID = std::stoi(testkit::childValue("CAJA"));
        w.CajeroID = std::stoi(testkit::childValue("CAJERO"));
        w.ClienteID = std::stoi(testkit::childValue("CLIENTE"));
        w.TipoClienteID = std::stoi(testkit::childValue("TIPO"));
        w.IdAlmacen = std::stoi(testkit::childValue("ALMACEN"));
        // Echoing the events lets the parent see the progress line at which it kills the child.
        testkit::echo(ctx.mEventos);
        directa();
        return;
    }
    pedidos({"101", "102", "103", "104", "105", "106"});
    // The child is killed once it prints order 104's progress line, so the first three orders were
    // written but never committed.
    const auto hijo = testkit::runChild("Procesando venta 104", {{"DB", database.path().string()},
                                                                 {"CA", testkit::testCaFile()},
                                                                 {"PUERTO", std::to_string(tienda.store().port())},
                                                                 {"CAJA", std::to_string(caja)},
                                                                 {"CAJERO", std::to_string(cajero)},
                                                                 {"CLIENTE", std::to_string(cliente)},
                                                                 {"TIPO", std::to_string(tipoCliente)},
                                                                 {"ALMACEN", std::to_string(almacen)}});
    ASSERT_TRUE(hijo.killed) << ::testing::PrintToString(hijo.lines);
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);

    // After the kill nothing remains, so the rerun writes all six orders with folios A00000001 to
    // A00000006.
    EXPECT_EQ(directa().creados, 6);
    EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"), "6 | 6");
    EXPECT_EQ(uno("SELECT COUNT(*), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"), "6 | A00000001 | A00000006");
}

// An order key, a buyer name, an item title and the shop's error page holding a line break or a tab,
// by both ways: each stands in its line with the break as spaces and none starts a line of its own;
// the message of an article Ordaxis lacks keeps its lines.
TEST_F(WooCommercePull, StoreTextsStartNoLineOfTheirOwn) {
    using namespace connectors::test;
    for (const bool porRelevoCaso : {false, true}) {
        for (const Salto& s : kSaltos) {
            SCOPED_TRACE(std::string(porRelevoCaso ? "relevo " : "directa ") + s.nombre);
            tienda.clearOrders();
            relevo.clearOrders();
            ctx.mEventos.clear();
            ctx.gLogEvento.clear();
            // Keys of their own by each way: the direct orders are marked when the relay asks.
            const std::string clave = porRelevoCaso ? "201" : "101";
            Json escrito = WooCommerceOrders::order("101", porRelevoCaso);
            escrito["id"] = conSalto(clave, s);
            // The billing object is "billing_address" for the direct shape and "billing" for the
            // relay's.
            escrito[porRelevoCaso ? "billing" : "billing_address"]["first_name"] = conSalto("Eva", s);
            Json faltante = WooCommerceOrders::order("102", porRelevoCaso);
            faltante["line_items"][0]["sku"] = "NOEXISTE";
            faltante["line_items"][0]["name"] = conSalto("Taza", s);
            (porRelevoCaso ? static_cast<WooCommerceOrders&>(relevo) : tienda).addOrder(escrito);
            (porRelevoCaso ? static_cast<WooCommerceOrders&>(relevo) : tienda).addOrder(faltante);
            porRelevoCaso ? porRelevo() : directa();
            compruebaArticuloFaltante(ctx.mEventos.lines(), "  artículo no encontrado en Ordaxis: ", aplanado("Taza", s),
                                      "NOEXISTE");
            // The broken error page answers the relay's count or the direct order list, so both
            // ways fail on text coming from the store.
            const Reply error{.status = 500, .body = conSalto("Fallo", s)};
            if (porRelevoCaso)
                relevo.script(FakeRelevoWooCommerce::Route::Count, {error});
            else
                tienda.script(FakeWooCommerce::Route::Orders, {error});
            porRelevoCaso ? porRelevo() : directa();
            // Both the event text and the event log are checked for lines that start inside a
            // store text.
            compruebaSinLineasAjenas({ctx.mEventos.text(), ctx.gLogEvento},
                                     {aplanado(clave, s), aplanado("Eva", s), aplanado("Taza", s), aplanado("Fallo", s)}, s);
        }
    }
}

TEST_F(WooCommercePull, KeysAndSecretsReachNoLog) {
    for (WooCommerceSettings& w : ctx.stores.wooCommerce) {
        w.Key = "ck_muysecreta";
        w.Secret = "cs_muysecreto";
    }
    pedidos({"101"});
    cfg().CPColonia = "colonia";
    // The stored key and secret differ from the fake shop's, so this first run is refused with a
    // 401.
    directa();                                                        // refused: 401
    tienda.setCredentials("ck_muysecreta", "cs_muysecreto");
    relevo.setCredentials("https://tienda.example.com/", "ck_muysecreta", "cs_muysecreto");
    directa();
    porRelevo(2);
    relevo.script(FakeRelevoWooCommerce::Route::Count, {Reply{.status = 200, .body = "1", .delay = testkit::kLateReply}});
    porRelevo(2);                                                     // time-out
    relevo.script(FakeRelevoWooCommerce::Route::Count, {Reply::dropped()});
    porRelevo(1);
    ASSERT_EQ(cuantas("DOCTOS_PV"), 2) << eventos();
    // Every secret is checked in four places: the event lines, the event log, and the two log
    // tables, whose LOG column is searched with CONTAINING.
    for (const std::string secreto : {"ck_muysecreta", "cs_muysecreto"}) {
        EXPECT_FALSE(contiene(secreto));
        EXPECT_EQ(ctx.gLogEvento.find(secreto), std::string::npos);
        for (const char* tabla : {"ZELTAR_LOG", "ZELTAR_LOG_EVENTOS"})
            EXPECT_EQ(uno(std::string("SELECT COUNT(*) FROM ") + tabla + " WHERE \"LOG\" CONTAINING '" + secreto + "'"), "0");
    }
    // No address of any kind may appear, which also covers the relay's base address that includes
    // the shop URL.
    EXPECT_FALSE(contiene("https://"));
}

TEST_F(WooCommercePull, NoticesOnlyForWrittenDocumentsAndWithoutSecrets) {
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    // Notices are switched on, and type 'P' is one of the two types EscribeOrden writes.
    cfg().TipoDocto = "P";  // the notice goes to the consignee's e-mail
    directa();
    // A run that writes no document sends no mail.
    EXPECT_TRUE(registrada("Se crearon 0 documento(s)"));
    EXPECT_TRUE(sink.messages().empty());

    pedidos({"101"});
    EXPECT_EQ(directa().creados, 1);
    ASSERT_EQ(sink.messages().size(), 1u) << eventos();
    EXPECT_EQ(sink.messages()[0].body.find("ck_clave"), std::string::npos);
    EXPECT_EQ(sink.messages()[0].body.find("cs_secreto"), std::string::npos);
    // The single notice is sent and no row is left waiting in ZELTAR_DOCTOS_X_NOTIFICAR.
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_X_NOTIFICAR"), 0);
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
