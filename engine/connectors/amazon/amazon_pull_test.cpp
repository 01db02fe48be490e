/*
 * Tests for the Amazon order pull, run against a scripted relay (relevo) and a test database
 * through the fixture's corre(), which reports whether the run succeeded, how many documents it
 * created and how many attempts it made. Each test first shapes what the relay answers: it queues
 * orders with their lines, sets a page size, or replaces answers per route with script() and
 * hook(). It then checks the event lines in ctx.mEventos, the stored store log, the documents and
 * the processed marks. The tests cover paging, line mapping and pricing, each document type,
 * run-level failures and restarts, exactly-once writing across failed, restarted and killed runs,
 * and how odd store texts appear in the logs.
 */
#include <algorithm>

#include "engine/connectors/amazon/amazon_test_support.h"
#include "engine/connectors/common/pull_test_support.h"
#include "platform/text/reply_quote.h"
#include "tests/support/writer_failures.h"
#include "tests/support/child_run.h"
#include "tests/support/smtp_sink.h"

namespace sorvex::engine::amazon::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Builds one relay page of orders. An empty siguiente leaves out NextToken, which makes this the
// last page; any other value is sent back by the pull as the NEXT form field of the following
// request.
Reply pagina(const Json& ordenes, const std::string& siguiente = "") {
    Json payload{{"Orders", ordenes}};
    if (!siguiente.empty()) payload["NextToken"] = siguiente;
    return Reply::json(200, Json{{"payload", payload}}.dump());
}

// Fixture helpers shared by every test below: they queue orders and read back processed marks,
// store logs and event lines.
class AmazonPullTest : public AmazonTest {
protected:
    // Orders 1 .. n, one line of SKU-1 each.
    void pedidos(int n) {
        // pedidos(0) queues nothing, so a test can add orders with chosen ids instead.
        for (int i = 1; i <= n; ++i) relevo.addOrder(FakeAmazonRelay::order(std::to_string(i)));
    }
    // The marks are ordered as text, so ids 1 to 6 come back in numeric order only because each
    // has a single digit.
    std::vector<std::string> marcas() { return filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA"); }
    int64_t bitacoras() { return cuantas("ZELTAR_LOG_EVENTOS"); }
    std::string bitacora() { return uno("SELECT LOG FROM ZELTAR_LOG_EVENTOS"); }
    // Counts event lines equal to linea as a whole, so a note that must appear once can be told
    // apart from one that repeats per order or per attempt.
    size_t veces(const std::string& linea) const {
        const auto& l = ctx.mEventos.lines();
        return static_cast<size_t>(std::count(l.begin(), l.end(), linea));
    }
    // One document and one processed mark per order, the folios contiguous.
    void unaVezCadaUna(int n) {
        // The expected text builds the last folio by appending n to "A0000000", so it holds for n
        // from 1 to 9; the callers pass 6. Equal COUNT and COUNT DISTINCT show that no folio and
        // no order id is stored twice.
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT FOLIO), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"),
                  std::to_string(n) + " | " + std::to_string(n) + " | A00000001 | A0000000" + std::to_string(n));
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"),
                  std::to_string(n) + " | " + std::to_string(n));
        // Each order creates a consignee named after its id, so n documents must point to n
        // different persons.
        EXPECT_EQ(uno("SELECT COUNT(DISTINCT PERSONA) FROM DOCTOS_PV"), std::to_string(n));
    }
    void nadaEscrito() {
        // The sum is zero only when no point-of-sale document, no sales document and no processed
        // mark is written.
        EXPECT_EQ(cuantas("DOCTOS_PV") + cuantas("DOCTOS_VE") + cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    }
    // A point-of-sale sale "V" with the Amazon payment references.
    int64_t ventas() {
        // The payment form and both references are committed in a separate transaction before the
        // pull runs. Only then are TipoDocto and FormaCobro switched, so the run writes a "V" sale
        // paid with that form.
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t forma = seed::paymentForm(tr, "Amazon", 'O');
        seed::paymentReference(tr, forma, "AmazonOrderId");
        seed::paymentReference(tr, forma, "AmazonFechaCompra");
        seed::cashRegisterFolio(tr, caja, 'V', "B", 1);
        tr.commit();
        cfg().TipoDocto = "V";
        cfg().FormaCobro = static_cast<int>(forma);
        return forma;
    }
};

// ---- paging -------------------------------------------------------------------------------------

TEST_F(AmazonPullTest, WithoutATokenNothingIsAskedAndTheStoreLogIsSaved) {
    // A token of one blank counts as no token. The run still succeeds, sends no request, and saves
    // its store log once with a count of zero.
    cfg().RefreschToken = " ";
    pedidos(1);
    EXPECT_TRUE(corre().ok);
    EXPECT_TRUE(relevo.store().requests().empty());
    EXPECT_TRUE(registrada("Se crearon 0 documento(s)")) << eventos();
    EXPECT_EQ(bitacoras(), 1);
}

