// The eBay order pull against the fake eBay Trading API.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/ebay/ebay_test_support.h"
#include "tests/support/child_run.h"
#include "tests/support/plans.h"
#include "tests/support/writer_failures.h"

namespace sorvex::engine::ebay::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testkit::EbayCall;
using testkit::EbayOrder;
using testkit::EbayTransaction;
using testkit::FakeEbay;
using testkit::Reply;

// Seeds one cashier, cash register, sales series, seller, customer, shipping method and two
// articles, then sets the eBay settings for a point-of-sale account. The helpers run a pull and
// read back its log lines and the processed-order marks.
class EbayOrdersTest : public EbayDbTest {
protected:
    // Ids returned by seeding, so tests can compare them with the rows the pull writes; each stays
    // 0 until the constructor runs.
    int64_t caja = 0, cajero = 0, cliente = 0, vendedor = 0, via = 0;
    int64_t art1 = 0, art2 = 0;

    EbayOrdersTest() {
        // Seeding needs this open; it is committed at the end of seeding, so the seeded rows are
        // in place before any pull reads them.
        if (!tr().isActive()) tr().start();
        cajero = seed::cashier(tr());
        // Documents of this register take the "EB" series, so the first point-of-sale document a
        // test writes is expected as EB0000001, the second as EB0000002, and so on.
        caja = seed::cashRegister(tr(), {.name = "Caja eBay", .warehouseId = almacen, .docType = 'O', .series = "EB"});
        // Series "PE" with type 'P' is where sales orders take their folios; the first one written
        // is expected as PE0000001.
        seed::salesSeries(tr(), "PE", 'P');
        // The customer below carries this seller, and the sales-order test expects VENDEDOR_ID to
        // equal it, so the order takes its seller from the customer.
        vendedor = seed::seller(tr(), "Vendedor de la cuenta");
        cliente = seed::customer(tr(), {.name = "Cliente eBay", .sellerId = vendedor}).id;
        // The sales-order test expects this id as VIA_EMBARQUE_ID of the written order.
        via = seed::shippingMethod(tr(), "Paquetería");
        // The keys SKU-1 and SKU-2 are what order lines match by default: orden() uses SKU-1 and
        // muchas() alternates between both.
        art1 = seed::article(tr(), {.key = "SKU-1", .name = "Martillo"});
        art2 = seed::article(tr(), {.key = "SKU-2", .name = "Pinzas"});
        tr().commit();

        EbaySettings& e = ctx.stores.ebay;
        // "O" writes point-of-sale documents; tests that need sales orders switch this to "P".
        e.TipoDocto = "O";
        e.CajaID = static_cast<int>(caja);
        e.CajeroID = static_cast<int>(cajero);
        e.IdAlmacen = static_cast<int>(almacen);
        e.Serie = "PE";
        // As the settings loader leaves a point-of-sale account: one customer per buyer.
        e.NueCliConsig = "N";
        e.ClienteID = 0;
        e.CompUni = "N";
        e.AgregarSerieLote = "N";
        // The manual period covers whole days, from midnight of its first day to the last second
        // of its last day.
        ctx.dbdtpFechaIni = {2026, 12, 1, 0, 0, 0, 0};
        ctx.dbdtpFechaFin = {2026, 12, 13, 23, 59, 59, 0};
        // A fixed server clock inside the period's last day, so a run never depends on the wall
        // clock.
        ctx.relojServidor = [] { return db::Timestamp{2026, 12, 13, 18, 0, 0, 0}; };
    }

    // Builds an order with the given id and lines, one SKU-1 line by default; every other field
    // keeps the EbayOrder default, whose buyer name the first test expects to become customer JUAN
    // PÉREZ.
    static EbayOrder orden(const std::string& id, std::vector<EbayTransaction> lineas = {{.sku = "SKU-1"}}) {
        EbayOrder o;
        o.orderId = id;
        o.transactions = std::move(lineas);
        return o;
    }
    static std::vector<EbayOrder> muchas(int n) {
        std::vector<EbayOrder> out;
        char id[32];
        for (int i = 1; i <= n; ++i) {
            std::snprintf(id, sizeof id, "ORD-%03d", i);
            out.push_back(orden(id, {{.sku = i % 2 ? "SKU-1" : "SKU-2", .quantity = "2", .price = "15.25"}}));
        }
        return out;
    }

    // A document run of the manual period; the lines it wrote.
    std::vector<std::string> pull() {
        // Commits whatever a test left open so the run sees it, and clears the event buffer so
        // lines() returns only this run's lines.
        if (tr().isActive()) tr().commit();
        ctx.mEventos.clear();
        worker.Documentos(2);
        return lines();
    }
    // The lines after the account check's start line.
    std::vector<std::string> despuesDelInicio() {
        std::vector<std::string> out;
        bool inicio = false;
        for (const std::string& l : lines()) {
            if (inicio) out.push_back(l);
            if (l.rfind("Inicia sincronización con eBay", 0) == 0) inicio = true;
        }
        return out;
    }
    // The processed marks as formatted rows ordered by order id; marca() builds one expected row,
    // with the fixture's store id and type "O" unless told otherwise.
    std::vector<std::string> marcas() {
        return rows("SELECT ID_TIENDA, FOLIO_ORDAXIS, TIPO_DOCTO, TIENDA_LINEA_ID FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA");
    }
    std::string marca(const std::string& id, const std::string& folio, const char* tipo = "O") {
        return id + " | " + folio + " | " + tipo + " | " + std::to_string(tienda);
    }
};

