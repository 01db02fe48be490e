/*
 * Drives the order pull through corre() against the fake shop. It checks paging by since_id, the
 * query parameters and headers, and which orders are passed over. It also checks that each failure
 * logs its prefixed line, mails when mail is set up, and leaves no document or processed mark
 * behind. Reruns after a failed, stopped or killed run must write each order exactly once. A
 * parameterised suite checks that names and texts holding a line break or a tab stay on their own
 * line in logs and mails.
 */
#include <ctime>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/shopify/shopify_test_support.h"
#include "tests/support/child_run.h"
#include "tests/support/smtp_sink.h"

namespace sorvex::engine::shopify::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The workstation clock at a local date and time.
ui::TimePoint local(int y, int mo, int d, int h, int mi, int s) {
    // tm_year counts from 1900 and tm_mon from 0. tm_isdst = -1 lets mktime decide whether
    // daylight time applies at that local time.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

class ShopifyPullTest : public ShopifyTest {
protected:
    // Orders #1001.. with ids from `primerId`, each with one line of SKU-1.
    void pedidos(int n, int64_t primerId = 1001) {
        // Ids run from `primerId`, but the names always start at #1001. For example, pedidos(2)
        // gives ids 1001 and 1002 named #1001 and #1002.
        for (int i = 0; i < n; ++i) shop.addOrder(FakeShopify::order(primerId + i, "#" + std::to_string(1001 + i)));
    }
    std::vector<std::string> marcas() {
        return filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY VENTA_PROCESADA_ID");
    }
};

TEST_F(ShopifyPullTest, PagesFollowTheCountAndTheHighest64BitIdMet) {
    // 250 orders without a name: passed over without a line, but their ids move since_id.
    const int64_t base = 5000000000000;
    for (int i = 1; i <= 250; ++i) {
        Json o = FakeShopify::order(base + i, "");
        if (i == 123) o["name"] = nullptr;  // a null name reads as empty too
        shop.addOrder(o);
    }
    const auto r = corre();
    EXPECT_TRUE(r.ok) << eventos();
    // With 100 orders per page, each page's since_id is the highest id met so far. After the 250th
    // order, one more page is read, which comes back empty.
    EXPECT_THAT(shop.pageSinceIds(), ElementsAre("0", "5000000000100", "5000000000200", "5000000000250"));
    EXPECT_FALSE(ctx.mEventos.contains("Procesando venta"));
    EXPECT_EQ(ctx.mEventos.lines().back(), "Se crearon 0 documento(s)");
}

TEST_F(ShopifyPullTest, NoOrdersGiveTwoPagesAndNoNotice) {
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    const auto r = corre();
    EXPECT_TRUE(r.ok);
    // With no orders, the count is 0 and two order pages are still requested, and no notification
    // is sent for zero documents.
    EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Orders).size(), 2u);
    EXPECT_EQ(ctx.mEventos.lines().back(), "Se crearon 0 documento(s)");
    EXPECT_FALSE(ctx.mEventos.contains("notificaciones"));
}

TEST_F(ShopifyPullTest, TheRunTypeChoosesThePickersAndOnlyTheirDates) {
    struct Caso {
        int lTipo;
        const char* periodo;
    };
    // Two run types, each with its own date window. The count query and the first page must carry
    // exactly that window.
    for (const Caso c : {Caso{2, "created_at_min=2024-03-01T00:00:00-04:00&created_at_max=2024-03-05T23:59:59-04:00"},
                         Caso{1, "created_at_min=2024-02-01T00:00:00-04:00&created_at_max=2024-02-29T23:59:59-04:00"}}) {
        SCOPED_TRACE(c.lTipo);
        shop.store().clearRequests();
        corre(c.lTipo);
        const auto conteo = shop.requestsOf(FakeShopify::Route::Count);
        ASSERT_EQ(conteo.size(), 1u);
        EXPECT_EQ(conteo[0].query(), std::string(c.periodo) + "&status=any");
        const auto paginas = shop.requestsOf(FakeShopify::Route::Orders);
        ASSERT_FALSE(paginas.empty());
        // The first page adds limit=100, status=any and since_id=0 after the window.
        EXPECT_EQ(paginas[0].query(), std::string(c.periodo) + "&limit=100&status=any&since_id=0");
        for (const auto& r : shop.store().requests()) {
            // Every request of the run carries the access token and asks for an unencoded body.
            EXPECT_EQ(r.header("X-Shopify-Access-Token"), "shpat_token");
            EXPECT_EQ(r.header("Accept-Encoding"), "identity");
        }
    }
}