TEST_F(AmazonPullTest, APeriodWithoutOrdersSaysSoOnce) {
    // With nothing queued, the relay answers the single first page with no orders. That request
    // carries the run's period and an empty NEXT.
    EXPECT_TRUE(corre().ok);
    const auto pedidosHechos = relevo.requestsOf(R::Orders);
    ASSERT_EQ(pedidosHechos.size(), 1u);
    EXPECT_EQ(pedidosHechos[0].formParam("FINI"), "2024-03-01");
    EXPECT_EQ(pedidosHechos[0].formParam("FFIN"), "2024-03-03");
    EXPECT_EQ(pedidosHechos[0].formParam("NEXT"), "");
    const auto& l = ctx.mEventos.lines();
    auto i = std::find(l.begin(), l.end(), "No se encontraron resultados en el periodo indicado.");
    ASSERT_NE(i, l.end()) << eventos();
    // The "no results" line must be followed directly by the count line, so it is written once,
    // just before the count.
    EXPECT_EQ(*(i + 1), "Se crearon 0 documento(s)");
    EXPECT_THAT(bitacora(), HasSubstr("No se encontraron resultados en el periodo indicado.\r"));
}

TEST_F(AmazonPullTest, AnEmptyLastPageAfterOrdersSaysNothing) {
    pedidos(1);
    // The first page carries an order and the token "mas", and the second page is empty. An empty
    // page after orders must not be reported as a period without results.
    relevo.script(R::Orders, {pagina(Json::array({FakeAmazonRelay::order("1")}), "mas"), pagina(Json::array())});
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_EQ(relevo.requestsOf(R::Orders).at(1).formParam("NEXT"), "mas");
    EXPECT_FALSE(contiene("No se encontraron resultados"));
}

TEST_F(AmazonPullTest, ANextTokenThatNeverEndsStopsAt501Pages) {
    // Every page returns the token "otra", so only the page cap ends the loop: 501 requests, and
    // the run still succeeds.
    relevo.hook(R::Orders, [](const testkit::RecordedRequest&) -> std::optional<Reply> {
        return pagina(Json::array(), "otra");
    });
    EXPECT_TRUE(corre().ok);
    EXPECT_EQ(relevo.requestsOf(R::Orders).size(), 501u);
}

TEST_F(AmazonPullTest, CancelledAndPendingOrdersGetTheirLineOnly) {
    // The first run writes order 1. The second run lists it again as cancelled: even a written
    // order gets only its cancelled line.
    pedidos(1);
    EXPECT_EQ(corre().creados, 1);
    ctx.mEventos.clear();
    relevo.script(R::Orders, {pagina(Json::array({FakeAmazonRelay::order("1", "Canceled"),
                                                  FakeAmazonRelay::order("2", "Pending")}))});
    EXPECT_EQ(corre().creados, 0);
    EXPECT_TRUE(registrada("La venta 1 se encuentra cancelada.")) << eventos();
    EXPECT_TRUE(registrada("La venta 2 se encuentra pendiente."));
    EXPECT_FALSE(contiene("Procesando venta"));
    // Cancelled and pending orders never have their lines requested, so the single request is the
    // one from the first run.
    EXPECT_EQ(relevo.requestsOf(R::OrderItems).size(), 1u);  // the first run's only
}

// ---- lines --------------------------------------------------------------------------------------

TEST_F(AmazonPullTest, TheUnitPriceHasFourDecimalsAndTheTotalIsPriceAndTax) {
    // Worked price: (100.00 + 16.00) / 3 = 38.66666…, which rounds to 38.6667 at four decimals.
    // The line total stays 116, and the store commission is 0.
    relevo.addOrder(FakeAmazonRelay::order("1"), Json::array({FakeAmazonRelay::item("SKU-1", "3", "100.00", "16.00")}));
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_EQ(uno("SELECT PRECIO_UNITARIO, UNIDADES, TOTAL_PARTIDA, COMISION_TIENDA FROM ZELTAR_DOCTOS_DET_TEMP"),
              "38.666700 | 3.00000 | 116.000000 | 0.000000");
    EXPECT_TRUE(registrada("Documento creado: A00000001"));
}

TEST_F(AmazonPullTest, AQuantityOfZeroOrLessFailsTheOrder) {
    // Each case gives a quantity and a fragment of the failure text. Zero fails the price
    // division, and a negative quantity is refused by the line check.
    struct Caso {
        const char* cantidad;
        const char* texto;
    };
    const Caso casos[] = {
        {"0", "0 unidades; no es posible calcular su precio unitario."},
        {"-5", "La partida del artículo SKU-1 tiene -5 unidades; no se escribió el pedido."},
    };
    relevo.addOrder(FakeAmazonRelay::order("1"));
    // Both cases reuse order 1 and replace only its lines. Because neither case writes anything,
    // no processed mark keeps the second case from being tried.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cantidad);
        ctx.mEventos.clear();
        relevo.setItems("1", Json::array({FakeAmazonRelay::item("SKU-1", c.cantidad)}));
        EXPECT_EQ(corre().creados, 0);
        const auto& l = ctx.mEventos.lines();
        auto i = std::find_if(l.begin(), l.end(), [](const std::string& s) {
            // The failure line names the order as "OR:" plus its id and the step "16.3", then " ->
            // " and the error text.
            return s.starts_with("Error al procesar documento OR:1PASO: 16.3\r -> ");
        });
        ASSERT_NE(i, l.end()) << eventos();
        EXPECT_THAT(*i, HasSubstr(c.texto));
        nadaEscrito();
    }
}