// Runs twice: first as a point-of-sale account, then as a sales account with a named customer.
// Each run must write one document, one mark and one store-log row.
TEST_F(EbayOrdersTest, PointOfSaleAndSalesOrdersAreWrittenWithFoliosAndMarks) {
    // The expected detail below traces from these lines: 2 × 10.50 gives TOTAL_PARTIDA 21.00 for
    // SKU-1, and 1 × 3 gives 3.00 for SKU-2, each with no store commission.
    ebay.setOrders({orden("11-001", {{.sku = "SKU-1", .quantity = "2", .price = "10.50"}, {.sku = "SKU-2", .quantity = "1", .price = "3"}})});
    pull();
    EXPECT_TRUE(logged("Documento creado: EB0000001")) << ::testing::PrintToString(lines());
    EXPECT_THAT(marcas(), ElementsAre(marca("11-001", "EB0000001")));
    EXPECT_THAT(rows("SELECT D.FOLIO, D.TIPO_DOCTO, D.CLIENTE_ID > 0, C.NOMBRE FROM DOCTOS_PV D "
                     "JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID"),
                ElementsAre("EB0000001 | O | true | JUAN PÉREZ"));
    EXPECT_THAT(rows("SELECT ARTICULO_ID, UNIDADES, PRECIO_UNITARIO, TOTAL_PARTIDA, COMISION_TIENDA FROM "
                     "ZELTAR_DOCTOS_DET_TEMP ORDER BY ARTICULO_ID"),
                ElementsAre(std::to_string(art1) + " | 2.00000 | 10.500000 | 21.000000 | 0.000000",
                            std::to_string(art2) + " | 1.00000 | 3.000000 | 3.000000 | 0.000000"));
    EXPECT_TRUE(logged("Se crearon 1 documento(s)"));

    // Switches to sales orders charged to one existing customer ("C" with a customer id) instead
    // of one customer per buyer.
    ctx.stores.ebay.TipoDocto = "P";
    ctx.stores.ebay.NueCliConsig = "C";
    ctx.stores.ebay.ClienteID = static_cast<int>(cliente);
    ebay.setOrders({orden("11-002")});
    pull();
    // The order id is expected in both DESCRIPCION and ORDEN_COMPRA, along with the seeded
    // customer, its seller and the seeded shipping method.
    const auto ve = rows("SELECT FOLIO, TIPO_DOCTO, CLIENTE_ID, VENDEDOR_ID, VIA_EMBARQUE_ID, DESCRIPCION, ORDEN_COMPRA "
                         "FROM DOCTOS_VE");
    ASSERT_EQ(ve.size(), 1u);
    EXPECT_EQ(ve[0], "PE0000001 | P | " + std::to_string(cliente) + " | " + std::to_string(vendedor) + " | " +
                         std::to_string(via) + " | 11-002 | 11-002");
    EXPECT_TRUE(logged("Documento creado: PE0000001"));
    EXPECT_THAT(marcas(), Contains(marca("11-002", "PE0000001", "P")));
    // One log row per run; the second row holds that run's lines, each ending in CR, and its type
    // is "D".
    const auto log = rows("SELECT TIPO, LOG FROM ZELTAR_LOG_EVENTOS ORDER BY LOG_EVENTO_ID");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_THAT(log[1], HasSubstr("Procesando venta 11-002\r"));
    EXPECT_THAT(log[1], HasSubstr("Se crearon 1 documento(s)\r"));
    EXPECT_EQ(log[1].substr(0, 4), "D | ");
    EXPECT_TRUE(ebay.problems().empty()) << ::testing::PrintToString(ebay.problems());
}

// A second pull of an already marked order must not mention it at all; only the count line follows
// the start line.
TEST_F(EbayOrdersTest, AnOrderWithAProcessedMarkLeavesNoLine) {
    ebay.setOrders({orden("11-001")});
    pull();
    ASSERT_EQ(marcas().size(), 1u);
    pull();
    for (const std::string& l : lines()) EXPECT_THAT(l, Not(HasSubstr("11-001")));
    EXPECT_THAT(despuesDelInicio(), ElementsAre("Se crearon 0 documento(s)"));
}

