// The order pull through the relay: count, pages, particular fields, discounts, exactly once.
#include "engine/connectors/woocommerce/woocommerce_test_support.h"

namespace sorvex::engine::woocommerce::test {
namespace {

using ::testing::ElementsAre;
using Ruta = FakeRelevoWooCommerce::Route;

// Fixture for pulls through the relay: the base constructor has already configured every account,
// and this body then sets EsOauth to "S" on each of them.
class WooCommerceRelay : public WooCommerceTest {
protected:
    WooCommerceRelay() {
        for (WooCommerceSettings& w : ctx.stores.wooCommerce) w.EsOauth = "S";
    }
    // Adds relay-shaped orders with ids from desde to hasta inclusive, so (1, 25) gives 25 orders,
    // enough for three pages.
    void relevoPedidos(int desde, int hasta) {
        for (int i = desde; i <= hasta; ++i) relevo.addOrder(WooCommerceOrders::order(std::to_string(i), true));
    }
};

TEST_F(WooCommerceRelay, CountsThatReadAsNoOrders) {
    // Each script is one count reply, then optionally a reply for the second count path: "0", two
    // empty bodies, "abc", and an empty body followed by " 3x" must all read as zero orders.
    const std::vector<std::vector<std::optional<Reply>>> guiones = {
        {Reply{.status = 200, .body = "0"}},
        {Reply{.status = 200, .body = ""}, Reply{.status = 200, .body = ""}},
        {Reply{.status = 200, .body = "abc"}},
        {Reply{.status = 200, .body = ""}, Reply{.status = 200, .body = " 3x"}},
    };
    for (const auto& guion : guiones) {
        ctx.mEventos.clear();
        // Scripting Count1 with an empty list when the case has one reply leaves that path
        // unscripted for the case.
        relevo.script(Ruta::Count, {guion[0]});
        relevo.script(Ruta::Count1, guion.size() > 1 ? std::vector<std::optional<Reply>>{guion[1]}
                                                      : std::vector<std::optional<Reply>>{});
        const auto r = porRelevo();
        // Zero orders is a successful pull, not a failure.
        EXPECT_TRUE(r.ok);
        const auto& l = ctx.mEventos.lines();
        // The search for "Se crearon 0" starts from the no-documents line, so the test also checks
        // that the two lines come in that order.
        const auto i = std::find(l.begin(), l.end(), "No se encontraron documentos en el periodo indicado. ");
        ASSERT_NE(i, l.end()) << eventos();
        EXPECT_NE(std::find(i, l.end(), "Se crearon 0 documento(s)"), l.end());
    }
    EXPECT_TRUE(relevo.pagesAsked().empty());
    // Only the two scripts whose first count was empty carry a second reply, and exactly those two
    // reach Count1.
    EXPECT_EQ(relevo.requestsOf(Ruta::Count1).size(), 2u);  // only after an empty first count
    const auto q = relevo.requestsOf(Ruta::Count).at(0);
    // The expected bounds cover whole days (midnight to 23:59:59), although the fixture's period
    // starts and ends at 09:00.
    EXPECT_EQ(q.queryParam("INI"), "2024-03-01T00:00:00");
    EXPECT_EQ(q.queryParam("FIN"), "2024-03-05T23:59:59");
    EXPECT_EQ(q.header("Content-Type"), "application/json");
}

TEST_F(WooCommerceRelay, PagesOfTen) {
    // The pages expected are count / 10 + 1 in integer division: 10 gives 2, 9 gives 1, and 25
    // gives 3. Surrounding spaces and CR LF around the number must not stop it being read.
    const std::pair<std::optional<Reply>, std::vector<int>> casos[] = {
        {Reply{.status = 200, .body = "10\r\n"}, {1, 2}},
        {Reply{.status = 200, .body = "9"}, {1}},
        {Reply{.status = 200, .body = "\r\n 25 \r\n"}, {1, 2, 3}},
    };
    for (const auto& [conteo, paginas] : casos) {
        // Clearing the log keeps each case's page list to its own requests.
        relevo.store().clearRequests();
        relevo.script(Ruta::Count, {conteo});
        porRelevo();
        std::vector<int> pedidas;
        for (const auto& r : relevo.store().requestsTo("GET", "/woocommerce/v1/ordenes.php"))
            pedidas.push_back(std::stoi(r.queryParam("P").value_or("0")));
        EXPECT_EQ(pedidas, paginas);
    }
    // An empty page: "Asignando" and nothing else.
    EXPECT_TRUE(registrada("Asignando...  "));
    EXPECT_FALSE(contiene("Procesando venta"));
}

TEST_F(WooCommerceRelay, SecondCountPathAndBothDown) {
    relevoPedidos(1, 3);
    relevo.script(Ruta::Count, {Reply::json(500, "")});
    // With only the first count path failing, the second path still leads to the three orders,
    // which are fetched on one page.
    EXPECT_EQ(porRelevo().creados, 3);
    EXPECT_THAT(relevo.pagesAsked(), ElementsAre(1));

    // Both count paths answering 500 is an outage, not a quiet day.
    relevo.script(Ruta::Count, {Reply::json(500, "")});
    relevo.script(Ruta::Count1, {Reply::json(500, "")});
    ctx.mEventos.clear();
    porRelevo(3);
    EXPECT_TRUE(registrada("Documentos: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde.")) << eventos();
    EXPECT_FALSE(registrada("No se encontraron documentos en el periodo indicado. "));
}

TEST_F(WooCommerceRelay, UnavailablePageIsPassedOverAndTheRerunWritesIt) {
    relevoPedidos(1, 25);
    // The first page gets the fake's ordinary reply and the second gets a 503. The pull passes
    // over page 2 and still writes pages 1 and 3 (10 + 5 = 15), marking only those 15 orders.
    relevo.script(Ruta::Page, {std::nullopt, Reply::json(503, "")});
    EXPECT_EQ(porRelevo().creados, 15);
    EXPECT_TRUE(registrada("Servidor no disponible, inténtelo nuevamente más tarde.")) << eventos();
    EXPECT_THAT(relevo.pagesAsked(), ElementsAre(1, 2, 3));
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 15);