TEST_F(AmazonPullTest, ALongSkuIsMatchedByItsFirstTwentyCharacters) {
    // The key is exactly 20 characters long. The relay's SKU adds five more, and the match uses
    // only the first 20, with a note about the size.
    const std::string clave = "ABCDEFGHIJ0123456789";
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        seed::article(tr, {.key = clave, .name = "Largo", .price = seed::dec("10"), .priceListId = lista});
        tr.commit();
    }
    relevo.addOrder(FakeAmazonRelay::order("1"), Json::array({FakeAmazonRelay::item(clave + "XXXXX")}));
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_TRUE(registrada("  El SKU excede el tamaño máximo de 20 caracteres "));
    EXPECT_EQ(uno("SELECT C.CLAVE_ARTICULO FROM ZELTAR_DOCTOS_DET_TEMP T JOIN CLAVES_ARTICULOS C "
                  "ON C.ARTICULO_ID = T.ARTICULO_ID"),
              clave);
}

TEST_F(AmazonPullTest, AnUnknownSkuIsNotCreatedUnlessTheAccountSaysSo) {
    // The title "Vaso" is what a created article is named after, and it is also what the
    // missing-article message shows.
    relevo.addOrder(FakeAmazonRelay::order("1"), Json::array({FakeAmazonRelay::item("NUEVO-9", "1", "50.00", "8.00", "Vaso")}));
    cuenta("M");  // a created article takes its price in the Mercado Libre account's price list
    const auto articulos = cuantas("ARTICULOS");
    // With CreaProdEnPed unset, the unknown SKU creates no article. The order is refused, its
    // staged lines are cleared, and the association hint appears once.
    EXPECT_EQ(corre().creados, 0);
    EXPECT_EQ(cuantas("ARTICULOS"), articulos);
    EXPECT_TRUE(registrada("  Artículo no encontrado en Ordaxis: ")) << eventos();
    EXPECT_TRUE(registrada("    Nombre: Vaso"));
    EXPECT_TRUE(registrada("    Clave:  NUEVO-9"));
    EXPECT_EQ(veces("*Para asociar un artículo existente en Amazon con uno en Ordaxis debe asignar la misma clave de "
                     "Amazon a una de las claves del articulo en Ordaxis.*"),
              1u);
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_DET_TEMP"), 0);
    nadaEscrito();

    ctx.mEventos.clear();
    // With CreaProdEnPed set to "S", the same order creates the article under the SKU as its key
    // and the title as its name. That write happens on the next run, because the refused order got
    // no mark.
    cfg().CreaProdEnPed = "S";
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_EQ(cuantas("ARTICULOS"), articulos + 1);
    EXPECT_EQ(uno("SELECT A.NOMBRE FROM ARTICULOS A JOIN CLAVES_ARTICULOS C ON C.ARTICULO_ID = A.ARTICULO_ID "
                  "WHERE C.CLAVE_ARTICULO = 'NUEVO-9'"),
              "Vaso");
}

TEST_F(AmazonPullTest, OneUnmatchedLineRefusesTheWholeOrder) {
    // The first line matches SKU-1 and the second does not. The whole order is refused: no staged
    // line is left, not even the matched one.
    relevo.addOrder(FakeAmazonRelay::order("1"),
                    Json::array({FakeAmazonRelay::item("SKU-1"), FakeAmazonRelay::item("OTRA", "1", "1", "0", "Otra")}));
    EXPECT_EQ(corre().creados, 0);
    EXPECT_TRUE(registrada("    Clave:  OTRA")) << eventos();
    EXPECT_EQ(veces("*Para asociar un artículo existente en Amazon con uno en Ordaxis debe asignar la misma clave de "
                     "Amazon a una de las claves del articulo en Ordaxis.*"),
              1u);
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_DET_TEMP"), 0);
    nadaEscrito();
}

TEST_F(AmazonPullTest, AnItemWithoutItsSkuIsTriedAgainNextTime) {
    Json linea = FakeAmazonRelay::item("SKU-1");
    // A line without SellerSKU is a read error, not a missing article. The order is left unmarked
    // for the next sync, and the store log records it as a failed document.
    linea.erase("SellerSKU");
    relevo.addOrder(FakeAmazonRelay::order("1"), Json::array({linea}));
    EXPECT_EQ(corre().creados, 0);
    EXPECT_TRUE(registrada("Error al recuperar datos de la venta :1, se procesará en la siguiente sincronización. "))
        << eventos();
    EXPECT_THAT(bitacora(), HasSubstr("Error al procesar documento 1: "));
    nadaEscrito();
}

// ---- documents ----------------------------------------------------------------------------------

struct Descripcion {
    // Names the case and gives the DsctoExtra setting with the description the "O" document is
    // expected to carry.
    const char* nombre;
    std::string dsctoExtra;
    std::string esperada;
};

class CommissionNoteTest : public AmazonPullTest, public ::testing::WithParamInterface<Descripcion> {};

TEST_P(CommissionNoteTest, APointOfSaleOrderCarriesTheNoteOnlyWhenAsked) {
    cfg().DsctoExtra = GetParam().dsctoExtra;
    pedidos(1);
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_EQ(uno("SELECT COALESCE(DESCRIPCION, '') FROM DOCTOS_PV"), GetParam().esperada);
}