TEST_F(EbayOrdersTest, LinesThatMatchNoArticleKeepTheOrderOut) {
    struct Case {
        const char* name;
        std::vector<EbayTransaction> lineas;
        std::vector<std::string> esperadas;
    };
    // The hint line closes every case's list of expected lines.
    const std::string hint =
        "*Para asociar un artículo existente en Mercado libre con uno en Ordaxis debe asignar la misma clave de "
        "Mercado libre a una de las claves del articulo en Ordaxis.*";
    const Case cases[] = {
        {"una encontrada y una no",
         {{.sku = "SKU-1"}, {.sku = "NO-EXISTE", .title = "Serrucho"}},
         {"  artículo no encontrado en Ordaxis: ", "    Nombre: Serrucho", "    Clave:  NO-EXISTE", hint}},
        {"sin SKU", {{.sku = "", .title = "Sin clave"}},
         {"  El artículo no cuenta con SKU en Mercado Libre: ", "    Nombre: Sin clave", hint}},
        {"sin transacciones", {}, {hint}},
    };
    // Nothing is marked in any case, so X-1 is pulled again by each case and must still be left
    // out whole, with no document and no detail row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ebay.setOrders({orden("X-1", c.lineas)});
        pull();
        std::vector<std::string> despues = despuesDelInicio();
        ASSERT_FALSE(despues.empty());
        EXPECT_THAT(despues.front(), HasSubstr(": Procesando venta X-1"));
        // The first line is checked by substring because it carries text before ": Procesando
        // venta"; it is dropped so the rest can be compared exactly.
        despues.erase(despues.begin());
        std::vector<std::string> esperadas = c.esperadas;
        esperadas.push_back("Se crearon 0 documento(s)");
        EXPECT_EQ(despues, esperadas);
        EXPECT_TRUE(marcas().empty());
        EXPECT_EQ(count("DOCTOS_PV"), 0);
        EXPECT_EQ(count("ZELTAR_DOCTOS_DET_TEMP"), 0);
    }
}

TEST_F(EbayOrdersTest, ASkuMatchesAListingLinkOrAnOrdaxisKey) {
    // Links the listing key 'ENLACE-9' to art2 for this store only, so K-2 matches through the
    // link while K-1 matches an article key directly.
    run("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, ID_TIENDA, STOCK_ENVIADO) "
        "VALUES (-1, :T, :A, 'ENLACE-9', 1)",
        {{"T", tienda}, {"A", art2}});
    ebay.setOrders({orden("K-1", {{.sku = "SKU-1"}}), orden("K-2", {{.sku = "ENLACE-9"}})});
    pull();
    EXPECT_THAT(rows("SELECT ID_TIENDA, ARTICULO_ID FROM ZELTAR_DOCTOS_DET_TEMP ORDER BY ID_TIENDA"),
                ElementsAre("K-1 | " + std::to_string(art1), "K-2 | " + std::to_string(art2)));
    EXPECT_EQ(marcas().size(), 2u);
    // The link is found through the index on the account and the store's id, whatever the number of
    // the account's listings.
    const auto planes = testkit::plansWith(testkit::preparedPlans(*ctx.connection), "FROM ZELTAR_ARTICULOS_ENVIADOS");
    EXPECT_EQ(planes.size(), 1u);
    for (const auto& [sql, plan] : planes) EXPECT_THAT(plan, HasSubstr("INDEX (ZELTAR_ARTICULOS_ENVIADOS_IDX2)")) << sql;
}

TEST_F(EbayOrdersTest, ASkuIsLookedUpOncePerRunAndAgainByTheNextRun) {
    int busquedas = 0;
    // Counts every statement that reads the link table during the pulls.
    ctx.connection->setStatementObserver([&](const std::string& sql) {
        if (sql.find("FROM ZELTAR_ARTICULOS_ENVIADOS") != std::string::npos) ++busquedas;
    });
    // Four orders but only two distinct SKUs, so two lookups prove each SKU is looked up once per
    // run.
    ebay.setOrders({orden("R-1", {{.sku = "SKU-1"}, {.sku = "ENLACE-9"}}), orden("R-2", {{.sku = "SKU-1"}}),
                    orden("R-3", {{.sku = "ENLACE-9"}}), orden("R-4", {{.sku = "SKU-1"}})});
    pull();
    EXPECT_EQ(busquedas, 2);
    // ENLACE-9 has no link yet, so R-1 and R-3 are both left out and only R-2 and R-4 get marks.
    EXPECT_EQ(times("    Clave:  ENLACE-9"), 2);  // a SKU not found is reported in each order that has it
    EXPECT_THAT(rows("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA"), ElementsAre("R-2", "R-4"));

    // A listing link made between runs is seen by the next run.
    run("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, ID_TIENDA, STOCK_ENVIADO) "
        "VALUES (-1, :T, :A, 'ENLACE-9', 1)",
        {{"T", tienda}, {"A", art2}});
    busquedas = 0;
    // R-2 and R-4 are marked and skipped; R-1 still has both SKUs, so the new run again makes two
    // lookups, proving no lookup result carries over from the run before.
    pull();
    // Cleared before the test ends, since the observer captures busquedas by reference.
    ctx.connection->setStatementObserver(nullptr);
    EXPECT_EQ(busquedas, 2);
    EXPECT_THAT(rows("SELECT ID_TIENDA, ARTICULO_ID FROM ZELTAR_DOCTOS_DET_TEMP WHERE ID_TIENDA IN ('R-1', 'R-3') "
                     "ORDER BY ID_TIENDA, ARTICULO_ID"),
                ElementsAre("R-1 | " + std::to_string(art1), "R-1 | " + std::to_string(art2), "R-3 | " + std::to_string(art2)));
}