TEST_F(ShopifyPullTest, AnOrderMarkedForThisStoreRowIsPassedOverSilently) {
    pedidos(2);
    ui.setNow(local(2024, 3, 14, 9, 5, 7));
    // #1001 is marked for this account; #1002 only for another account.
    ejecuta("INSERT INTO ZELTAR_VENTAS_PROCESADAS (VENTA_PROCESADA_ID, TIENDA_LINEA_ID, ID_TIENDA, FOLIO_ORDAXIS, "
            "TIPO_DOCTO) VALUES (-1, :T, '#1001', 'X1', 'O')",
            {{"T", tienda()}});
    ejecuta("INSERT INTO ZELTAR_VENTAS_PROCESADAS (VENTA_PROCESADA_ID, TIENDA_LINEA_ID, ID_TIENDA, FOLIO_ORDAXIS, "
            "TIPO_DOCTO) VALUES (-1, :T, '#1002', 'X2', 'O')",
            {{"T", tiendas[1]}});
    const auto r = corre();
    EXPECT_EQ(r.creados, 1);
    EXPECT_FALSE(ctx.mEventos.contains("Procesando venta #1001"));
    // The line is prefixed with the clock fixed by ui.setNow, formatted as day/month/two-digit
    // year and hours:minutes:seconds.
    EXPECT_TRUE(registrada("14/03/24 09:05:07: Procesando venta #1002")) << eventos();
    EXPECT_TRUE(registrada("Documento creado: A00000001"));
}

TEST_F(ShopifyPullTest, APageThatIsNotJsonEndsTheRunMailsItAndLeavesNothing) {
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    // 150 orders fill two pages (100 and 50). The third page read, which follows the highest id,
    // is the broken one.
    pedidos(150);  // two pages of orders; the third page is broken
    shop.script(FakeShopify::Route::Count, {Reply::json(200, R"({"count":150})")});
    shop.script(FakeShopify::Route::Orders, {std::nullopt, std::nullopt, Reply::json(200, "<html>Bad gateway</html>")});
    const auto r = corre();

    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(registrada("Error al sincronizar Pedidos: COD: 3005 - I10 - " + r.error)) << eventos();
    EXPECT_THAT(r.error, HasSubstr("no es un JSON válido"));
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].header("Subject"), "Error de sincronización");
    EXPECT_THAT(sink.messages()[0].body, HasSubstr("no es un JSON válido"));
    // The documents from the first two pages were written and then rolled back, so every table is
    // empty.
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_DET_TEMP"), 0);
}