// The commission is $0, and the text ends with the order's purchase date.
INSTANTIATE_TEST_SUITE_P(Cases, CommissionNoteTest,
                         ::testing::Values(Descripcion{"Asked", "S",
                                                       "La comisión de Amazon fue agregada como descuento extra por el "
                                                       "importe de $0 del pago 2024-03-02T10:00:00Z"},
                                           Descripcion{"NotAsked", "N", ""}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(AmazonPullTest, ASaleCarriesTheAmazonPaymentReferences) {
    // ventas() switches the account to "V" sales before the order is pulled.
    ventas();
    pedidos(1);
    EXPECT_EQ(corre().creados, 1) << eventos();
    // The sale is paid with the account's payment form (a change row "A" only for a rounding rest).
    EXPECT_THAT(filas("SELECT TIPO, FORMA_COBRO_ID, IMPORTE FROM DOCTOS_PV_COBROS ORDER BY TIPO"),
                ElementsAre("C | " + std::to_string(cfg().FormaCobro) + " | 116.00"));
    EXPECT_THAT(filas("SELECT F.NOMBRE, R.REFERENCIA FROM DOCTOS_PV_COBROS_REFER R "
                      "JOIN FORMAS_COBRO_REFER F ON F.FORMA_COBRO_REFER_ID = R.FORMA_COBRO_REFER_ID "
                      "ORDER BY F.FORMA_COBRO_REFER_ID"),
                ElementsAre("AmazonOrderId | 1", "AmazonFechaCompra | 2024-03-02T10:00:00Z"));
    // The buyer's address: "MX" is México; a state-less address takes the city.
    EXPECT_EQ(uno("SELECT P.NOMBRE, E.NOMBRE FROM DIRS_CLIENTES D JOIN PAISES P ON P.PAIS_ID = D.PAIS_ID "
                  "JOIN ESTADOS E ON E.ESTADO_ID = D.ESTADO_ID ORDER BY D.DIR_CLI_ID DESC"),
              "MÉXICO | JALISCO");
}

// A blank StateOrRegion counts as missing, so the state is looked up by the shipping city instead.
TEST_F(AmazonPullTest, AnAddressWithoutStateTakesTheCity) {
    Json o = FakeAmazonRelay::order("1");
    o["ShippingAddress"]["StateOrRegion"] = " ";
    relevo.addOrder(o);
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_EQ(uno("SELECT UPPER(E.NOMBRE) FROM DIRS_CLIENTES D JOIN ESTADOS E ON E.ESTADO_ID = D.ESTADO_ID "
                  "ORDER BY D.DIR_CLI_ID DESC"),
              "GUADALAJARA");
}

TEST_F(AmazonPullTest, ADeliveryNoteIsASalesDocumentWithItsFinalFolio) {
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        // The series "RE" for "R" documents starts at folio 7. The test therefore reads the folio
        // back instead of assuming it.
        seed::salesSeries(tr, "RE", 'R', 7);
        tr.commit();
    }
    cfg().TipoDocto = "R";
    cfg().Serie = "RE";
    pedidos(1);
    EXPECT_EQ(corre().creados, 1) << eventos();
    const std::string folio = uno("SELECT FOLIO FROM DOCTOS_VE");
    // The delivery note's description is the order id "1". Its folio is the one stored on the
    // processed mark and named in the "created" line.
    EXPECT_EQ(uno("SELECT TIPO_DOCTO, DESCRIPCION FROM DOCTOS_VE"), "R | 1");
    EXPECT_EQ(uno("SELECT FOLIO_ORDAXIS FROM ZELTAR_VENTAS_PROCESADAS"), folio);
    EXPECT_TRUE(registrada("Documento creado: " + folio));
    EXPECT_EQ(cuantas("DOCTOS_VE_DET"), 1);
}

TEST_F(AmazonPullTest, EachSalesDocumentGetsItsOwnCustomersSalesperson) {
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        // The customers are named after the order ids, so each order's consignee is an existing
        // customer whose salesperson is known.
        seed::customer(tr, {.name = "171-A", .sellerId = seed::seller(tr, "Ana")});
        seed::customer(tr, {.name = "171-B", .sellerId = seed::seller(tr, "Beto")});
        tr.commit();
    }
    cfg().TipoDocto = "P";
    // With ClienteID at 0, each sales order is written for its consignee customer, so each one
    // takes that customer's salesperson.
    cfg().ClienteID = 0;
    pedidos(0);
    relevo.addOrder(FakeAmazonRelay::order("171-A"));
    relevo.addOrder(FakeAmazonRelay::order("171-B"));
    EXPECT_EQ(corre().creados, 2) << eventos();
    EXPECT_THAT(filas("SELECT C.NOMBRE, V.NOMBRE FROM DOCTOS_VE D JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID "
                      "JOIN VENDEDORES V ON V.VENDEDOR_ID = D.VENDEDOR_ID ORDER BY C.NOMBRE"),
                ElementsAre("171-A | Ana", "171-B | Beto"));
}