TEST_F(EbayOrdersTest, OtherDocumentTypesWriteNothingAndSayNothing) {
    // Neither type writes anything: the test expects a zero count, no marks, no rows in either
    // document table and no line mentioning "Error".
    for (const char* tipo : {"V", "R"}) {
        SCOPED_TRACE(tipo);
        ctx.stores.ebay.TipoDocto = tipo;
        ebay.setOrders({orden("T-1"), orden("T-2")});
        pull();
        EXPECT_TRUE(logged("Se crearon 0 documento(s)"));
        EXPECT_TRUE(marcas().empty());
        EXPECT_EQ(count("DOCTOS_PV") + count("DOCTOS_VE") + count("ZELTAR_DOCTOS_DET_TEMP"), 0);
        for (const std::string& l : lines()) EXPECT_THAT(l, Not(HasSubstr("Error")));
    }
}

TEST_F(EbayOrdersTest, AnOrderWithoutABuyerNameGoesToSinNombre) {
    // An empty buyer name is expected to be logged as "Sin nombre" and stored as customer SIN
    // NOMBRE.
    EbayOrder o = orden("N-1");
    o.name = "";
    ebay.setOrders({o});
    pull();
    EXPECT_TRUE(logged("Sin nombre"));
    EXPECT_THAT(rows("SELECT C.NOMBRE FROM DOCTOS_PV D JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID"),
                ElementsAre("SIN NOMBRE"));
}

TEST_F(EbayOrdersTest, ALineWithoutPriceFailsItsOrderUntilThePriceIsThere) {
    // P-1 has a line without a price, so its failure line must name TransactionPrice; P-2 is still
    // written, as EB0000001.
    ebay.setOrders({orden("P-1", {{.sku = "SKU-1", .price = "20.00"}, {.sku = "SKU-2", .price = std::nullopt}}),
                    orden("P-2")});
    pull();
    bool linea = false;
    for (const std::string& l : lines())
        if (l.rfind("Error al procesar documento P-1: ", 0) == 0 && l.find("TransactionPrice") != std::string::npos) linea = true;
    EXPECT_TRUE(linea) << ::testing::PrintToString(lines());
    EXPECT_THAT(marcas(), ElementsAre(marca("P-2", "EB0000001")));
    EXPECT_THAT(rows("SELECT ID_TIENDA FROM ZELTAR_DOCTOS_DET_TEMP"), ElementsAre("P-2"));

    // With the price present P-1 is written as EB0000002, the next folio. P-2 is already marked
    // and is not written again.
    ebay.setOrders({orden("P-1", {{.sku = "SKU-1", .price = "20.00"}, {.sku = "SKU-2", .price = "7.00"}}), orden("P-2")});
    pull();
    EXPECT_THAT(marcas(), ElementsAre(marca("P-1", "EB0000002"), marca("P-2", "EB0000001")));
    EXPECT_THAT(rows("SELECT ARTICULO_ID, PRECIO_UNITARIO FROM ZELTAR_DOCTOS_DET_TEMP WHERE ID_TIENDA = 'P-1' ORDER BY 1"),
                ElementsAre(std::to_string(art1) + " | 20.000000", std::to_string(art2) + " | 7.000000"));
}

TEST_F(EbayOrdersTest, ALineOfZeroOrFewerUnitsFailsItsOrderOnly) {
    struct Caso {
        const char* cantidad;
        const char* mala;
        const char* buena;
    };
    // Each case pairs a bad order with a good one, so a zero or negative quantity fails only its
    // own order.
    const Caso casos[] = {{"0", "Q-1", "Q-2"}, {"-5", "Q-3", "Q-4"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cantidad);
        ebay.setOrders({orden(c.mala, {{.sku = "SKU-1", .quantity = c.cantidad}}), orden(c.buena)});
        pull();
        const std::string texto = std::string("Error al procesar documento ") + c.mala +
                                  ": La partida del artículo SKU-1 tiene " + c.cantidad +
                                  " unidades; no se escribió el pedido.";
        bool linea = false;
        for (const std::string& l : lines())
            if (l.rfind(texto, 0) == 0) linea = true;
        EXPECT_TRUE(linea) << ::testing::PrintToString(lines());
    }
    // After both runs only the good orders are marked, and no detail row with zero or fewer units
    // was written.
    EXPECT_THAT(rows("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY 1"), ElementsAre("Q-2", "Q-4"));
    EXPECT_THAT(rows("SELECT COUNT(*) FROM DOCTOS_PV_DET WHERE UNIDADES <= 0"), ElementsAre("0"));
}

