/*
 * Tests of the PrestaShop order pull, run through corre() against a fake relay, checking the relay
 * requests sent, the documents and processed-order marks written, and the event-log and mail
 * lines. Each test seeds orders into the relay (often with pedidos), may script failing replies,
 * then runs the pull once or more and reads tables through the fixture's query helpers. Several
 * tests loop over cases in one database, so they compare counts with values taken before each
 * case, or give each case new order ids. The parameterized suite at the end repeats one scenario
 * for each kind of line break or tab in kSaltos.
 */
#include <algorithm>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/prestashop/prestashop_test_support.h"
#include "shared/text_cleaning.h"
#include "tests/support/child_run.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/writer_failures.h"

namespace sorvex::engine::prestashop::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using R = FakePrestaShopRelay::Route;

class PrestaShopPullTest : public PrestaShopTest {
protected:
    // Orders 1 .. n with references REF-1 .., one row of SKU-1 each.
    void pedidos(int n) {
        // Order ids and references are 1-based and rise with i; n of zero or less adds no order.
        for (int i = 1; i <= n; ++i) relevo.addOrder(FakePrestaShopRelay::order(std::to_string(i), "REF-" + std::to_string(i)));
    }
    // Sorted so that ElementsAre comparisons do not depend on the order in which the pull wrote
    // its marks.
    std::vector<std::string> marcas() { return filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA"); }
    std::vector<std::string> offsets() {
        std::vector<std::string> out;
        // A page request without an "ini" parameter shows as "?" instead of being dropped, so the
        // list keeps one element per page request.
        for (const auto& r : relevo.requestsOf(R::Orders)) out.push_back(r.queryParam("ini").value_or("?"));
        return out;
    }
    void foliosContiguos(int n) {
        // For n = 3 this expects "3 | 3 | A00000001 | A00000003": every document has its own folio
        // and the folios run without a gap from the first one. The expected text appends n to
        // "A0000000", so it holds only for n from 1 to 9.
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT FOLIO), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"),
                  std::to_string(n) + " | " + std::to_string(n) + " | A00000001 | A0000000" + std::to_string(n));
        // One mark per document and no order marked twice.
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"),
                  std::to_string(n) + " | " + std::to_string(n));
    }
};

// With no orders the count is still asked once, and both page requests go at offset 0 because no
// order was read between them. The period sent as FechaIni and FechaFin comes from the fixture.
TEST_F(PrestaShopPullTest, NoOrdersSendsTwoPageRequestsAtTheStart) {
    const auto r = corre();
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(relevo.requestsOf(R::Count).size(), 1u);
    EXPECT_THAT(offsets(), ElementsAre("0", "0"));
    EXPECT_TRUE(registrada("Se crearon 0 documento(s)")) << eventos();
    const auto pedido = relevo.requestsOf(R::Count).front();
    EXPECT_EQ(pedido.queryParam("FechaIni"), "2024-03-01");
    EXPECT_EQ(pedido.queryParam("FechaFin"), "2024-03-03");
}

// The page count comes from the count reply; the offsets follow the orders read, not the page size.
TEST_F(PrestaShopPullTest, PagesFollowTheOrdersRead) {
    // Every order's only row points at an unknown reference, so none is written; the offsets still
    // advance, which shows they count orders read rather than orders written.
    for (int i = 1; i <= 250; ++i) {
        Json o = FakePrestaShopRelay::order(std::to_string(i), "REF-" + std::to_string(i));
        o["associations"]["order_rows"] = Json::array({FakePrestaShopRelay::row("NO-EXISTE", "1", "1")});
        relevo.addOrder(o);
    }
    relevo.setPageSize(120);
    EXPECT_EQ(corre().creados, 0);
    // 250 orders in pages of 120: 0, 120 and 240 cover them, and the last request at 250 is the
    // extra page asked beyond the count.
    EXPECT_THAT(offsets(), ElementsAre("0", "120", "240", "250"));
}