TEST_F(ShopifyPullTest, RunFailuresTable) {
    struct Caso {
        const char* nombre;
        std::function<void()> prepara;
        // A line matches when it starts with this text, checked with rfind(linea, 0) == 0.
        std::string linea;       // the run's failure line (prefix)
        size_t paginas;          // page requests made
        size_t conteos;          // count requests made
        // `documentos` is the number of documents written before the failure and then rolled back,
        // which compruebaNotaDeIntentos checks against the note.
        int documentos = 0;      // written before the failure, then rolled back
    };
    const Caso casos[] = {
        {"la página tarda demasiado",
         [&] {
             Reply lenta = Reply::json(200, R"({"orders":[]})");
             // The page arrives after testkit::kLateReply, and the expected line is the timeout
             // message.
             lenta.delay = testkit::kLateReply;
             shop.script(FakeShopify::Route::Orders, {lenta});
         },
         "Se agoto el tiempo de espera con Shopify, utilice un periodo de búsqueda de documentos mas corto.", 1, 1},
        {"el conteo responde 500", [&] { shop.script(FakeShopify::Route::Count, {Reply::json(500, "")}); },
         "Error al sincronizar Pedidos: COD: 3002-1 - I10 - ", 0, 1},
        {"el conteo no es JSON", [&] { shop.script(FakeShopify::Route::Count, {Reply::json(200, "<html/>")}); },
         "Error al sincronizar Pedidos: COD: 3002-1 - I10 - ", 0, 1},
        {"el conteo es un objeto sin count", [&] { shop.script(FakeShopify::Route::Count, {Reply::json(200, "{}")}); },
         "Error al sincronizar Pedidos: COD: 3002-1 - I10 - ", 0, 1},
        {"página 500", [&] { shop.script(FakeShopify::Route::Orders, {Reply::json(500, "")}); },
         "Error al sincronizar Pedidos: COD: 3005 - I10 - ", 1, 1},
        {"conexión cortada", [&] { shop.script(FakeShopify::Route::Orders, {Reply::dropped()}); },
         "Error al sincronizar Pedidos: COD: 3005 - I10 - ", 1, 1},
        {"objeto sin orders", [&] { shop.script(FakeShopify::Route::Orders, {Reply::json(200, R"({"pedidos":[]})")}); },
         "Error al sincronizar Pedidos: COD: 3005 - I10 - Falta el miembro \"orders\"", 1, 1},
        {"página 2 tras documentos escritos",
         [&] {
             // 101 orders: the first page writes 100 documents, then the second page fails with a
             // 500 and those 100 are rolled back.
             pedidos(101);
             shop.script(FakeShopify::Route::Orders, {std::nullopt, Reply::json(500, "")});
         },
         "Error al sincronizar Pedidos: COD: 3005 - I10 - ", 2, 1, 100},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Requests, scripts and events are cleared so that each case starts from the default fake
        // shop.
        shop.store().clearRequests();
        shop.clearScripts();
        ctx.mEventos.clear();
        c.prepara();
        const auto r = corre();
        EXPECT_FALSE(r.ok);
        bool hay = false;
        for (const auto& l : ctx.mEventos.lines()) hay = hay || l.rfind(c.linea, 0) == 0;
        EXPECT_TRUE(hay) << eventos();
        // No mail account is set up here, so each failure logs the missing-notification line
        // instead of mailing.
        EXPECT_TRUE(registrada("No se ha configurado una cuenta para el envío de notificaciones."));
        EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Orders).size(), c.paginas);
        EXPECT_EQ(shop.requestsOf(FakeShopify::Route::Count).size(), c.conteos);
        connectors::test::compruebaNotaDeIntentos(ctx.mEventos.lines(), {c.documentos}, c.linea);
        EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
    }
}

TEST_F(ShopifyPullTest, AFailedSettingsCheckRequestsNothing) {
    const std::string sinConfig = "No fue posible sincronizar documentos, revise su configuración.  ";
    // A missing setting.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = NULL WHERE TIENDA = 'S'");
    EXPECT_FALSE(corre().ok);
    EXPECT_TRUE(registrada("El precio de lista utilizar no se ha configurado."));
    EXPECT_TRUE(registrada(sinConfig));
    EXPECT_EQ(shop.store().requestCount(), 0u);

    // A check that fails with an exception ends the run the same way.
    ctx.mEventos.clear();
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = 1, OPCION_ALMACEN = 'L' WHERE TIENDA = 'S'");
    // Dropping the table makes the check throw. The exception is logged as a permission check
    // error and the run ends with no request.
    ejecuta("DROP TABLE ZELTAR_TIENDAS_ALMACENES");
    EXPECT_FALSE(corre().ok);
    EXPECT_THAT(eventos(), HasSubstr("Error al verificar permisos: "));
    EXPECT_TRUE(registrada(sinConfig));
    EXPECT_EQ(shop.store().requestCount(), 0u);
}