TEST_F(EbayOrdersTest, EachSalesOrderOfNewBuyersGetsItsOwnCustomerAndSalesperson) {
    // Customers whose names match the buyers' names in upper case, each with its own seller, so
    // each new-buyer sales order must land on its own customer and that customer's seller.
    if (!tr().isActive()) tr().start();
    const int64_t v1 = seed::seller(tr(), "Vendedora Ana");
    const int64_t v2 = seed::seller(tr(), "Vendedor Beto");
    const int64_t c1 = seed::customer(tr(), {.name = "ANA LÓPEZ", .sellerId = v1}).id;
    const int64_t c2 = seed::customer(tr(), {.name = "BETO RUIZ", .sellerId = v2}).id;
    tr().commit();
    ctx.stores.ebay.TipoDocto = "P";
    ctx.stores.ebay.NueCliConsig = "N";
    ctx.stores.ebay.ClienteID = 0;
    EbayOrder a = orden("V-1"), b = orden("V-2");
    a.name = "Ana López";
    b.name = "Beto Ruiz";
    ebay.setOrders({a, b});
    pull();
    EXPECT_THAT(rows("SELECT ORDEN_COMPRA, CLIENTE_ID, VENDEDOR_ID FROM DOCTOS_VE ORDER BY ORDEN_COMPRA"),
                ElementsAre("V-1 | " + std::to_string(c1) + " | " + std::to_string(v1),
                            "V-2 | " + std::to_string(c2) + " | " + std::to_string(v2)))
        << ::testing::PrintToString(lines());
}

TEST_F(EbayOrdersTest, PointOfSaleOrdersNeverCarryAnotherOrdersCustomer) {
    // Two point-of-sale orders with different buyers must get two different customers, in folio
    // order.
    EbayOrder a = orden("C-1"), b = orden("C-2");
    a.name = "Carla Díaz";
    b.name = "Daniel Soto";
    ebay.setOrders({a, b});
    pull();
    EXPECT_THAT(rows("SELECT D.FOLIO, C.NOMBRE FROM DOCTOS_PV D JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID ORDER BY D.FOLIO"),
                ElementsAre("EB0000001 | CARLA DÍAZ", "EB0000002 | DANIEL SOTO"));
    // The account's customer setting is still 0 after the run, so no buyer's customer is kept in
    // the settings for the next order.
    EXPECT_EQ(ctx.stores.ebay.ClienteID, 0);
}