TEST_F(PrestaShopPullTest, WritesAPointOfSaleOrderWithTheShopsDiscountAndUnitPrice) {
    // The reference carries surrounding spaces; the log line and PERSONA show it trimmed.
    Json o = FakePrestaShopRelay::order("7", "  REF-7 ");
    o["total_discounts"] = "15.500000";
    o["associations"]["order_rows"] = Json::array({FakePrestaShopRelay::row("SKU-1", "10.000000", "3")});
    relevo.addOrder(o);
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_TRUE(contiene(": Procesando venta REF-7"));
    EXPECT_TRUE(registrada("Juan 7"));
    EXPECT_TRUE(registrada("Documento creado: A00000001"));
    // The shop's discount of 15.500000 is stored in the point-of-sale document as 15.50.
    EXPECT_EQ(uno("SELECT PERSONA, DSCTO_IMPORTE FROM DOCTOS_PV"), "REF-7 | 15.50");
    EXPECT_EQ(uno("SELECT UNIDADES, PRECIO_UNITARIO FROM DOCTOS_PV_DET"), "3.00000 | 8.620700");  // 10 with its 16 % tax
    // The staging table keeps the shop's gross price: 3 units at 10 give a total of 30, while the
    // document itself holds 10 / 1.16 = 8.62069.., stored as 8.620700.
    EXPECT_EQ(uno("SELECT UNIDADES, PRECIO_UNITARIO, TOTAL_PARTIDA FROM ZELTAR_DOCTOS_DET_TEMP"),
              "3.00000 | 10.000000 | 30.000000");
    EXPECT_THAT(marcas(), ElementsAre("7"));
    // The request values are encoded: the "+" of the store value arrives as it was.
    const auto cliente = relevo.requestsOf(R::Customer);
    ASSERT_EQ(cliente.size(), 1u);
    EXPECT_THAT(cliente[0].target, HasSubstr("%2B"));
    EXPECT_EQ(cliente[0].queryParam("ClienteID"), "7");
}

TEST_F(PrestaShopPullTest, ASalesOrderIgnoresTheDiscount) {
    // With type "P" the document goes to DOCTOS_VE, the reference lands in DESCRIPCION, and the
    // discount is written as 0.00.
    cfg().TipoDocto = "P";
    Json o = FakePrestaShopRelay::order("8", "REF-8");
    o["total_discounts"] = "15.5";
    relevo.addOrder(o);
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_EQ(uno("SELECT DESCRIPCION, DSCTO_IMPORTE FROM DOCTOS_VE"), "REF-8 | 0.00");
}

TEST_F(PrestaShopPullTest, ARowWithoutReferenceRefusesTheOrder) {
    // Order 1 mixes a valid row with a row whose reference is empty; order 2's only row names a
    // reference the catalogue lacks. Each gives its own message.
    Json o = FakePrestaShopRelay::order("1", "REF-1");
    o["associations"]["order_rows"] =
        Json::array({FakePrestaShopRelay::row("SKU-1", "1", "1"), FakePrestaShopRelay::row("", "1", "1", "Sin clave")});
    relevo.addOrder(o);
    Json o2 = FakePrestaShopRelay::order("2", "REF-2");
    o2["associations"]["order_rows"] = Json::array({FakePrestaShopRelay::row("OTRA", "1", "1", "Otra")});
    relevo.addOrder(o2);
    EXPECT_EQ(corre().creados, 0);
    const auto& l = ctx.mEventos.lines();
    // The lines are located by exact text and the following ones by offset, so the message's line
    // order is part of what is checked.
    auto i = std::find(l.begin(), l.end(), "  El artículo no cuenta con SKU en PrestaShop: ");
    ASSERT_NE(i, l.end()) << eventos();
    EXPECT_EQ(*(i + 1), "    Nombre: Sin clave");
    EXPECT_EQ(*(i + 2), "*Para asociar un artículo existente en PrestaShop con uno en Ordaxis debe asignar la misma "
                        "clave de PrestaShop a una de las claves del articulo en Ordaxis.*");
    i = std::find(l.begin(), l.end(), "  Artículo no encontrado en Ordaxis: ");
    ASSERT_NE(i, l.end());
    EXPECT_EQ(*(i + 1), "    Nombre: Otra");
    EXPECT_EQ(*(i + 2), "    Clave:  OTRA");
    // The valid row of order 1 leaves nothing staged once the order is refused.
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_DET_TEMP"), 0);
    // Rows are checked before the consignee, so a refused order never asks the relay for its
    // customer.
    EXPECT_TRUE(relevo.requestsOf(R::Customer).empty());
}