TEST_F(AmazonPullTest, EachFailedConsigneeGetsItsOwnNotice) {
    // Without a default payment term no customer can be created.
    ejecuta("UPDATE CONDICIONES_PAGO SET ES_PREDET = 'N'");
    pedidos(2);
    EXPECT_EQ(corre().creados, 0);
    const auto& l = ctx.mEventos.lines();
    std::vector<std::string> avisos;
    // Collects the line that follows each notice line, which is expected to be the order id.
    for (size_t i = 0; i + 1 < l.size(); ++i)
        if (l[i].starts_with("Aviso: ")) avisos.push_back(l[i + 1]);
    EXPECT_THAT(avisos, ElementsAre("1", "2")) << eventos();
    EXPECT_THAT(bitacora(), HasSubstr("Aviso: "));
    nadaEscrito();
}

TEST_F(AmazonPullTest, NoticesAreMailedOncePerNewDocument) {
    testkit::SmtpSink sink;
    // The mail settings point at a local SMTP sink. The ten-second timeout covers the sink's
    // replies.
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    // Amazon gives no buyer's e-mail: the notices reach the account's own point-of-sale customer.
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        // The notices go to this customer's main-address e-mail, because the account's customer is
        // set as type "C" with this id.
        const auto cliente = seed::customer(tr, {.name = "Ventas Amazon",
                                                 .mainAddress = {.principal = true, .email = "ventas@example.com"}});
        tr.commit();
        cfg().TipoClienteVM = "C";
        cfg().ClienteIDVM = static_cast<int>(cliente.id);
    }
    pedidos(2);
    EXPECT_EQ(corre().creados, 2) << eventos();
    EXPECT_EQ(sink.messages().size(), 2u) << eventos();
    // Neither message may contain the token.
    for (const auto& m : sink.messages()) sinToken(m.data);
    // The second run writes nothing new and sends no mail, so the sink still holds the two
    // messages from the first run.
    EXPECT_EQ(corre().creados, 0);
    EXPECT_EQ(sink.messages().size(), 2u);
}

TEST_F(AmazonPullTest, TheTokenAndOrderIdArriveAsTheyAreAndAreNeverLogged) {
    // The "&" in the id must reach the relay's ORDER field as it is and be stored unchanged as the
    // processed mark.
    relevo.addOrder(FakeAmazonRelay::order("171-1&2"));
    EXPECT_EQ(corre().creados, 1) << eventos();
    const auto items = relevo.requestsOf(R::OrderItems);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].formParam("ORDER"), "171-1&2");
    EXPECT_EQ(items[0].formParam("TK"), kToken);
    EXPECT_EQ(relevo.requestsOf(R::Orders).at(0).formParam("TK"), kToken);
    EXPECT_THAT(marcas(), ElementsAre("171-1&2"));
    sinToken(eventos());
    sinToken(bitacora());
}

// ---- run failures ---------------------------------------------------------------------------------

TEST_F(AmazonPullTest, ALostConnectionOnEveryAttemptGivesUpAfterThree) {
    // Six orders in pages of three. Page 2, asked for with NEXT "pagina-1", is dropped on every
    // attempt. Each of the three attempts asks for page 1 and page 2, which makes six page
    // requests in all.
    pedidos(6);
    relevo.setPageSize(3);
    relevo.hook(R::Orders, [](const testkit::RecordedRequest& r) -> std::optional<Reply> {
        if (r.formParam("NEXT") == "pagina-1") return Reply::dropped();
        return std::nullopt;
    });
    const auto r = corre();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.intentos, 3);
    EXPECT_EQ(relevo.requestsOf(R::Orders).size(), 6u);
    // The failure line with the step "OR:3PASO:" and the lost-connection text appears once. The
    // store log is saved once for the whole run and holds that failure.
    EXPECT_EQ(std::count_if(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(),
                            [](const std::string& l) {
                                return l.starts_with("Error al sincronizar Pedidos: OR:3PASO: ") &&
                                       l.find("\r -> Connection lost due") != std::string::npos;
                            }),
              1)
        << eventos();
    EXPECT_EQ(bitacoras(), 1);
    EXPECT_THAT(bitacora(), HasSubstr("Error al sincronizar Pedidos: Connection lost due"));
    nadaEscrito();
}

TEST_F(AmazonPullTest, ATimeOutAsksForAShorterPeriod) {
    pedidos(2);
    relevo.setPageSize(1);
    // Connections: the first page, order 1's lines, then the second page, which never answers.
    tiempoAgotadoEn([](int n) { return n == 3; });
    EXPECT_FALSE(corre().ok);
    const std::string texto =
        "Se agoto el tiempo de espera con Amazon, utilice un periodo de búsqueda de documentos mas corto.";
    EXPECT_TRUE(registrada(texto)) << eventos();
    EXPECT_THAT(bitacora(), HasSubstr(texto + "\r"));
    nadaEscrito();
}

TEST_F(AmazonPullTest, AMissingSettingStopsBeforeAnyRequest) {
    // A price setting of 0 counts as missing, so the run stops with the configuration line before
    // any request.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = 0 WHERE TIENDA_LINEA_ID = :T", {{"T", idTienda}});
    pedidos(1);
    EXPECT_FALSE(corre().ok);
    EXPECT_TRUE(registrada("No fue posible sincronizar documentos, revise su configuración.  ")) << eventos();
    EXPECT_TRUE(relevo.store().requests().empty());
    nadaEscrito();
}