TEST_F(EbayOrdersTest, RunOutcomesWithoutOrders) {
    // Runs that read no order. Each case sets how the fake answers and lists the lines expected
    // after the start line; an empty list means one generic error line.
    struct Case {
        const char* name;
        std::function<void()> prepara;
        std::vector<std::string> esperadas;  // after the start line
    };
    const Case cases[] = {
        {"sin páginas", [] {}, {"Se crearon 0 documento(s)"}},
        {"página vacía",
         [&] {
             ebay.intercept([](const EbayCall& c) -> std::optional<Reply> {
                 // Only page 1 is answered here: one page, zero entries and an empty order array.
                 if (c.page != 1) return std::nullopt;
                 return Reply{200,
                              "<?xml version=\"1.0\"?><GetOrdersResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
                              "<PaginationResult><TotalNumberOfPages>1</TotalNumberOfPages><TotalNumberOfEntries>0"
                              "</TotalNumberOfEntries></PaginationResult><OrderArray>\n</OrderArray></GetOrdersResponse>"};
             });
         },
         {"No se encontraron resultados en el periodo indicado.", "Se crearon 0 documento(s)"}},
        {"primera llamada 500", [&] { ebay.intercept([](const EbayCall&) -> std::optional<Reply> { return FakeEbay::xmlError(500); }); },
         {"No fue posible leer el total de pedidos del periodo en eBay; sus pedidos quedan para una siguiente "
          "sincronización.",
          "Se crearon 0 documento(s)"}},
        {"sin respuesta",
         [&] {
             // An empty reply held for 20 seconds; the only line expected is the timeout advice,
             // with no count line after it.
             ebay.intercept([](const EbayCall&) -> std::optional<Reply> { return Reply{200, "", {}, std::chrono::seconds(20)}; });
         },
         {"Se agoto el tiempo de espera con eBay, utilice un periodo de búsqueda de documentos mas corto."}},
        {"respuesta que no es XML",
         [&] { ebay.intercept([](const EbayCall&) -> std::optional<Reply> { return Reply{200, "<GetOrdersResponse"}; }); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the interceptor so one case's answers never leak into the next.
        ebay.intercept(nullptr);
        c.prepara();
        pull();
        const auto despues = despuesDelInicio();
        if (c.esperadas.empty()) {
            ASSERT_EQ(despues.size(), 1u);
            EXPECT_THAT(despues[0], ::testing::StartsWith("Error al sincronizar Pedidos: "));
        } else {
            EXPECT_EQ(despues, c.esperadas);
        }
        // The newest store-log row must end with the run's last line. The text "ebay-token" must
        // appear neither in that row nor in the event text.
        const auto log = rows("SELECT FIRST 1 LOG FROM ZELTAR_LOG_EVENTOS ORDER BY LOG_EVENTO_ID DESC");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_THAT(log[0], HasSubstr(despues.back() + "\r"));
        EXPECT_THAT(log[0], Not(HasSubstr("ebay-token")));
        EXPECT_THAT(ctx.mEventos.text(), Not(HasSubstr("ebay-token")));
    }
}

TEST_F(EbayOrdersTest, MissingSettingsEndTheRunBeforeAnyRequest) {
    // Nulling the store's PRECIO_EMPRESA_ID leaves the settings incomplete. The run must stop with
    // the configuration message before making any request, so nothing is marked.
    run("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = NULL WHERE TIENDA_LINEA_ID = :T", {{"T", tienda}});
    ebay.setOrders({orden("M-1")});
    pull();
    EXPECT_TRUE(logged("No fue posible sincronizar documentos, revise su configuración.  "));
    EXPECT_EQ(store.requestCount(), 0u);
    EXPECT_TRUE(marcas().empty());
}

TEST_F(EbayOrdersTest, WithNoticesOnNothingIsMailedAndTheNoticeRowsStay) {
    // Notices on: the order is written and its notice row stays, yet no line says a message was
    // sent or that no mail account is set.
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    ebay.setOrders({orden("A-1")});
    pull();
    EXPECT_EQ(marcas().size(), 1u);
    EXPECT_EQ(count("ZELTAR_DOCTOS_X_NOTIFICAR"), 1);
    for (const std::string& l : lines()) {
        EXPECT_THAT(l, Not(HasSubstr("Mensaje Enviado")));
        EXPECT_THAT(l, Not(HasSubstr("No se ha configurado una cuenta")));
    }
}

// 120 orders on three pages; a GetOrders call answers 500 in the first run: its orders (all of them
// when the first call fails) are passed over with one line, what was read is committed, and the next
// run writes the rest once.
TEST_F(EbayOrdersTest, AFailedPageIsWrittenOnceByTheNextRun) {
    struct Case {
        const char* name;
        bool primera;  // the first call fails, else page 2
        std::string linea;
        int escritos;
    };
    const Case cases[] = {
        {"primera llamada", true,
         "No fue posible leer el total de pedidos del periodo en eBay; sus pedidos quedan para una siguiente "
         "sincronización.",
         0},
        {"página 2 de 3", false,
         "No fue posible leer la página 2 de 3 de pedidos de eBay; sus pedidos quedan para una siguiente "
         "sincronización.",
         70},
    };
    // The same 120 orders serve both cases; every case clears marks and documents first, detail
    // rows before their headers.
    ebay.setOrders(muchas(120));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
        run("DELETE FROM DOCTOS_PV_DET");
        run("DELETE FROM DOCTOS_PV");
        int llamadas = 0;
        // Only GetOrders calls are counted. The "primera" case fails call 1, the other fails page
        // 2; any other call gets the fake's normal reply.
        ebay.intercept([&](const EbayCall& call) -> std::optional<Reply> {
            if (call.name != "GetOrders") return std::nullopt;
            ++llamadas;
            // With page 2 failing, ORD-051 to ORD-100 are skipped, so page 1 gives 50 orders and
            // page 3 gives 20: 70 written. A failed first call writes 0.
            if (c.primera ? llamadas == 1 : call.page == 2) return FakeEbay::xmlError(500);
            return std::nullopt;
        });
        pull();
        EXPECT_EQ(times(c.linea), 1) << ::testing::PrintToString(lines());
        EXPECT_TRUE(logged("Se crearon " + std::to_string(c.escritos) + " documento(s)"));
        connectors::test::compruebaNotaDeIntentos(lines(), {c.escritos});  // kept: no note
        for (const std::string& l : lines()) EXPECT_THAT(l, Not(HasSubstr("Error al sincronizar Pedidos")));
        const auto log = rows("SELECT FIRST 1 LOG FROM ZELTAR_LOG_EVENTOS ORDER BY LOG_EVENTO_ID DESC");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_THAT(log[0], HasSubstr(c.linea + "\r"));
        // One mark per written order, and none for the failed page's range.
        EXPECT_EQ(marcas().size(), static_cast<size_t>(c.escritos));
        EXPECT_TRUE(rows("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS WHERE ID_TIENDA BETWEEN 'ORD-051' AND 'ORD-100'")
                        .empty());

        // With the fault gone, the next run writes the rest once: 50 in the page 2 case, 120 in
        // the first-call case. The test then expects 120 marks with distinct ids and folios, each
        // joined to a point-of-sale document.
        ebay.intercept(nullptr);
        pull();
        EXPECT_TRUE(logged("Se crearon " + std::to_string(120 - c.escritos) + " documento(s)"));
        EXPECT_FALSE(logged(c.linea));
        EXPECT_EQ(rows("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA), COUNT(DISTINCT FOLIO_ORDAXIS) FROM ZELTAR_VENTAS_PROCESADAS"),
                  std::vector<std::string>{"120 | 120 | 120"});
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS V JOIN DOCTOS_PV D ON D.FOLIO = V.FOLIO_ORDAXIS"),
                  std::vector<std::string>{"120"});
    }
}

