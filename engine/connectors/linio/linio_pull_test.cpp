/*
 * Exercises the Linio order pull against a fake Seller Center and a test database. LinioPullTest
 * adds orders to the fake, runs the pull through corre and checks documents, processed marks and
 * event lines. The cases cover signing, offset paging, reply layouts, freight, consignee and
 * writer failures, and reruns after refused requests or a killed run. foliosContiguos checks that
 * a series of runs wrote each order exactly once. LinioStoreTexts repeats one scenario for each
 * line-break kind, checking how store texts containing breaks appear in the logs.
 */
#include <algorithm>
#include <atomic>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/linio/linio_test_support.h"
#include "tests/support/child_run.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/writer_failures.h"

namespace sorvex::engine::linio::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using R = FakeLinio::Route;

class LinioPullTest : public LinioTest {
protected:
    // Orders 1001 .. 1000 + n, one line of SKU-1 each.
    void pedidos(int n) {
        // Order ids run 1000 + i, so pedidos(3) adds 1001, 1002 and 1003, each with one SKU-1 line
        // at price 100 and quantity 1.
        for (int i = 1; i <= n; ++i)
            linio.addOrder(FakeLinio::order(std::to_string(1000 + i)), {FakeLinio::item("SKU-1", "100", "1")});
    }
    // Processed marks sorted by store id, compared with lists such as "1001", "1002".
    std::vector<std::string> marcas() { return filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA"); }
    void foliosContiguos(int n) {
        // n rows with n distinct folios from A00000001 up and n distinct marks show that no order
        // was written twice and no folio skipped; the expected text is built for n up to 9 only.
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT FOLIO), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"),
                  std::to_string(n) + " | " + std::to_string(n) + " | A00000001 | A0000000" + std::to_string(n));
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"),
                  std::to_string(n) + " | " + std::to_string(n));
    }
};

// The same parameters given in two orders sign alike, which shows the sort happens before signing;
// another key gives another signature.
TEST(LinioFirma, SortsEncodesAndSignsTheParameters) {
    // HMAC-SHA256 with key "k" of "Action=GetOrders&Timestamp=2024-03-01T00%3A00%3A00%2B00%3A00&UserID=a%40b.mx".
    const std::string firma =
        firmaLinio("k", {{"UserID", "a@b.mx"}, {"Action", "GetOrders"}, {"Timestamp", "2024-03-01T00:00:00+00:00"}});
    EXPECT_EQ(firma, "0b45489dd027c09c180d5b718c186712f5f9a3283e060cb1e4cab0c414e1b013");
    EXPECT_EQ(firma, firmaLinio("k", {{"Action", "GetOrders"}, {"Timestamp", "2024-03-01T00:00:00+00:00"},
                                      {"UserID", "a@b.mx"}}));
    EXPECT_NE(firma, firmaLinio("otra", {{"Action", "GetOrders"}}));
}

TEST_F(LinioPullTest, PagesByOffsetFromTheStartOfThePeriod) {
    pedidos(2);
    // TotalCount 250 gives 250 / 100 = 2, so pages 0 to 3 are read; with the count request that
    // makes five GetOrders calls.
    linio.setTotalCount(250);
    const auto r = corre();
    EXPECT_EQ(r.creados, 2) << eventos();
    const auto pedidosGet = linio.requestsOf(R::Orders);
    ASSERT_EQ(pedidosGet.size(), 5u);  // the count, then four pages
    std::vector<std::string> offsets;
    for (size_t i = 1; i < pedidosGet.size(); ++i) offsets.push_back(pedidosGet[i].queryParam("Offset").value_or("?"));
    EXPECT_THAT(offsets, ElementsAre("0", "100", "200", "300"));
    // The count request carries the same period start, page size and account parameters as the
    // pages.
    EXPECT_EQ(pedidosGet[0].queryParam("CreatedAfter"), "2024-03-01T00:00:00");
    EXPECT_EQ(pedidosGet[0].queryParam("Limit"), "100");
    EXPECT_EQ(pedidosGet[0].queryParam("UserID"), "linio@example.com");
    EXPECT_EQ(pedidosGet[0].queryParam("Format"), "JSON");
    EXPECT_EQ(pedidosGet[0].queryParam("Version"), "1.0");
    EXPECT_TRUE(registrada("Documento creado: A00000001"));
    EXPECT_TRUE(registrada("Se crearon 2 documento(s)"));
    // Neither any request target nor the event log contains the configured key; only its signature
    // travels.
    for (const auto& r2 : linio.store().requests()) EXPECT_THAT(r2.target, Not(HasSubstr("clave-linio")));
    EXPECT_THAT(eventos(), Not(HasSubstr("clave-linio")));
}