TEST_F(AmazonPullTest, APageWithoutPayloadFailsTheRun) {
    pedidos(2);
    relevo.setPageSize(1);
    // The first page is the relay's normal answer. The second answer has no payload, which fails
    // the whole run at step 3, and page 1's documents are not kept.
    relevo.script(R::Orders, {std::nullopt, Reply::json(200, R"({"errors":[]})")});
    EXPECT_FALSE(corre().ok);
    EXPECT_TRUE(contiene("Error al sincronizar Pedidos: OR:1PASO: 3\r -> ")) << eventos();
    nadaEscrito();
}

// Page 2 of the orders is refused or unreadable: the paging ends with one line, page 1's orders are
// committed, and the next run writes the rest once.
TEST_F(AmazonPullTest, ARefusedPageEndsThePagingAndTheNextRunWritesTheRest) {
    struct Caso {
        const char* nombre;
        Reply respuesta;
    };
    // A refused page with a JSON error, a server error without JSON, and a successful status with
    // a non-JSON body all end the paging in the same way.
    const Caso casos[] = {
        {"429 con JSON", Reply::json(429, R"({"message":"Too many"})")},
        {"500 sin JSON", Reply{.status = 500, .body = "Internal Server Error"}},
        {"200 sin JSON", Reply{.status = 200, .body = "<html>"}},
    };
    const std::string linea =
        "No fue posible leer la página 2 de pedidos de Amazon; sus pedidos y los de las páginas siguientes quedan "
        "para una siguiente sincronización.";
    pedidos(9);
    relevo.setPageSize(3);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Only the marks and logs are cleared between cases, so each case writes page 1's three
        // orders again as new documents.
        ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
        ejecuta("DELETE FROM ZELTAR_LOG_EVENTOS");
        const size_t antes = relevo.requestsOf(R::Orders).size();
        relevo.hook(R::Orders, [&c](const testkit::RecordedRequest& r) -> std::optional<Reply> {
            if (r.formParam("NEXT") == "pagina-1") return c.respuesta;
            return std::nullopt;
        });
        ctx.mEventos.clear();
        const auto r = corre();
        EXPECT_TRUE(r.ok) << eventos();
        EXPECT_EQ(r.creados, 3);
        // Only page 1 and page 2 are asked for: the paging stops at the refused page, and page 3
        // is never requested.
        EXPECT_EQ(relevo.requestsOf(R::Orders).size() - antes, 2u);
        EXPECT_EQ(veces(linea), 1u) << eventos();
        EXPECT_FALSE(contiene("Error al sincronizar Pedidos"));
        EXPECT_THAT(bitacora(), HasSubstr(linea + "\r"));
        EXPECT_THAT(marcas(), ElementsAre("1", "2", "3"));

        // With the hook removed, the relay answers normally. The next run skips the three marked
        // orders and writes the other six, for nine distinct marks.
        relevo.hook(R::Orders, nullptr);
        ctx.mEventos.clear();
        EXPECT_EQ(corre().creados, 6) << eventos();
        EXPECT_EQ(veces(linea), 0u);
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"), "9 | 9");
    }
}

// A failed step of the document writer fails its order: the event log gets the step and the error,
// the store log the error; nothing of the order is written or marked, and once the cause is gone the
// next run writes it.
TEST_F(AmazonPullTest, AFailedWriterStepLeavesTheOrderOut) {
    // The order and the step marker: the document type's own before the header, "20.3" after it.
    const auto antes = [](const testkit::FalloEscritor& f, const std::string& id) {
        // Step "20.1" is for an "O" header, "20.2" for any other type's header, and "20.3" for
        // every step after the header.
        const char* paso = f.paso != testkit::PasoEscritor::Encabezado ? "20.3"
                           : std::string(f.tipo) == "O"               ? "20.1"
                                                                       : "20.2";
        return "Error al procesar documento OR:" + id + "PASO: " + paso + "\r -> ";
    };
    testkit::compruebaFallosEscritor(
        database, ctx, cfg(),
        {.agregaPedido =
             [this](int n) {
                 relevo.addOrder(FakeAmazonRelay::order(std::to_string(n)));
                 return std::to_string(n);
             },
         .corre = [this] { return corre().creados; },
         .linea = [&](const testkit::FalloEscritor& f, const std::string& id) -> testkit::LineaDeFallo {
             // The expected event line is the order-and-step prefix followed by the writer's usual
             // step text.
             return {antes(f, id) + testkit::pasoHabitual(f, "Ocurrió al agregar el detalle del pedido ")};
         },
         .prepara = [this](const testkit::FalloEscritor&) { ejecuta("DELETE FROM ZELTAR_LOG_EVENTOS"); },
         .ademas =
             [&](const testkit::FalloEscritor& f, const std::string& id, const std::string& linea) {
                 // The store log leaves out the event line's prefix. Instead it reads "Error al
                 // procesar documento <id>: " followed by the rest of the event line.
                 EXPECT_THAT(bitacora(), HasSubstr("Error al procesar documento " + id + ": " +
                                                   linea.substr(antes(f, id).size()) + "\r"));
             },
         .quedaElCliente = true});
}

// ---- exactly once -----------------------------------------------------------------------------------