// The consignee is looked up by the name as eBay sends it: only a name of blanks becomes empty.
TEST_F(EbayOrdersTest, TheConsigneeIsFoundByItsNameAsSent) {
    if (!tr().isActive()) tr().start();
    // The stored consignee keeps its leading and trailing blanks, matching the buyer name below
    // exactly.
    const int64_t guardada = seed::address(tr(), cliente, {.consignee = " Juan Pérez "});
    tr().commit();
    ctx.stores.ebay.TipoDocto = "P";
    ctx.stores.ebay.NueCliConsig = "C";
    ctx.stores.ebay.ClienteID = static_cast<int>(cliente);
    // Counted before the pull, so the check at the end proves the run made no new address and
    // reused the stored one.
    const int64_t direcciones = count("DIRS_CLIENTES");
    EbayOrder o = orden("J-1");
    o.name = " Juan Pérez ";
    ebay.setOrders({o});
    pull();
    EXPECT_TRUE(logged(" Juan Pérez "));
    EXPECT_THAT(rows("SELECT DIR_CLI_ID FROM DOCTOS_VE"), ElementsAre(std::to_string(guardada)))
        << ::testing::PrintToString(lines());
    EXPECT_EQ(count("DIRS_CLIENTES"), direcciones);
}

// A failing consignee step says why and leaves the order out; the next order is written.
TEST_F(EbayOrdersTest, AFailedConsigneeLeavesTheOrderOut) {
    // Without a default payment term no customer can be created.
    run("UPDATE CONDICIONES_PAGO SET ES_PREDET = 'N'");
    if (!tr().isActive()) tr().start();
    // Beto Ruiz already exists, so F-2 needs no new customer. Ana López does, and creating her
    // fails for want of a default payment term.
    seed::customer(tr(), {.name = "Beto Ruiz"});
    tr().commit();
    EbayOrder a = orden("F-1"), b = orden("F-2");
    a.name = "Ana López";
    b.name = "Beto Ruiz";
    ebay.setOrders({a, b});
    pull();
    const std::string aviso = "Aviso: Error al asignar el cliente: No existe una condición de pago predeterminada en Ordaxis.";
    const std::vector<std::string> l = lines();
    // The warning line must be followed by the buyer's name on a line of its own, and both must
    // appear in the store log separated by CR.
    const auto en = std::find(l.begin(), l.end(), aviso);
    ASSERT_NE(en, l.end()) << ::testing::PrintToString(l);
    ASSERT_NE(en + 1, l.end());
    EXPECT_EQ(*(en + 1), "Ana López");
    const auto log = rows("SELECT FIRST 1 LOG FROM ZELTAR_LOG_EVENTOS ORDER BY LOG_EVENTO_ID DESC");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr(aviso + "\rAna López\r"));
    // F-1 took no folio: F-2, processed after it, is still EB0000001.
    EXPECT_THAT(marcas(), ElementsAre(marca("F-2", "EB0000001")));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ZELTAR_DOCTOS_DET_TEMP WHERE ID_TIENDA = 'F-1'"), std::vector<std::string>{"0"});
}

// A failed step of the document writer fails its order with the step's line, in the store log too;
// nothing of the order is written or marked, and once the cause is gone the next run writes it.
TEST_F(EbayOrdersTest, AFailedWriterStepLeavesTheOrderOut) {
    EbaySettings& e = ctx.stores.ebay;
    // The callbacks set up one order W-n per round (agregaPedido), run a pull and count its
    // "Documento creado" lines (corre), build the failure line expected for the order (linea),
    // choose the customer mode by the failure's document type (prepara), and check the store log
    // and zero count (ademas).
    testkit::compruebaFallosEscritor(
        database, ctx, e,
        {.agregaPedido =
             [this](int n) {
                 const std::string id = "W-" + std::to_string(n);
                 ebay.setOrders({orden(id)});
                 return id;
             },
         .corre =
             [this] {
                 const auto l = pull();
                 return static_cast<int>(std::count_if(l.begin(), l.end(), [](const std::string& x) {
                     return x.starts_with("Documento creado: ");
                 }));
             },
         .linea = [](const testkit::FalloEscritor& f, const std::string& id) -> testkit::LineaDeFallo {
             return {"Error al procesar documento " + id + ": " +
                     testkit::pasoHabitual(f, "Ocurrió al agregar el detalle del pedido ")};
         },
         // A sales account names its customer; a point-of-sale one makes one per buyer.
         .prepara =
             [&](const testkit::FalloEscritor& f) {
                 // A sales account ("P") is charged to the seeded customer; any other type makes
                 // one customer per buyer.
                 const bool ventas = std::string(f.tipo) == "P";
                 e.NueCliConsig = ventas ? "C" : "N";
                 e.ClienteID = ventas ? static_cast<int>(cliente) : 0;
             },
         .ademas =
             [this](const testkit::FalloEscritor&, const std::string&, const std::string& linea) {
                 const auto log = rows("SELECT FIRST 1 LOG FROM ZELTAR_LOG_EVENTOS ORDER BY LOG_EVENTO_ID DESC");
                 ASSERT_EQ(log.size(), 1u);
                 EXPECT_THAT(log[0], HasSubstr(linea + "\r"));
                 EXPECT_TRUE(logged("Se crearon 0 documento(s)"));
             }});
}