TEST_F(LinioPullTest, ReadsOrdersAndItemsInEveryLayout) {
    // Each pass clears the processed marks. The second layout adds no order, so the order from the
    // first pass is read again in the one-object layout and written once more.
    for (auto layout : {FakeLinio::Layout::ObjectOfArray, FakeLinio::Layout::ObjectOfOne}) {
        SCOPED_TRACE(static_cast<int>(layout));
        ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
        linio.setLayout(layout);
        if (layout == FakeLinio::Layout::ObjectOfArray) pedidos(1);
        EXPECT_EQ(corre().creados, 1) << eventos();
    }
}

TEST_F(LinioPullTest, AnotherKeyIsRefused) {
    pedidos(1);
    // With a key other than the one the fake is set up with, nothing is written.
    cfg().Key = "otra-clave";
    const auto r = corre();
    EXPECT_EQ(r.creados, 0);
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
}

TEST_F(LinioPullTest, ShippingNeedsAFreightArticleAndBecomesItsRow) {
    // Shipping of 40 and 19.50 makes 59.50, which needs a freight article.
    linio.addOrder(FakeLinio::order("1001"),
                   {FakeLinio::item("SKU-1", "100", "1", "40"), FakeLinio::item("SKU-2", "50", "2", "19.50")});
    EXPECT_EQ(corre().creados, 0);
    EXPECT_TRUE(registrada("Error al procesar documento 1001: Para procesar este documento es requerido asignar un "
                           "artículo flete en el configurador. \rError: "))
        << eventos();
    // The failed order leaves neither a document nor staged rows.
    EXPECT_EQ(cuantas("DOCTOS_PV") + cuantas("ZELTAR_DOCTOS_DET_TEMP"), 0);

    ctx.stores.gArtFleteID = static_cast<int>(artFlete);
    ctx.stores.gArtFleteCla = "FLETE";
    EXPECT_EQ(corre().creados, 1) << eventos();
    // 59.50 / 1.16 = 51.2931, so the freight row holds one unit at 51.2931 before tax.
    EXPECT_EQ(uno("SELECT UNIDADES, PRECIO_UNITARIO FROM DOCTOS_PV_DET WHERE ARTICULO_ID = " + std::to_string(artFlete)),
              "1.00000 | 51.293100");  // 59.50 with its 16 % tax
}

TEST_F(LinioPullTest, AnUnknownTypeResolvesTheConsigneeAndWritesNothing) {
    // An unknown type still resolves the consignee, whose name line is logged, but writes and
    // marks nothing.
    cfg().TipoDocto = "X";
    pedidos(1);
    EXPECT_EQ(corre().creados, 0);
    EXPECT_TRUE(registrada("Ana 1001")) << eventos();
    EXPECT_EQ(cuantas("DOCTOS_PV") + cuantas("DOCTOS_VE") + cuantas("ZELTAR_VENTAS_PROCESADAS") +
                  cuantas("ZELTAR_DOCTOS_DET_TEMP"),
              0);
}

TEST_F(LinioPullTest, AMissingWarehouseListEndsThePull) {
    // Option 'L' with no warehouse list fails the check, so the pull ends before any request
    // reaches the fake.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_ALMACEN = 'L' WHERE TIENDA_LINEA_ID = :T", {{"T", idTienda}});
    pedidos(1);
    corre();
    EXPECT_TRUE(registrada("Seleccione los almacenes para el calculo de existencias."));
    EXPECT_TRUE(registrada("No fue posible sincronizar documentos, revise su configuración.  "));
    EXPECT_TRUE(contiene("Inicia sincronización con Linio. "));
    EXPECT_TRUE(linio.store().requests().empty());
}

// Each sales document gets the salesperson of its own buyer, not the first order's.
TEST_F(LinioPullTest, EachSalesOrderGetsItsOwnCustomersSalesperson) {
    // Two customers named like the consignees of orders 1001 and 1002, each with its own
    // salesperson.
    int64_t v1 = 0, v2 = 0;
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        v1 = seed::seller(tr, "Vendedor Uno");
        v2 = seed::seller(tr, "Vendedor Dos");
        seed::customer(tr, {.name = "Ana 1001", .sellerId = v1});
        seed::customer(tr, {.name = "Ana 1002", .sellerId = v2});
        tr.commit();
    }
    cfg().TipoDocto = "P";
    pedidos(2);
    EXPECT_EQ(corre().creados, 2) << eventos();
    EXPECT_THAT(filas("SELECT C.NOMBRE, D.VENDEDOR_ID FROM DOCTOS_VE D JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID "
                      "ORDER BY D.DOCTO_VE_ID"),
                ElementsAre("Ana 1001 | " + std::to_string(v1), "Ana 1002 | " + std::to_string(v2)));
}