TEST_F(AmazonPullTest, AFailedOrderIsWrittenOnceByTheNextRun) {
    pedidos(6);
    relevo.setPageSize(3);
    bool falla = true;
    relevo.hook(R::OrderItems, [&falla](const testkit::RecordedRequest& r) -> std::optional<Reply> {
        // Order 3's lines fail with a 500. Only that order is passed over, so 1, 2, 4, 5 and 6 are
        // written and marked in the same run.
        if (falla && r.formParam("ORDER") == "3") return Reply::json(500, R"({"message":"caído"})");
        return std::nullopt;
    });
    EXPECT_EQ(corre().creados, 5) << eventos();
    EXPECT_THAT(marcas(), ElementsAre("1", "2", "4", "5", "6"));
    falla = false;
    // Once the failure is cleared, the next run writes only order 3 and the run after it writes
    // nothing. The folios stay six and contiguous.
    EXPECT_EQ(corre().creados, 1);
    EXPECT_EQ(corre().creados, 0);
    EXPECT_THAT(marcas(), ElementsAre("1", "2", "3", "4", "5", "6"));
    unaVezCadaUna(6);
}

TEST_F(AmazonPullTest, ALostSecondPageStartsTheRunAgainAndWritesEachOrderOnce) {
    pedidos(6);
    relevo.setPageSize(3);
    bool soltar = true;
    // Page 2 is dropped only once. The second attempt starts over from page 1, and its six orders
    // are each written once, because the first attempt's work was rolled back.
    relevo.hook(R::Orders, [&soltar](const testkit::RecordedRequest& r) -> std::optional<Reply> {
        if (soltar && r.formParam("NEXT") == "pagina-1") {
            soltar = false;
            return Reply::dropped();
        }
        return std::nullopt;
    });
    const auto r = corre();
    EXPECT_TRUE(r.ok) << eventos();
    EXPECT_EQ(r.intentos, 2);
    EXPECT_EQ(r.creados, 6);
    unaVezCadaUna(6);
}

// An attempt rolled back after page 1's documents says so once, after their lines: a connection lost
// once (the second attempt commits), lost every time (the run fails after three), a page that cannot
// be read (one attempt, the run fails), the commit of the orders failing (after the count line). A
// failed run's stored store log says it too, before its failure line.
TEST_F(AmazonPullTest, AnAttemptNotKeptSaysItsDocumentsWereNotSaved) {
    struct Caso {
        const char* nombre;
        // The number of times page 2 fails before it is answered normally.
        int fallos;  // how many times page 2 fails
        Reply fallo;
        // The expected count of documents created in each attempt, in the order the attempts ran.
        std::vector<int> porIntento;
        // The start of the run's failure line. An empty text means the run ends well.
        const char* falla;
        const char* cuenta = nullptr;  // the count line before the note: the commit failed
    };
    const Caso casos[] = {
        {"conexión perdida una vez", 1, Reply::dropped(), {3, 6}, ""},
        {"conexión perdida siempre", 3, Reply::dropped(), {3, 3, 3}, "Error al sincronizar Pedidos: OR:3PASO: "},
        {"página sin payload", 1, Reply::json(200, R"({"errors":[]})"), {3}, "Error al sincronizar Pedidos: OR:"},
        {"el commit de las ventas falla", 0, Reply::dropped(), {6}, "Error al sincronizar Pedidos: OR:",
         "Se crearon 6 documento(s)"},
    };
    // In this test's database only: the commit of a transaction that wrote a processed mark fails
    // through the fixture's FX_FALLAS. Made on the engine's attachment, which keeps the database's
    // triggers it read when it attached.
    {
        db::Transaction tr(*ctx.connection);
        tr.start();
        // The insert trigger flags the transaction that writes a mark. The commit trigger then
        // calls FX_VERIFICA_FALLA, which fails the commit only when FX_FALLAS holds a row for
        // PRUEBA_COMMIT_VENTAS.
        tr.executeImmediate(
            "CREATE TRIGGER PRUEBA_MARCA_VENTA FOR ZELTAR_VENTAS_PROCESADAS AFTER INSERT AS "
            "DECLARE VARIABLE X INTEGER; BEGIN X = RDB$SET_CONTEXT('USER_TRANSACTION', 'VENTA_MARCADA', '1'); END");
        tr.executeImmediate(
            "CREATE TRIGGER PRUEBA_COMMIT_VENTAS ON TRANSACTION COMMIT AS BEGIN "
            "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'VENTA_MARCADA') = '1') THEN "
            "EXECUTE PROCEDURE FX_VERIFICA_FALLA('PRUEBA_COMMIT_VENTAS', NULL); END");
        tr.commit();
    }
    const std::string nota(connectors::kIntentoNoGuardado);
    pedidos(6);
    relevo.setPageSize(3);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ejecuta("DELETE FROM FX_FALLAS");
        // Only the commit-failure case inserts that row. Its page 2 never fails (fallos 0), so all
        // six orders are written before the commit fails.
        if (c.cuenta)
            ejecuta("INSERT INTO FX_FALLAS (FALLA_ID, PROCEDIMIENTO, ARTICULO_ID, MENSAJE) VALUES "
                    "(-1, 'PRUEBA_COMMIT_VENTAS', NULL, 'Falla de prueba: commit de las ventas.')");
        int fallos = c.fallos;
        // The hook captures fallos by reference, so each case's countdown runs across that case's
        // attempts.
        relevo.hook(R::Orders, [&](const testkit::RecordedRequest& r) -> std::optional<Reply> {
            if (fallos > 0 && r.formParam("NEXT") == "pagina-1") {
                --fallos;
                return c.fallo;
            }
            return std::nullopt;
        });
        ctx.mEventos.clear();
        corre();
        connectors::test::compruebaNotaDeIntentos(ctx.mEventos.lines(), c.porIntento, c.falla);
        // For a failed run, the latest store log must show the not-saved note before the failure
        // line. In the commit case it must also show the count line before the note, and no mark
        // may survive.
        if (*c.falla) {
            const std::string log = uno("SELECT FIRST 1 LOG FROM ZELTAR_LOG_EVENTOS ORDER BY LOG_EVENTO_ID DESC");
            EXPECT_THAT(log, HasSubstr(nota + "\rError al sincronizar Pedidos: ")) << log;
            if (c.cuenta) EXPECT_THAT(log, HasSubstr(std::string(c.cuenta) + "\r" + nota + "\r")) << log;
            EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
        }
        // Clearing the marks lets every case write the same six orders again.
        ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
    }
}