TEST_F(PrestaShopPullTest, ARowOfZeroOrFewerUnitsFailsItsOrderOnly) {
    struct Caso {
        const char* unidades;
        const char* mala;
        const char* buena;
        std::string texto;
    };
    // Zero units and negative units give different texts. Each case adds a failing order and a
    // good one; the failing order of the first case is read again in the second run and fails
    // again.
    const Caso casos[] = {
        {"0", "2", "3",
         "Error al procesar documento 2: La partida del artículo SKU-1 tiene 0 unidades; no es posible calcular su "
         "precio unitario."},
        {"-5", "4", "5",
         "Error al procesar documento 4: La partida del artículo SKU-1 tiene -5 unidades; no se escribió el pedido."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.unidades);
        ctx.mEventos.clear();
        Json o = FakePrestaShopRelay::order(c.mala, std::string("REF-") + c.mala);
        o["associations"]["order_rows"] = Json::array({FakePrestaShopRelay::row("SKU-1", "10", c.unidades)});
        relevo.addOrder(o);
        relevo.addOrder(FakePrestaShopRelay::order(c.buena, std::string("REF-") + c.buena));
        corre();
        EXPECT_TRUE(contiene(c.texto)) << eventos();
        // No detail row with zero or fewer units ever reaches the point-of-sale table.
        EXPECT_EQ(cuantas("DOCTOS_PV_DET WHERE UNIDADES <= 0"), 0);
    }
    // Only the two good orders are marked; a failed order stays unmarked.
    EXPECT_EQ(marcas().size(), 2u);
}

TEST_F(PrestaShopPullTest, AnEmptyConsigneeNameRefusesTheOrder) {
    relevo.addOrder(FakePrestaShopRelay::order("1", "REF-1"));
    // Customer 1 gets empty names, so the address line ends with the empty name after its two
    // spaces.
    relevo.setCustomer("1", {{"firstname", ""}, {"lastname", ""}, {"email", ""}});
    const auto antes = cuantas("DIRS_CLIENTES");
    EXPECT_EQ(corre().creados, 0);
    EXPECT_TRUE(registrada("No fue posible agregar la dirección para el cliente:  ")) << eventos();
    EXPECT_TRUE(registrada("Error: El documento no cuenta con una dirección de envío."));
    // The refused address adds no row to DIRS_CLIENTES.
    EXPECT_EQ(cuantas("DIRS_CLIENTES"), antes);
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
}

TEST_F(PrestaShopPullTest, AnAddressWithoutStateTakesTheCity) {
    relevo.addOrder(FakePrestaShopRelay::order("1", "REF-1"));
    // The state reply holds an element with an empty name; the address's city is written as the
    // state instead.
    relevo.setState("14", {{"name", ""}});
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_EQ(uno("SELECT E.NOMBRE FROM DIRS_CLIENTES D LEFT JOIN ESTADOS E ON E.ESTADO_ID = D.ESTADO_ID "
                  "ORDER BY D.DIR_CLI_ID DESC"),
              "GUADALAJARA");
}