    // The rerun writes only the 10 unmarked orders of the missed page. Folios then run
    // contiguously from 1 to 25 with no duplicate marks.
    EXPECT_EQ(porRelevo().creados, 10);
    EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"), "25 | 25");
    EXPECT_EQ(uno("SELECT COUNT(*), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"), "25 | A00000001 | A00000025");
}

TEST_F(WooCommerceRelay, PageThatIsNotAListUndoesTheWholeRun) {
    relevoPedidos(1, 25);
    // Page 2 answers with an object instead of a list, and this rolls back the whole run,
    // including page 1's ten orders.
    relevo.script(Ruta::Page, {std::nullopt, Reply::json(200, R"({"orders": []})")});
    porRelevo(3);
    // The same message for every account.
    EXPECT_TRUE(registrada("Documentos: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde.")) << eventos();
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);

    // Because nothing was kept, the rerun writes all 25 orders, once each.
    EXPECT_EQ(porRelevo(3).creados, 25);
    EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"), "25 | 25");
}

TEST_F(WooCommerceRelay, TimeOutMessageIsAccountOnes) {
    // The late count reply has to exceed the fixture's request timeout for the timeout message to
    // be logged.
    relevo.script(Ruta::Count, {Reply{.status = 200, .body = "1", .delay = testkit::kLateReply}});
    porRelevo(4);
    EXPECT_TRUE(registrada("Se agoto el tiempo de espera con WooCommerce, utilice un periodo de búsqueda de documentos "
                           "mas corto."))
        << eventos();
}

TEST_F(WooCommerceRelay, NameWithoutFirstNameStillWrites) {
    Json o = WooCommerceOrders::order("1", true);
    o["billing"].erase("first_name");
    relevo.addOrder(o);
    EXPECT_EQ(porRelevo().creados, 1) << eventos();
    EXPECT_TRUE(registrada(""));
    // A missing first_name yields an empty consignee name rather than a rejected order.
    EXPECT_EQ(uno("SELECT COUNT(*) FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ''"), "1");
}

TEST_F(WooCommerceRelay, RowDiscountIsTotalOverCommission) {
    Json o = WooCommerceOrders::order("1", true);
    o["line_items"][0]["subtotal"] = "100.00";
    o["line_items"][0]["total"] = "112.50";
    relevo.addOrder(o);
    Json p = WooCommerceOrders::order("2", true);
    p["line_items"][0]["subtotal"] = "120.00";
    relevo.addOrder(p);
    EXPECT_EQ(porRelevo().creados, 2) << eventos();
    // Order 1: the line total with tax is 112.50 over a commission base of 100.00, so the row's discount
    // amount is 12.50. Without the article's 16 % tax: a gross of 112.50 / 1.16 = 96.9828 and a discount
    // of 12.50 / 1.16 = 10.7759, so 11.1111 % (12.50 / 112.50) and a net total of 96.9828 - 10.7759 =
    // 86.2069, kept in cents: 86.21 (the base 100.00 without tax). Order 2: a total below its base gives
    // no discount, and the row keeps its full total, 100.00 / 1.16 = 86.21.
    EXPECT_EQ(filas("SELECT P.PERSONA, CAST(D.PCTJE_DSCTO AS NUMERIC(18, 4)), D.PRECIO_TOTAL_NETO "
                    "FROM DOCTOS_PV_DET D JOIN DOCTOS_PV P ON P.DOCTO_PV_ID = D.DOCTO_PV_ID ORDER BY P.PERSONA"),
              (std::vector<std::string>{"1 | 11.1111 | 86.21", "2 | 0.0000 | 86.21"}));
}

TEST_F(WooCommerceRelay, ParticularFieldsAskedOnlyForAcceptedOrders) {
    cfg().CPRFC = "rfc";
    // CPRFC names the particular field ("rfc") whose value goes into the customer's RFC.
    relevo.setParticulares("1", {{"rfc", "PEPJ800101ABC"}});
    relevoPedidos(1, 1);
    EXPECT_EQ(porRelevo().creados, 1);
    Json sinArticulo = WooCommerceOrders::order("2", true);
    sinArticulo["line_items"][0]["sku"] = "NADA";
    relevo.addOrder(sinArticulo);
    Json sinId = WooCommerceOrders::order("3", true);
    sinId["id"] = "";
    relevo.addOrder(sinId);
    relevo.store().clearRequests();
    // The second run creates nothing: order 1 is already marked, order 2's SKU matches no article,
    // and order 3 has an empty id.
    EXPECT_EQ(porRelevo().creados, 0);
    EXPECT_TRUE(relevo.store().requestsTo("GET", "/woocommerce/v1/campospart.php").empty());
    const auto r = relevo.requestsOf(Ruta::Fields);
    // Neither rejected order gets a fields request; the single request recorded is for order 1.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].queryParam("ID"), "1");
    EXPECT_EQ(uno("SELECT RFC_CURP FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = 'JUAN PÉREZ'"), "PEPJ800101ABC");
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