TEST_F(AmazonPullTest, AKilledPullLeavesNothingAndTheRerunWritesEachOrderOnce) {
    // In the child process, the test runs the pull against the parent's relay until the parent
    // kills it.
    if (testkit::isChild()) {
        preparaHijo(ctx, cfg(), "relevo.sorvex.mx");
        corre();
        return;
    }
    pedidos(6);
    relevo.setPageSize(3);
    // The child is killed when it logs the start of order 4. By then it has logged order 3's
    // document, but has not committed, so nothing is left in the database.
    const auto hijo = testkit::runChild("Procesando venta 4", valoresHijo(relevo.store().port()));
    ASSERT_TRUE(hijo.killed) << ::testing::PrintToString(hijo.lines);
    EXPECT_EQ(std::count(hijo.lines.begin(), hijo.lines.end(), "Documento creado: A00000003"), 1);
    nadaEscrito();
    EXPECT_EQ(corre().creados, 6);
    EXPECT_EQ(corre().creados, 0);
    unaVezCadaUna(6);
}

// A cancelled order whose id is a megabyte: its line quotes the id, so it keeps its words and names
// the id's size.
TEST_F(AmazonPullTest, ACancelledOrderWithAMegabyteIdKeepsItsWords) {
    // The id is 1 << 20 = 1048576 characters. The cancelled line quotes its first kCitaRespuesta
    // characters, then " ... " and the size in bytes.
    const std::string id(1 << 20, '4');
    relevo.addOrder(FakeAmazonRelay::order(id, "Canceled"));
    corre();
    EXPECT_TRUE(registrada("La venta " + id.substr(0, text::kCitaRespuesta) + " ... (1048576 bytes) se encuentra cancelada."))
        << eventos().substr(0, 300);
    // No longer run of the id appears anywhere in the event text.
    EXPECT_EQ(ctx.mEventos.text().find(id.substr(0, text::kCitaRespuesta + 1)), std::string::npos);
}

using connectors::test::Salto;

// Runs once for each line-break or tab kind in kSaltos.
class AmazonStoreTexts : public AmazonPullTest, public ::testing::WithParamInterface<Salto> {};

// Order ids (of a written, a cancelled and a pending order), an item title and the relay's error page
// holding a line break or a tab: each stands in its line with the break as spaces and none starts a
// line of its own, in the event log nor in the stored store log; the message of an article Ordaxis
// lacks keeps its lines.
TEST_P(AmazonStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    // Orders 1, 3 and 4 carry the break in their ids, and order 2 in its item title. Order 2's SKU
    // is unknown, so its missing-article message must keep its own lines.
    relevo.addOrder(FakeAmazonRelay::order(conSalto("171-1", s)));
    relevo.addOrder(FakeAmazonRelay::order("171-2"),
                    Json::array({FakeAmazonRelay::item("NOEXISTE", "1", "100.00", "16.00", conSalto("Taza", s))}));
    relevo.addOrder(FakeAmazonRelay::order(conSalto("171-3", s), "Canceled"));
    relevo.addOrder(FakeAmazonRelay::order(conSalto("171-4", s), "Pending"));
    corre();
    compruebaArticuloFaltante(ctx.mEventos.lines(), "  Artículo no encontrado en Ordaxis: ", aplanado("Taza", s),
                              "NOEXISTE");
    EXPECT_TRUE(registrada("La venta " + aplanado("171-3", s) + " se encuentra cancelada.")) << eventos();
    EXPECT_TRUE(registrada("La venta " + aplanado("171-4", s) + " se encuentra pendiente.")) << eventos();
    // A second run gets an error page whose body holds the break. Its text must show up flattened
    // in the event log and in every stored store log.
    relevo.script(FakeAmazonRelay::Route::Orders, {Reply{.status = 500, .body = conSalto("Fallo", s)}});
    corre();
    std::vector<std::string> textos = {ctx.mEventos.text()};
    for (const std::string& fila : filas("SELECT LOG FROM ZELTAR_LOG_EVENTOS")) textos.push_back(fila);
    compruebaSinLineasAjenas(textos, {aplanado("171-1", s), aplanado("Taza", s), aplanado("Fallo", s)}, s);
}

INSTANTIATE_TEST_SUITE_P(Saltos, AmazonStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::amazon::test