// A consignee reading the relay refused or left unanswered fails the order: a blank address would
// otherwise be written and the order marked for good. The next order goes on; a rerun writes it once.
TEST_F(PrestaShopPullTest, AnUnreadAddressCountryOrStateFailsTheOrder) {
    Reply lenta = Reply::json(200, "{}");
    lenta.delay = testkit::kLateReply;  // past the client's time-out
    struct Caso {
        const char* nombre;
        R ruta;
        Reply respuesta;
        const char* que;
    };
    const Caso casos[] = {
        {"dirección 500", R::Address, Reply::json(500, "caído"), "la dirección de envío"},
        {"dirección sin respuesta", R::Address, lenta, "la dirección de envío"},
        {"país 500", R::Country, Reply::json(500, "caído"), "el país"},
        {"país sin respuesta", R::Country, lenta, "el país"},
        {"estado 500", R::State, Reply::json(500, "caído"), "el estado"},
        {"estado sin respuesta", R::State, lenta, "el estado"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Case n uses orders n*10+1 and n*10+2, for example 11 and 12 for the first case, so marks
        // of earlier cases do not clash. Inside the loop, uno is this id string and hides the
        // fixture's query helper of the same name.
        const std::string uno = std::to_string(++n * 10 + 1), dos = std::to_string(n * 10 + 2);
        relevo.addOrder(FakePrestaShopRelay::order(uno, "REF-" + uno));
        relevo.addOrder(FakePrestaShopRelay::order(dos, "REF-" + dos));
        const int64_t documentos = cuantas("DOCTOS_PV"), direcciones = cuantas("DIRS_CLIENTES");
        ctx.mEventos.clear();
        // The single scripted reply answers the first order's request. A failed reply is not kept,
        // so the second order asks again and gets the fake's normal answer.
        relevo.script(c.ruta, {c.respuesta});
        EXPECT_EQ(corre().creados, 1) << eventos();
        // The failure line ends with step marker 3012 for all three readings.
        EXPECT_TRUE(registrada("Error al procesar documento " + uno + ": No fue posible leer " + c.que +
                               " del pedido en PrestaShop; se intentará de nuevo en la siguiente sincronización.  --3012"))
            << eventos();
        // The consignee's name is never logged for the failed order, because its reading stopped
        // before that point.
        EXPECT_FALSE(contiene("Juan " + uno));
        EXPECT_EQ(cuantas("DOCTOS_PV"), documentos + 1);
        // Only the second order's consignee adds an address.
        EXPECT_EQ(cuantas("DIRS_CLIENTES"), direcciones + 1);
        EXPECT_THAT(marcas(), testing::Contains(dos));
        EXPECT_THAT(marcas(), Not(testing::Contains(uno)));

        ctx.mEventos.clear();
        // The rerun writes the failed order, and a third run finds nothing left to write.
        EXPECT_EQ(corre().creados, 1) << eventos();
        EXPECT_THAT(marcas(), testing::Contains(uno));
        EXPECT_EQ(corre().creados, 0);
    }
}

// A state reply without an element is an address without state: the city stands for it.
TEST_F(PrestaShopPullTest, AnEmptyStateReplyTakesTheCity) {
    relevo.addOrder(FakePrestaShopRelay::order("1", "REF-1"));
    // An empty JSON array as the state reply counts as an address without state.
    relevo.script(R::State, {Reply::json(200, "[]")});
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_EQ(uno("SELECT E.NOMBRE FROM DIRS_CLIENTES D LEFT JOIN ESTADOS E ON E.ESTADO_ID = D.ESTADO_ID "
                  "ORDER BY D.DIR_CLI_ID DESC"),
              "GUADALAJARA");
}

// Within one pull each customer, address, country and state is asked once; a failed reply is not
// kept, so the next order asks again.
TEST_F(PrestaShopPullTest, ConsigneeRepliesAreAskedOncePerPull) {
    pedidos(2);
    // Order 3 reuses customer 1 and address 1, so the three orders need two customer and two
    // address requests. All three share one country and one state.
    Json tres = FakePrestaShopRelay::order("3", "REF-3");
    tres["id_customer"] = "1";
    tres["id_address_delivery"] = "1";
    relevo.addOrder(tres);
    EXPECT_EQ(corre().creados, 3) << eventos();
    EXPECT_EQ(relevo.requestsOf(R::Customer).size(), 2u);
    EXPECT_EQ(relevo.requestsOf(R::Address).size(), 2u);
    EXPECT_EQ(relevo.requestsOf(R::Country).size(), 1u);
    EXPECT_EQ(relevo.requestsOf(R::State).size(), 1u);

    relevo.addOrder(FakePrestaShopRelay::order("4", "REF-4"));
    relevo.addOrder(FakePrestaShopRelay::order("5", "REF-5"));
    // The replies kept in the first pull are not carried into the second: the country is asked
    // again by order 4, which gets the 500 and fails, and then by order 5. That makes 3 country
    // requests in all.
    relevo.script(R::Country, {Reply::json(500, "caído")});
    ctx.mEventos.clear();
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_TRUE(contiene("Error al procesar documento 4: No fue posible leer el país del pedido en PrestaShop"));
    EXPECT_EQ(relevo.requestsOf(R::Country).size(), 3u) << "the next pull asks again, and so does order 5";
    EXPECT_THAT(marcas(), ElementsAre("1", "2", "3", "5"));
}

// The count line closes the run, after the notices' lines.
TEST_F(PrestaShopPullTest, TheCountLineFollowsTheNotices) {
    testkit::SmtpSink sink;
    struct Caso {
        const char* nombre;
        bool conCuenta;
    };
    int n = 0;
    // The same scenario runs with mail pointed at the sink and then with the mail settings
    // cleared. Notices are switched on with "S" in both cases.
    for (const Caso& c : {Caso{"con cuenta de correo", true}, Caso{"sin cuenta", false}}) {
        SCOPED_TRACE(c.nombre);
        if (c.conCuenta) {
            testkit::pointMailAt(sink, ctx.mail);
            ctx.mailer.setTimeoutMs(10000);
        } else {
            // With cleared settings sending fails, so the line before the count is the send error
            // rather than the sent line.
            ctx.mail = {};
        }
        ctx.mail.gNOTIFICA_DOCTOS = "S";
        ++n;
        relevo.addOrder(FakePrestaShopRelay::order(std::to_string(n), "REF-" + std::to_string(n)));
        ctx.mEventos.clear();
        EXPECT_EQ(corre().creados, 1) << eventos();
        const auto& l = ctx.mEventos.lines();
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(l.back(), "Se crearon 1 documento(s)") << eventos();
        if (c.conCuenta)
            EXPECT_THAT(l[l.size() - 2], testing::StartsWith("Mensaje Enviado a ")) << eventos();
        else
            EXPECT_THAT(l[l.size() - 2], testing::StartsWith("Error al enviar mensaje: ")) << eventos();
    }
}

// A writer step that fails fails its order with the step's text and marker; nothing of the order is
// written or marked, and once the cause is gone the next run writes it.
TEST_F(PrestaShopPullTest, AFailingWriterStepFailsTheOrderWithItsLine) {
    // The shared helper makes each writer step fail in turn. For each step it adds an order whose
    // id is 100 + n, runs the pull, and expects the given failure line; the marker is 3016 for the
    // header, 3017 for a row and 3020 otherwise.
    testkit::compruebaFallosEscritor(
        database, ctx, cfg(),
        {.agregaPedido =
             [this](int n) {
                 const std::string id = std::to_string(100 + n);
                 relevo.addOrder(FakePrestaShopRelay::order(id, "REF-" + id));
                 return id;
             },
         .corre = [this] { return corre().creados; },
         // Each step's line ends with its marker.
         .linea = [](const testkit::FalloEscritor& f, const std::string& id) -> testkit::LineaDeFallo {
             const char* marca = f.paso == testkit::PasoEscritor::Encabezado ? "  --3016"
                                 : f.paso == testkit::PasoEscritor::Renglon  ? "  --3017"
                                                                             : "  --3020";
             return {"Error al procesar documento " + id + ": " +
                         testkit::pasoHabitual(f, "Ocurrió un problema al agregar el detalle del pedido "),
                     marca};
         }});
}

TEST_F(PrestaShopPullTest, TheSamePeriodTwiceWritesNothingNew) {
    pedidos(2);
    EXPECT_EQ(corre().creados, 2);
    ctx.mEventos.clear();
    EXPECT_EQ(corre().creados, 0);
    // Orders already marked are skipped before their processing line is logged.
    EXPECT_FALSE(contiene("Procesando venta"));
    EXPECT_EQ(cuantas("DOCTOS_PV"), 2);
}

TEST_F(PrestaShopPullTest, AnUnknownDocumentTypeWritesNothing) {
    // An unknown document type writes no document of either kind and marks no order.
    cfg().TipoDocto = "X";
    pedidos(1);
    EXPECT_EQ(corre().creados, 0);
    EXPECT_EQ(cuantas("DOCTOS_PV") + cuantas("DOCTOS_VE") + cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
}

TEST_F(PrestaShopPullTest, AMissingSettingEndsTheRunAndMailsS) {
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    // Setting PRECIO_EMPRESA_ID to 0 leaves the account's settings incomplete, so the run ends
    // before any relay request, which is why the relay has recorded none.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = 0 WHERE TIENDA_LINEA_ID = :T", {{"T", idTienda}});
    pedidos(1);
    corre();
    EXPECT_TRUE(registrada("No fue posible sincronizar documentos, revise su configuración.  ")) << eventos();
    EXPECT_TRUE(relevo.store().requests().empty());
    ASSERT_EQ(sink.messages().size(), 1u);
    // Subject "Error de sincronización", body "S" (both Base64 on the wire).
    EXPECT_THAT(sink.messages()[0].data, HasSubstr("RXJyb3IgZGUgc2luY3Jvbml6YWNpw7Nu"));
    EXPECT_THAT(sink.messages()[0].data, HasSubstr("\r\n\r\nUw==\r\n"));
}

// A page that is not the relay's JSON ends the run with the step, and the key is in no line.
// The first page broken, or the second one after the first one's documents were written: the run is
// rolled back whole, and an attempt that had written documents says they were not kept.
TEST_F(PrestaShopPullTest, ABrokenPageEndsTheRunWithoutShowingTheKey) {
    struct Caso {
        const char* nombre;
        std::vector<std::optional<Reply>> paginas;
        int documentos;  // written before the broken page
    };
    // The page size is 1, so the second page is the second order. In the second case std::nullopt
    // leaves the first page to the fake's normal reply, and that order's document is written
    // before the broken page arrives.
    const Caso casos[] = {
        {"primera página", {Reply{.status = 200, .body = "<html>"}}, 0},
        {"segunda página", {std::nullopt, Reply{.status = 200, .body = "<html>"}}, 1},
    };
    pedidos(2);
    relevo.setPageSize(1);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ctx.mEventos.clear();
        relevo.script(R::Orders, c.paginas);
        const auto r = corre();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(contiene("Error al sincronizar Pedidos: COD: 3005 - ")) << eventos();
        connectors::test::compruebaNotaDeIntentos(ctx.mEventos.lines(), {c.documentos},
                                                  "Error al sincronizar Pedidos: COD: 3005 - ");
        // No document survives either case, and both orders stay unprocessed for the next case.
        EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
        // Neither the key nor the Base64 of the shop address holding the key may appear in the
        // event lines or in the event log text.
        for (const std::string& secreto : {kClave, cifraBase64("https://" + kClave + "@" + kTiendaUrl)}) {
            EXPECT_THAT(eventos(), Not(HasSubstr(secreto)));
            EXPECT_THAT(ctx.gLogEvento, Not(HasSubstr(secreto)));
        }
    }
}

TEST_F(PrestaShopPullTest, NoticesOfEarlierRunsAreDroppedAndThisRunsAreMailed) {
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    // A notice left from an earlier run is queued before the pull.
    ejecuta("INSERT INTO ZELTAR_DOCTOS_X_NOTIFICAR (NOTIFICACION_ID, FOLIO, TIPO_DOCTO, PLATAFORMA) "
            "VALUES (GEN_ID(ID_CATALOGOS, 1), 'VIEJO', 'O', 'PrestaShop')");
    pedidos(2);
    EXPECT_EQ(corre().creados, 2) << eventos();
    // One mail for each of the two documents written; none carries the old notice or the key, and
    // the notice queue ends empty.
    EXPECT_EQ(sink.messages().size(), 2u);
    for (const auto& m : sink.messages()) {
        EXPECT_THAT(m.data, Not(HasSubstr("VIEJO")));
        EXPECT_THAT(m.data, Not(HasSubstr(kClave)));
    }
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_X_NOTIFICAR"), 0);
}

// Order 3's customer request fails: the others are written, and the next run writes order 3 alone.
TEST_F(PrestaShopPullTest, AFailedOrderIsWrittenOnceByTheNextRun) {
    pedidos(6);
    bool falla = true;
    // While falla is set, customer 3's request gets a 500. Returning std::nullopt leaves every
    // other request to the fake's normal reply.
    relevo.hook(R::Customer, [&falla](const testkit::RecordedRequest& r) -> std::optional<Reply> {
        if (falla && r.queryParam("ClienteID") == "3") return Reply::json(500, "");
        return std::nullopt;
    });
    EXPECT_EQ(corre().creados, 5);
    EXPECT_THAT(marcas(), ElementsAre("1", "2", "4", "5", "6"));
    falla = false;
    EXPECT_EQ(corre().creados, 1);
    EXPECT_EQ(corre().creados, 0);
    EXPECT_THAT(marcas(), ElementsAre("1", "2", "3", "4", "5", "6"));
    EXPECT_EQ(uno("SELECT COUNT(DISTINCT PERSONA) FROM DOCTOS_PV"), "6");
    // The failed order took no folio: the six documents still run from A00000001 to A00000006.
    foliosContiguos(6);
}

TEST_F(PrestaShopPullTest, AKilledPullLeavesNothingAndTheRerunWritesEachOrderOnce) {
    // In the child process the pull runs once with the settings from preparaHijo and returns; the
    // parent only seeds the orders and inspects the results.
    if (testkit::isChild()) {
        preparaHijo(ctx, cfg(), "relevo.sorvex.mx");
        corre();
        return;
    }
    pedidos(6);
    // runChild is given the processing line of order 4; the test requires the child to have been
    // killed, and to have reported the third document created exactly once.
    const auto hijo = testkit::runChild("Procesando venta REF-4", valoresHijo(relevo.store().port()));
    ASSERT_TRUE(hijo.killed) << ::testing::PrintToString(hijo.lines);
    EXPECT_EQ(std::count(hijo.lines.begin(), hijo.lines.end(), "Documento creado: A00000003"), 1);
    // Nothing of the killed run remains: no marks and no documents.
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
    // The rerun writes all six orders, a further run writes none, and the folios start again at
    // A00000001.
    EXPECT_EQ(corre().creados, 6);
    EXPECT_EQ(corre().creados, 0);
    foliosContiguos(6);
}

using connectors::test::Salto;

// Fixture parameterized by the kinds of line break or tab in kSaltos.
class PrestaShopStoreTexts : public PrestaShopPullTest, public ::testing::WithParamInterface<Salto> {};

// An order reference, a buyer name, an item title and the relay's error page holding a line break or a
// tab: each stands in its line with the break as spaces and none starts a line of its own, in the logs
// nor in the failure mail; the message of an article Ordaxis lacks keeps its lines.
TEST_P(PrestaShopStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    // Customer 1's first name, order 1's reference and order 2's missing item title each carry the
    // break. The first run checks the message for the missing article.
    relevo.setCustomer("1", {{"firstname", conSalto("Eva", s)}, {"lastname", "López"}, {"email", "eva@example.com"}});
    relevo.addOrder(FakePrestaShopRelay::order("1", conSalto("REF-1", s)));
    Json faltante = FakePrestaShopRelay::order("2", "REF-2");
    faltante["associations"]["order_rows"] =
        Json::array({FakePrestaShopRelay::row("NOEXISTE", "1.000000", "1", conSalto("Taza", s))});
    relevo.addOrder(faltante);
    corre();
    compruebaArticuloFaltante(ctx.mEventos.lines(), "  Artículo no encontrado en Ordaxis: ", aplanado("Taza", s),
                              "NOEXISTE");
    // A 500 whose body carries the break makes the second run fail, so the failure text reaches
    // the log and the mail.
    relevo.script(R::Orders, {Reply{.status = 500, .body = conSalto("Fallo", s)}});
    corre();
    // The event lines, the event log text and every mail body are checked together.
    std::vector<std::string> textos = {ctx.mEventos.text(), ctx.gLogEvento};
    ASSERT_FALSE(sink.messages().empty());
    for (const auto& correo : sink.messages()) textos.push_back(correo.body);
    compruebaSinLineasAjenas(textos, {aplanado("REF-1", s), aplanado("Eva", s), aplanado("Taza", s), aplanado("Fallo", s)},
                             s);
}

// Each instance is named with nombreSalto.
INSTANTIATE_TEST_SUITE_P(Saltos, PrestaShopStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::prestashop::test