TEST_F(ShopifyPullTest, ALostDatabaseConnectionIsMailedWithItsOwnBody) {
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    // The commit of this connection fails with the server's lost-connection text.
    {
        db::Transaction ddl(*ctx.connection);
        ddl.start();
        ddl.executeImmediate("CREATE EXCEPTION E_PRUEBA_CONEXION 'Connection lost to database'");
        ddl.commit();
        ddl.start();
        ddl.executeImmediate(
            "CREATE TRIGGER PRUEBA_COMMIT ON TRANSACTION COMMIT AS BEGIN "
            "IF (RDB$GET_CONTEXT('USER_SESSION', 'FALLA_COMMIT') = '1') THEN EXCEPTION E_PRUEBA_CONEXION; END");
        ddl.commit();
        ddl.start();
        // The variable is set in ctx's connection session, which is where the run commits.
        // USER_SESSION context survives the rollback below, so only the run's commits fail.
        db::Query q(ddl, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'FALLA_COMMIT', '1') FROM RDB$DATABASE");
        q.execute();
        q.next();  // the function runs when the row is fetched
        q.close();
        ddl.rollback();
    }
    pedidos(1);
    const auto r = corre();
    EXPECT_FALSE(r.ok) << eventos();
    EXPECT_THAT(r.error, HasSubstr("Connection lost to database"));
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_THAT(sink.messages()[0].body,
                HasSubstr("Se perdió conexión con el servidor de base de datos, reinicie el sincronizador."));
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
}

// The program closing: the stop passes through to the driver at the first pump, after the first
// order, and nothing of the run is committed.
TEST_F(ShopifyPullTest, AStopRequestPassesThroughAndCommitsNothing) {
    pedidos(3);
    // Every pump sets the stop flag. The run throws CorridaCancelada after processing #1001 and
    // before starting #1002.
    ui.onPump = [&] { ctx.gDetenerCorrida = true; };
    EXPECT_THROW(corre(), CorridaCancelada);
    EXPECT_TRUE(ctx.mEventos.contains("Procesando venta #1001"));
    EXPECT_FALSE(ctx.mEventos.contains("Procesando venta #1002"));
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
}

// Page 2 of 3 fails: nothing of the run is durable; the rerun writes every order once, the third
// run nothing.
TEST_F(ShopifyPullTest, EveryOrderIsWrittenExactlyOnceAcrossAFailedRun) {
    // 250 orders fill three pages, and the second page fails with a 500.
    pedidos(250);
    shop.script(FakeShopify::Route::Orders, {std::nullopt, Reply::json(500, "")});
    EXPECT_FALSE(corre().ok);
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);

    // The rerun writes all 250 orders, and a third run finds each already marked and writes none.
    EXPECT_EQ(corre().creados, 250);
    EXPECT_EQ(corre().creados, 0);
    // 250 marks with 250 distinct shop ids, and folios from A00000001 to A00000250 with no gaps.
    EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"), "250 | 250");
    EXPECT_EQ(uno("SELECT COUNT(*), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"), "250 | A00000001 | A00000250");
}