TEST_F(LinioPullTest, NoticesStayQueued) {
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    // Notices are on globally, yet this pull has them off: no mail arrives and the notice row
    // stays queued.
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    pedidos(1);
    EXPECT_EQ(corre().creados, 1);
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_X_NOTIFICAR"), 1);
}

// Order 3's items request fails: the others are written, and the next run writes order 3 alone.
TEST_F(LinioPullTest, AFailedOrderIsWrittenOnceByTheNextRun) {
    pedidos(6);
    bool falla = true;
    // Only order 1003's items request answers 500, and only while falla is true.
    linio.hook(R::OrderItems, [&falla](const testkit::RecordedRequest& r) -> std::optional<Reply> {
        if (falla && r.queryParam("OrderId") == "1003") return Reply::json(500, "");
        return std::nullopt;
    });
    // The first run writes five orders, the second writes 1003 alone, and the third finds nothing
    // new.
    EXPECT_EQ(corre().creados, 5);
    EXPECT_TRUE(contiene("Error al procesar documento 1003: "));
    falla = false;
    EXPECT_EQ(corre().creados, 1);
    EXPECT_EQ(corre().creados, 0);
    EXPECT_THAT(marcas(), ElementsAre("1001", "1002", "1003", "1004", "1005", "1006"));
    foliosContiguos(6);
}

// 201 orders; in the first run the count or page 2 is refused: one line says so, what was read is
// written, and the next run writes the rest once.
TEST_F(LinioPullTest, ARefusedCountOrPageSaysSoAndTheNextRunWritesTheRest) {
    struct Caso {
        const char* nombre;
        int falla;  // the Orders request that answers 500: 1 the count, 3 page 2
        std::string linea;
        std::vector<std::string> offsets;  // of the pages asked after the count
        int escritos;
    };
    // A refused count leaves offsets 0 and 100, so 200 of 201 orders are written. Refusing the
    // third Orders request loses page 2 (offset 100) out of four, so 201 − 100 = 101 are written.
    const Caso casos[] = {
        {"conteo", 1,
         "No fue posible leer el total de pedidos en Linio; solo se consultan las dos primeras páginas y los demás "
         "pedidos quedan para una siguiente sincronización.",
         {"0", "100"}, 200},
        {"página 2", 3,
         "No fue posible leer la página 2 de 4 de pedidos de Linio; sus pedidos quedan para una siguiente "
         "sincronización.",
         {"0", "100", "200", "300"}, 101},
    };
    pedidos(201);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Marks are cleared so each case starts with all 201 orders pending.
        ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
        const size_t antes = linio.requestsOf(R::Orders).size();
        std::atomic<int> n = 0;  // the fake answers on its own thread
        linio.hook(R::Orders, [&](const testkit::RecordedRequest&) -> std::optional<Reply> {
            if (++n == c.falla) return Reply::json(500, R"({"message":"caído"})");
            return std::nullopt;
        });
        ctx.mEventos.clear();
        EXPECT_EQ(corre().creados, c.escritos) << eventos();
        const auto& l = ctx.mEventos.lines();
        EXPECT_EQ(std::count(l.begin(), l.end(), c.linea), 1) << eventos();
        EXPECT_FALSE(contiene("Error al sincronizar Pedidos"));
        connectors::test::compruebaNotaDeIntentos(l, {c.escritos});  // kept: no note
        const auto pedidas = linio.requestsOf(R::Orders);
        std::vector<std::string> offsets;
        for (size_t i = antes + 1; i < pedidas.size(); ++i) offsets.push_back(pedidas[i].queryParam("Offset").value_or("?"));
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), c.escritos);

        // Without the hook the next run writes the remaining 201 − escritos orders, and the
        // refusal line is not repeated.
        linio.hook(R::Orders, nullptr);
        ctx.mEventos.clear();
        EXPECT_EQ(corre().creados, 201 - c.escritos) << eventos();
        EXPECT_FALSE(contiene(c.linea));
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"), "201 | 201");
    }
}