// The pull is killed at the first order of page 3: nothing of that run is durable, and a new process
// writes each of the 120 orders exactly once.
TEST_F(EbayOrdersTest, AKilledPullIsWrittenExactlyOnceByTheNextProcess) {
    ebay.setOrders(muchas(120));
    // Child branch: it attaches to the parent's database, takes the parent's ids from the child
    // values, echoes its events and pulls until it is killed.
    if (testkit::isChild()) {
        // The old transaction is dropped before the connection it was made on is replaced; a new
        // one is then made on the attached connection.
        ctx.trTrans.reset();
        ctx.connection = testkit::attachParentDatabase(database.params());
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        tienda = std::stoi(testkit::childValue("TIENDA"));
        ctx.stores.ebay.CajaID = std::stoi(testkit::childValue("CAJA"));
        ctx.stores.ebay.CajeroID = std::stoi(testkit::childValue("CAJERO"));
        ctx.stores.ebay.IdAlmacen = std::stoi(testkit::childValue("ALMACEN"));
        testkit::echo(ctx.mEventos);
        worker.Documentos(2);
        return;
    }
    // The child is passed the line of ORD-101, the first order of page 3, together with the
    // database path and the ids it needs.
    const testkit::ChildRunResult hijo = testkit::runChild(
        "Procesando venta ORD-101", {{"DB", database.path().string()},
                                     {"TIENDA", std::to_string(tienda)},
                                     {"CAJA", std::to_string(caja)},
                                     {"CAJERO", std::to_string(cajero)},
                                     {"ALMACEN", std::to_string(almacen)}});
    ASSERT_TRUE(hijo.killed) << ::testing::PrintToString(hijo.lines);
    // The child reached ORD-100, yet nothing is marked or written, so none of its work was
    // committed.
    EXPECT_THAT(hijo.lines, Contains(HasSubstr("Procesando venta ORD-100")));
    EXPECT_TRUE(marcas().empty());
    EXPECT_EQ(count("DOCTOS_PV"), 0);

    pull();
    EXPECT_TRUE(logged("Se crearon 120 documento(s)"));
    // A second pull writes 0, and folios run EB0000001 to EB0000120 with no gap, so the killed run
    // consumed no folio.
    pull();
    EXPECT_TRUE(logged("Se crearon 0 documento(s)"));
    EXPECT_EQ(rows("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"),
              std::vector<std::string>{"120 | 120"});
    EXPECT_EQ(rows("SELECT COUNT(*), COUNT(DISTINCT FOLIO), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"),
              std::vector<std::string>{"120 | 120 | EB0000001 | EB0000120"});
}

using connectors::test::Salto;

// The store-text test is run once for each kind of line break in kSaltos.
class EbayStoreTexts : public EbayOrdersTest, public ::testing::WithParamInterface<Salto> {};

// An order id, a buyer name and item titles (one of an article Ordaxis lacks, one of a sale without its
// price, which the order's failure line names) holding a line break or a tab: each stands in its line
// with the break as spaces and none starts a line of its own, in the event log nor in the stored store
// log; the message of an article Ordaxis lacks keeps its lines.
TEST_P(EbayStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    // ORD-1 is written normally, ORD-2's article is missing and ORD-3 has neither SKU nor price,
    // so the break reaches the written, missing-article and failure lines.
    EbayOrder escrita = orden(conSalto("ORD-1", s));
    escrita.name = conSalto("Eva", s);
    ebay.setOrders({escrita, orden("ORD-2", {{.sku = "NOEXISTE", .title = conSalto("Taza", s)}}),
                    orden("ORD-3", {{.sku = "", .title = conSalto("Vaso", s), .price = std::nullopt}})});
    pull();
    // XML reads a CR LF as one LF.
    const Salto leido = s.texto == "\r\n" ? Salto{s.nombre, "\n"} : s;
    // The missing-article message must keep its own lines, with the title flattened.
    compruebaArticuloFaltante(lines(), "  artículo no encontrado en Ordaxis: ", aplanado("Taza", leido), "NOEXISTE");
    // Checks the event text and every stored log row together, so a break leaks into neither.
    std::vector<std::string> textos = {ctx.mEventos.text()};
    for (const std::string& fila : rows("SELECT LOG FROM ZELTAR_LOG_EVENTOS")) textos.push_back(fila);
    compruebaSinLineasAjenas(
        textos, {aplanado("ORD-1", leido), aplanado("Eva", leido), aplanado("Taza", leido), aplanado("Vaso", leido)}, leido);
}

// Each instance is named by nombreSalto.
INSTANTIATE_TEST_SUITE_P(Saltos, EbayStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::ebay::test