TEST_F(ShopifyPullTest, APullKilledHalfWayLeavesNothingAndTheRerunWritesEachOrderOnce) {
    // In the child process, the test reattaches the parent's database with a fresh transaction. It
    // points the HTTP client at the fake shop's port through connectTo and copies the parent's ids
    // into all three accounts. It echoes events so the parent can read the lines, then pulls once.
    if (testkit::isChild()) {
        ctx.trTrans.reset();
        ctx.connection = testkit::attachParentDatabase(database.params());
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        const int puerto = std::stoi(testkit::childValue("PUERTO"));
        ctx.http = net::HttpClient(net::HttpClientSettings{
            .caFile = testkit::childValue("CA"), .timeoutMs = 3000,
            .connectTo = {"tienda.myshopify.com:443:127.0.0.1:" + std::to_string(puerto)}});
        for (int i = 0; i < 3; ++i) {
            ctx.stores.shopify[i].CajaID = std::stoi(testkit::childValue("CAJA"));
            ctx.stores.shopify[i].CajeroID = std::stoi(testkit::childValue("CAJERO"));
            ctx.stores.shopify[i].TipoClienteID = std::stoi(testkit::childValue("TIPO"));
            ctx.stores.shopify[i].FormaCobro = std::stoi(testkit::childValue("FORMA"));
            ctx.stores.shopify[i].IdAlmacen = std::stoi(testkit::childValue("ALMACEN"));
        }
        testkit::echo(ctx.mEventos);
        corre();
        return;
    }
    pedidos(150);
    // The child is started with the database path, the CA file, the port and the seeded ids.
    // runChild watches for the line processing #1101, which comes after the 100 documents of the
    // first page.
    const auto hijo = testkit::runChild("Procesando venta #1101",
                                        {{"DB", database.path().string()},
                                         {"CA", testkit::testCaFile()},
                                         {"PUERTO", std::to_string(shop.store().port())},
                                         {"CAJA", std::to_string(caja)},
                                         {"CAJERO", std::to_string(cajero)},
                                         {"TIPO", std::to_string(tipoCliente)},
                                         {"FORMA", std::to_string(forma)},
                                         {"ALMACEN", std::to_string(almacen)}});
    // The child must end killed, and it must have logged document A00000100 before that.
    ASSERT_TRUE(hijo.killed) << ::testing::PrintToString(hijo.lines);
    EXPECT_TRUE(std::any_of(hijo.lines.begin(), hijo.lines.end(),
                            [](const std::string& l) { return l == "Documento creado: A00000100"; }));
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);

    // Nothing from the killed run is durable, so the rerun writes all 150 orders with folios from
    // 1 to 150, and a further run writes none.
    EXPECT_EQ(corre().creados, 150);
    EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"), "150 | 150");
    EXPECT_EQ(uno("SELECT COUNT(*), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"), "150 | A00000001 | A00000150");
    EXPECT_EQ(corre().creados, 0);
}

using connectors::test::Salto;

// Runs once per break kind in connectors::test::kSaltos.
class ShopifyStoreTexts : public ShopifyPullTest, public ::testing::WithParamInterface<Salto> {};

// An order name (the key), a buyer name, an item title, the shop's error page and a count that is no
// number holding a line break or a tab: each stands in its line with the break as spaces and none
// starts a line of its own, in the logs nor in the failure mails; the message of an article Ordaxis
// lacks keeps its lines.
TEST_P(ShopifyStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    // The written order carries the break in its name and in the buyer's first name.
    nlohmann::json escrito = FakeShopify::order(1001, conSalto("#1001", s));
    escrito["billing_address"]["first_name"] = conSalto("Eva", s);
    shop.addOrder(escrito);
    // The second order's item has an SKU absent from the database and a title holding the break.
    // Its missing-article message must keep its own lines.
    nlohmann::json faltante = FakeShopify::order(1002, "#1002");
    faltante["line_items"][0]["sku"] = "NOEXISTE";
    faltante["line_items"][0]["title"] = conSalto("Taza", s);
    shop.addOrder(faltante);
    corre();
    compruebaArticuloFaltante(ctx.mEventos.lines(), "  artículo no encontrado en Ordaxis: ", aplanado("Taza", s),
                              "NOEXISTE");
    // The next two runs fail: first a 500 whose body holds the break, then a 200 whose count is
    // text holding the break. Each failure sends one mail.
    shop.script(FakeShopify::Route::Count, {Reply{.status = 500, .body = conSalto("Fallo", s)},
                                            Reply::json(200, nlohmann::json{{"count", conSalto("7", s)}}.dump())});
    corre();
    corre();
    // The event text, the event log and both mail bodies are all checked so that none of the five
    // texts starts a line of its own.
    std::vector<std::string> textos = {ctx.mEventos.text(), ctx.gLogEvento};
    ASSERT_EQ(sink.messages().size(), 2u);
    for (const auto& correo : sink.messages()) textos.push_back(correo.body);
    compruebaSinLineasAjenas(textos,
                             {aplanado("#1001", s), aplanado("Eva", s), aplanado("Taza", s), aplanado("Fallo", s),
                              aplanado("7", s)},
                             s);
    // The second mail quotes the count text flattened, with the break turned into spaces.
    EXPECT_THAT(sink.messages()[1].body, HasSubstr(aplanado("7", s)));
}

// nombreSalto names each instance after its break kind.
INSTANTIATE_TEST_SUITE_P(Saltos, ShopifyStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::shopify::test