// A consignee that cannot be added says so; the order is left out and the next one written.
TEST_F(LinioPullTest, AFailedConsigneeLeavesTheOrderOut) {
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        // Order 1002's consignee already exists as a customer, so only order 1001 needs a new
        // customer, which cannot be created.
        seed::customer(tr, {.name = "Ana 1002"});
        tr.commit();
    }
    // Without a default payment term no customer can be created.
    ejecuta("UPDATE CONDICIONES_PAGO SET ES_PREDET = 'N'");
    pedidos(2);
    EXPECT_EQ(corre().creados, 1) << eventos();
    const auto& l = ctx.mEventos.lines();
    // The failure line is followed by the bare consignee name.
    const auto en = std::find(l.begin(), l.end(), "No fue posible agregar la dirección para el cliente: Ana 1001");
    ASSERT_NE(en, l.end()) << eventos();
    ASSERT_NE(en + 1, l.end());
    EXPECT_EQ(*(en + 1), "Ana 1001");
    EXPECT_THAT(marcas(), ElementsAre("1002"));
    // The refused order leaves no staged rows behind.
    EXPECT_EQ(uno("SELECT COUNT(*) FROM ZELTAR_DOCTOS_DET_TEMP WHERE ID_TIENDA = '1001'"), "0");
}

// A failed step of the document writer fails its order with the step's line; nothing of the order is
// written or marked, and once the cause is gone the next run writes it.
TEST_F(LinioPullTest, AFailedWriterStepLeavesTheOrderOut) {
    // The shared helper drives each writer failure; this call supplies how an order is added, how
    // a run is made and which line the failure must produce.
    testkit::compruebaFallosEscritor(
        database, ctx, cfg(),
        {.agregaPedido =
             [this](int n) {
                 const std::string id = std::to_string(1000 + n);
                 linio.addOrder(FakeLinio::order(id), {FakeLinio::item("SKU-1", "100", "1")});
                 return id;
             },
         .corre = [this] { return corre().creados; },
         .linea = [](const testkit::FalloEscritor& f, const std::string& id) -> testkit::LineaDeFallo {
             // The expected text uses the same lead-in that pedidoADocumento passes to
             // textoFalloEscritura.
             return {"Error al procesar documento " + id + ": " +
                     testkit::pasoHabitual(f, "Ocurrió al agregar el detalle del pedido ")};
         }});
}

TEST_F(LinioPullTest, AKilledPullLeavesNothingAndTheRerunWritesEachOrderOnce) {
    // In the child process the pull runs against the fake's port; the parent kills the child once
    // it reports "Procesando venta 1004".
    if (testkit::isChild()) {
        preparaHijo(ctx, cfg(), "sellercenter.example.com");
        corre();
        return;
    }
    pedidos(6);
    const auto hijo = testkit::runChild("Procesando venta 1004", valoresHijo(linio.store().port()));
    ASSERT_TRUE(hijo.killed) << ::testing::PrintToString(hijo.lines);
    // The child created the third document, yet no processed mark survived the kill; the rerun
    // then writes all six with folios starting again at A00000001.
    EXPECT_EQ(std::count(hijo.lines.begin(), hijo.lines.end(), "Documento creado: A00000003"), 1);
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(corre().creados, 6);
    EXPECT_EQ(corre().creados, 0);
    foliosContiguos(6);
}

using connectors::test::Salto;

// Runs the store-text scenario once for each line-break kind.
class LinioStoreTexts : public LinioPullTest, public ::testing::WithParamInterface<Salto> {};

// An order key, a buyer name, an item title and Linio's error page holding a line break or a tab: each
// stands in its line with the break as spaces and none starts a line of its own; the message of an
// article Ordaxis lacks keeps its lines.
TEST_P(LinioStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    // The order key and the buyer's first name each carry the break.
    nlohmann::json escrito = FakeLinio::order(conSalto("1001", s));
    escrito["AddressBilling"]["FirstName"] = conSalto("Eva", s);
    linio.addOrder(escrito, {FakeLinio::item("SKU-1", "100.00", "1")});
    nlohmann::json articulo = FakeLinio::item("NOEXISTE", "100.00", "1");
    articulo["title"] = conSalto("Taza", s);
    linio.addOrder(FakeLinio::order("1002"), {articulo});
    corre();
    // The missing article's message keeps its own lines, with the title flattened.
    compruebaArticuloFaltante(ctx.mEventos.lines(), "  artículo no encontrado en Ordaxis: ", aplanado("Taza", s),
                              "NOEXISTE");
    // The next run's Orders request fails with a body that holds the break.
    linio.script(FakeLinio::Route::Orders, {Reply{.status = 500, .body = conSalto("Fallo", s)}});
    corre();
    // Neither the event log nor the store log may have a line starting with any of the flattened
    // texts.
    compruebaSinLineasAjenas({ctx.mEventos.text(), ctx.gLogEvento},
                             {aplanado("1001", s), aplanado("Eva", s), aplanado("Taza", s), aplanado("Fallo", s)}, s);
}

INSTANTIATE_TEST_SUITE_P(Saltos, LinioStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::linio::test
