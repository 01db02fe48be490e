// The order pull of one account as a whole: paging, orders passed over, the four document types,
// Mercado Full, customers, run failures.
#include "engine/connectors/mercadolibre/mercadolibre_worker.h"

#include <gmock/gmock.h>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/mercadolibre/mercadolibre_lines.h"
#include "engine/connectors/mercadolibre/mercadolibre_test_support.h"
#include "tests/support/writer_failures.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Renders each search request as offset/limit, with "?" for a missing parameter, so tests can
// compare the paging sequence in order.
std::vector<std::string> paginas(const FakeMercadoLibre& ml) {
    std::vector<std::string> found;
    for (const auto& r : ml.solicitudes(Ruta::Busqueda))
        found.push_back(r.queryParam("offset").value_or("?") + "/" + r.queryParam("limit").value_or("?"));
    return found;
}

TEST_F(PullTest, NoOrdersRequestsOnePageAndSavesTheStoreLog) {
    const auto r = corre();

    EXPECT_TRUE(r.ok) << r.error;
    // The count request, with limit 1, comes first. Then one page of 50 is read even when there
    // are no orders.
    EXPECT_EQ(paginas(ml), (std::vector<std::string>{"0/1", "0/50"}));
    const auto& log = ctx.mEventos.lines();
    // kSinResultados appears exactly once, and the last line reports zero documents.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string(textos::kSinResultados)), 1);
    EXPECT_EQ(log.back(), "Se crearon 0 documento(s)");
    // Each run saves the store log as a single row of type D, with its lines joined by \r.
    const auto rows = filas("SELECT TIENDA_ID, PROCESO_ID, TIPO, \"LOG\" FROM ZELTAR_LOG_EVENTOS");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("TIPO"), "D");
    EXPECT_EQ(rows[0].at("TIENDA_ID"), std::to_string(tiendaId));
    EXPECT_EQ(rows[0].at("PROCESO_ID"), "501");
    EXPECT_THAT(rows[0].at("LOG"), HasSubstr(std::string(textos::kSinResultados) + "\r"));
    EXPECT_THAT(rows[0].at("LOG"), HasSubstr("Se crearon 0 documento(s)\r"));
}

TEST_F(PullTest, ACountOf120IsReadInThreePagesOfThePeriod) {
    ml.totalOrdenes(aplicacionDe(1).userId, 120);

    corre(1, 1);

    // 120 orders in pages of 50 give offsets 0, 50 and 100 after the count request; the last page
    // holds 20 orders.
    EXPECT_EQ(paginas(ml), (std::vector<std::string>{"0/1", "0/50", "50/50", "100/50"}));
    // Every search, the count included, carries the seller, the period bounds, the confirmed,paid
    // status filter, the account's token and a JSON content type.
    for (const auto& request : ml.solicitudes(Ruta::Busqueda)) {
        EXPECT_EQ(request.queryParam("seller"), aplicacionDe(1).userId);
        EXPECT_EQ(request.queryParam("order.date_created.from"), "2026-02-01T00:00:00.000-00:00");
        EXPECT_EQ(request.queryParam("order.date_created.to"), "2026-02-02T23:59:59.000-00:00");
        EXPECT_EQ(request.queryParam("order.status"), "confirmed,paid");
        EXPECT_EQ(request.queryParam("access_token"), aplicacionDe(1).token);
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
}

TEST_F(PullTest, AnOrderIsWrittenOnceAsAPointOfSaleOrder) {
    // Two units at 116 give a gross line of 232.
    pedido({.id = "2000001", .lineas = {{.sku = "A-1", .precio = 116, .cantidad = 2, .bruto = 232}}});

    const auto r = corre();

    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.creados, 1) << ::testing::PrintToString(ctx.mEventos.lines());
    const auto docs = filas("SELECT FOLIO, TIPO_DOCTO, DESCRIPCION, CLIENTE_ID FROM DOCTOS_PV");
    ASSERT_EQ(docs.size(), 1u);
    // The account's first point-of-sale document gets folio M followed by seven digits.
    EXPECT_EQ(docs[0].at("FOLIO"), "M00000001");
    EXPECT_EQ(docs[0].at("TIPO_DOCTO"), "O");
    EXPECT_EQ(docs[0].at("DESCRIPCION"), "");
    EXPECT_TRUE(registrado("Documento creado: M00000001"));
    // The processed mark, keyed by the store's order id, is what makes the second run skip this
    // order.
    const auto marca = filas("SELECT ID_TIENDA, FOLIO_ORDAXIS FROM ZELTAR_VENTAS_PROCESADAS");
    ASSERT_EQ(marca.size(), 1u);
    EXPECT_EQ(marca[0].at("ID_TIENDA"), "2000001");
    const auto staged = filas("SELECT ARTICULO_ID, PRECIO_UNITARIO, UNIDADES, TOTAL_PARTIDA, COMISION_TIENDA, SKU_VENTA "
                              "FROM ZELTAR_DOCTOS_DET_TEMP");
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged[0].at("ARTICULO_ID"), std::to_string(articuloA));
    EXPECT_EQ(dec(staged[0].at("TOTAL_PARTIDA").c_str()), dec("232"));
    EXPECT_EQ(dec(staged[0].at("COMISION_TIENDA").c_str()), dec("10"));
    // No sale SKU is staged; the column reads as "<null>".
    EXPECT_EQ(staged[0].at("SKU_VENTA"), "<null>");
    const auto cliente = filas("SELECT C.NOMBRE FROM CLIENTES C JOIN DOCTOS_PV D ON D.CLIENTE_ID = C.CLIENTE_ID");
    ASSERT_EQ(cliente.size(), 1u);
    // The buyer becomes a new customer, with the name stored in capitals.
    EXPECT_EQ(cliente[0].at("NOMBRE"), "JOSÉ NÚÑEZ");

    ctx.mEventos.clear();
    // The rerun finds the mark, creates nothing and still leaves one document.
    EXPECT_EQ(corre().creados, 0);
    EXPECT_EQ(cuenta("DOCTOS_PV"), 1);
}

TEST_F(PullTest, EachDocumentTypeWritesItsDocument) {
    // The description names the fee and the payment; a fee of 30.50 prints as $30.5.
    const std::string comision =
        "La comisión de Mercado libre fue agregada como descuento extra por el importe de $30.5 del pago 9000001";
    struct Case {
        const char* tipo;
        const char* serie;
        const char* descuentoExtra;
        const char* orden;
        const char* folio;
        std::string descripcion;
    };
    // Types O and V go to DOCTOS_PV with folios M and MV. Types P and R go to DOCTOS_VE with their
    // series as the prefix. Only P runs with the extra discount off, so its description is the
    // order id and its discount is 0.
    const Case cases[] = {
        {"O", "", "S", "3000001", "M00000001", comision},
        {"V", "", "S", "3000002", "MV0000001", comision},
        {"P", "MP", "N", "3000003", "MP0000001", "3000003"},
        {"R", "MR", "S", "3000004", "MR0000001", comision},
    };
    // One payment with a 30.50 fee, the amount that the extra discount must carry.
    ml.pago("9000001", FakeMercadoLibre::pagoConCargos({{.tipo = "fee", .importe = 30.50}}));
    MercadoLibreSettings& s = ctx.stores.mercadoLibre[0];
    s.NueCliConsig = "C";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipo);
        ctx.mEventos.clear();
        // The orders are cleared so that each case pulls only its own order.
        ordenesDe.clear();
        // The pack id is "5" followed by the order id without its first digit; for example,
        // 3000001 gives 5000001.
        pedido({.id = c.orden, .packId = std::string("5") + (c.orden + 1), .lineas = {{.sku = "A-1", .bruto = 116}}});
        s.TipoDocto = c.tipo;
        s.Serie = c.serie;
        s.DsctoExtra = c.descuentoExtra;

        const auto r = corre();

        ASSERT_EQ(r.creados, 1) << ::testing::PrintToString(ctx.mEventos.lines());
        EXPECT_TRUE(registrado(std::string("Documento creado: ") + c.folio));
        const bool pv = std::string(c.tipo) == "O" || std::string(c.tipo) == "V";
        const auto doc = filas(std::string("SELECT * FROM ") + (pv ? "DOCTOS_PV" : "DOCTOS_VE") + " WHERE FOLIO = :F",
                               {{"F", std::string(c.folio)}});
        ASSERT_EQ(doc.size(), 1u);
        EXPECT_EQ(doc[0].at("TIPO_DOCTO"), c.tipo);
        EXPECT_EQ(doc[0].at("DESCRIPCION"), c.descripcion);
        // With DsctoExtra set to S, the fee becomes an amount discount (TIPO_DSCTO I) of 30.50.
        if (std::string(c.descuentoExtra) == "S") {
            EXPECT_EQ(doc[0].at("TIPO_DSCTO"), "I");
            EXPECT_EQ(dec(doc[0].at("DSCTO_IMPORTE").c_str()), dec("30.50"));
        } else {
            EXPECT_EQ(dec(doc[0].at("DSCTO_IMPORTE").c_str()), dec("0"));
        }
        const std::string pack = std::string("5") + (c.orden + 1);
        // Sales documents keep the pack id as their purchase order.
        if (!pv) {
            EXPECT_EQ(doc[0].at("ORDEN_COMPRA"), pack);
        }
        // Type V also records two collection references, the pack id and the payment id, sorted by
        // the reference's name.
        if (std::string(c.tipo) == "V") {
            const auto refs = filas("SELECT F.NOMBRE, R.REFERENCIA FROM DOCTOS_PV_COBROS_REFER R "
                                    "JOIN FORMAS_COBRO_REFER F ON F.FORMA_COBRO_REFER_ID = R.FORMA_COBRO_REFER_ID "
                                    "JOIN DOCTOS_PV_COBROS C ON C.DOCTO_PV_COBRO_ID = R.DOCTO_PV_COBRO_ID "
                                    "WHERE C.DOCTO_PV_ID = :ID ORDER BY F.NOMBRE",
                                    {{"ID", std::stoll(doc[0].at("DOCTO_PV_ID"))}});
            ASSERT_EQ(refs.size(), 2u);
            EXPECT_EQ(refs[0].at("REFERENCIA"), pack);       // MercadoLibreID
            EXPECT_EQ(refs[1].at("REFERENCIA"), "9000001");  // MercadoPagoID
        }
    }
    // Three of the four cases have the extra discount on, and only those cases read the payment.
    EXPECT_EQ(ml.solicitudes(Ruta::Pago).size(), 3u) << "only with the extra discount on";
}

TEST_F(PullTest, MercadoFullOrdersTakeTheFullCustomerAndWarehouse) {
    const int64_t almacenFull = seed::warehouse(tr(), "Full", false, seed::kHeadOffice);
    const seed::Customer clienteFull = seed::customer(tr(), {.name = "Cliente Full", .key = "CFULL"});
    confirma();
    MercadoLibreSettings& s = ctx.stores.mercadoLibre[0];
    s.TipoDocto = "P";
    s.Serie = "MP";
    s.NueCliConsig = "C";
    // With UsaMercadoFull set to S, a fulfillment shipment should take this warehouse and this
    // customer.
    s.AlmacenFullID = static_cast<int>(almacenFull);
    s.ClienteFullID = static_cast<int>(clienteFull.id);
    // The shipment is read twice per order: for Mercado Full (with the seller) and for the buyer's
    // address, after the buyer's order read.
    const std::string envio = "No fue posible consultar el envío de la venta (Código: ";
    const std::string comprador = "No fue posible consultar los datos del comprador (Código: ";
    const std::string luego = "). Se intentará de nuevo en la siguiente sincronización.";
    const std::string perdida = "Connection lost due to ";
    // Placed first in a script, this reply answers the first request normally, so the next
    // scripted reply lands on the second read of the route.
    const Reply sigue = FakeMercadoLibre::sigue();
    struct Case {
        const char* label;
        const char* usaFull;
        Ruta ruta;
        std::vector<Reply> replies;  // ahead of the route's normal answers
        bool esFull;
        std::string falla;  // the start of the order's failure text; empty: written at once
    };
    // A 404 on the shipment writes the order as not Full, and a 404 on the buyer's order only
    // loses the name. A 429, a 5xx or a dropped connection fails the order with its own line, and
    // the run goes on to the next order.
    const Case cases[] = {
        {"fulfillment with Full on", "S", Ruta::Envio, {}, true, ""},
        {"fulfillment with Full off", "N", Ruta::Envio, {}, false, ""},
        {"shipment not found", "S", Ruta::Envio, {Reply::json(404, "{}")}, false, ""},
        {"buyer not found", "S", Ruta::Orden, {Reply::json(404, "{}")}, true, ""},
        {"shipment 429", "S", Ruta::Envio, {Reply::json(429, "{}")}, true, envio + "429" + luego},
        {"shipment 500", "S", Ruta::Envio, {Reply::json(500, "{}")}, true, envio + "500" + luego},
        {"shipment 503", "S", Ruta::Envio, {FakeMercadoLibre::html(503)}, true, envio + "503" + luego},
        {"shipment dropped", "S", Ruta::Envio, {Reply::dropped()}, true, perdida},
        {"buyer order 500", "S", Ruta::Orden, {Reply::json(500, "{}")}, true, comprador + "500" + luego},
        {"buyer order dropped", "S", Ruta::Orden, {Reply::dropped()}, true, perdida},
        {"buyer shipment 500", "S", Ruta::Envio, {sigue, Reply::json(500, "{}")}, true, comprador + "500" + luego},
        {"buyer shipment dropped", "S", Ruta::Envio, {sigue, Reply::dropped()}, true, perdida},
    };
    auto documento = [&](const std::string& id) {
        return filas("SELECT CLIENTE_ID, ALMACEN_ID FROM DOCTOS_VE WHERE DESCRIPCION = :D", {{"D", id}});
    };
    auto marcado = [&](const std::string& id) {
        return escalar("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS WHERE ID_TIENDA = :I", {{"I", id}});
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ordenesDe.clear();
        ctx.mEventos.clear();
        // Ids 4000011, 4000012 and so on, with 4010011 and onward for the follower orders, keep
        // each case apart.
        const std::string id = "40000" + std::to_string(10 + ++n);
        const std::string siguiente = "40100" + std::to_string(10 + n);
        pedido({.id = id, .lineas = {{.sku = "B-2", .bruto = 50}}}, 1, "José Núñez",
               FakeMercadoLibre::envioNormal("fulfillment"));
        // A follower order is queued only in the failure cases, to show that the run continues
        // past the failed order.
        if (!c.falla.empty()) pedido({.id = siguiente, .lineas = {{.sku = "A-1", .bruto = 100}}}, 1, "Ana Ruiz");
        if (!c.replies.empty()) ml.guion(c.ruta, c.replies);
        s.UsaMercadoFull = c.usaFull;

        // Either way, one document is created: the follower in failure cases, the order itself
        // otherwise.
        ASSERT_EQ(corre().creados, 1) << ::testing::PrintToString(ctx.mEventos.lines());

        if (!c.falla.empty()) {
            const std::string cabeza = "Error al procesar documento " + id + ": ";
            const auto& log = ctx.mEventos.lines();
            // The text for a dropped connection goes on past its fixed start, so only that start
            // is compared. Other failures must match the whole line, exactly once.
            const auto fallas = std::count_if(log.begin(), log.end(), [&](const std::string& l) {
                return c.falla == perdida ? l.starts_with(cabeza + perdida) : l == cabeza + c.falla;
            });
            EXPECT_EQ(fallas, 1) << ::testing::PrintToString(log);
            EXPECT_TRUE(documento(id).empty());
            EXPECT_EQ(marcado(id), 0);
            EXPECT_EQ(documento(siguiente).size(), 1u) << "the next order is written";
            EXPECT_EQ(marcado(siguiente), 1);

            // With the scripted replies gone, the rerun gets normal answers and writes the order
            // that failed.
            ASSERT_EQ(corre().creados, 1) << "the replies restored: " << ::testing::PrintToString(ctx.mEventos.lines());
        }
        const auto doc = documento(id);
        ASSERT_EQ(doc.size(), 1u);
        // Full orders take the Full customer and warehouse; the others take the account's customer
        // and warehouse.
        EXPECT_EQ(doc[0].at("CLIENTE_ID"), std::to_string(c.esFull ? clienteFull.id : clienteCuenta.id));
        EXPECT_EQ(doc[0].at("ALMACEN_ID"), std::to_string(c.esFull ? almacenFull : almacen));
        EXPECT_EQ(marcado(id), 1);
    }
    const auto envios = ml.solicitudes(Ruta::Envio);
    ASSERT_FALSE(envios.empty());
    // The first shipment read, the Full check, carries the seller id.
    EXPECT_EQ(envios[0].queryParam("seller"), aplicacionDe(1).userId);
}

TEST_F(PullTest, PointOfSaleCustomerOptions) {
    MercadoLibreSettings& s = ctx.stores.mercadoLibre[0];
    const seed::Customer mostrador = seed::customer(tr(), {.name = "Mostrador", .key = "MOS"});
    confirma();
    const int64_t clientesAntes = cuenta("CLIENTES");

    // With the default customer option, the buyer "Ana Ruiz" is created as a customer.
    pedido({.id = "5000001", .lineas = {{.sku = "A-1", .bruto = 100}}}, 1, "Ana Ruiz");
    ASSERT_EQ(corre().creados, 1);
    EXPECT_EQ(cuenta("CLIENTES"), clientesAntes + 1) << "customer 0 goes to the consignee step, which creates the buyer";
    EXPECT_EQ(filas("SELECT C.NOMBRE FROM DOCTOS_PV D JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID")[0].at("NOMBRE"),
              "ANA RUIZ");

    ordenesDe.clear();
    pedido({.id = "5000002", .lineas = {{.sku = "A-1", .bruto = 100}}}, 1, "Luis Mora");
    // TipoClienteVM set to C with a fixed customer id makes the document use that customer, and no
    // customer row is added.
    s.TipoClienteVM = "C";
    s.ClienteIDVM = static_cast<int>(mostrador.id);
    ASSERT_EQ(corre().creados, 1);
    EXPECT_EQ(cuenta("CLIENTES"), clientesAntes + 1) << "the fixed customer's main address: nothing created";
    EXPECT_EQ(filas("SELECT CLIENTE_ID FROM DOCTOS_PV WHERE FOLIO = 'M00000002'")[0].at("CLIENTE_ID"),
              std::to_string(mostrador.id));
}

TEST_F(PullTest, EachSalesDocumentTakesItsOwnCustomersSalesperson) {
    const int64_t vendedor1 = seed::seller(tr(), "Vendedor uno");
    const int64_t vendedor2 = seed::seller(tr(), "Vendedor dos");
    // Each seeded customer has its own salesperson, and each document must take its own customer's
    // salesperson rather than one shared salesperson.
    seed::customer(tr(), {.name = "JUAN PÉREZ", .sellerId = vendedor1, .key = "JP"});
    seed::customer(tr(), {.name = "ANA RUIZ", .sellerId = vendedor2, .key = "AR"});
    confirma();
    MercadoLibreSettings& s = ctx.stores.mercadoLibre[0];
    s.TipoDocto = "P";
    s.Serie = "MP";
    pedido({.id = "6000001", .lineas = {{.sku = "A-1", .bruto = 100}}}, 1, "Juan Pérez");
    pedido({.id = "6000002", .lineas = {{.sku = "A-1", .bruto = 100}}}, 1, "Ana Ruiz");

    ASSERT_EQ(corre().creados, 2) << ::testing::PrintToString(ctx.mEventos.lines());

    const auto docs = filas("SELECT DESCRIPCION, VENDEDOR_ID FROM DOCTOS_VE ORDER BY DESCRIPCION");
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].at("VENDEDOR_ID"), std::to_string(vendedor1));
    EXPECT_EQ(docs[1].at("VENDEDOR_ID"), std::to_string(vendedor2));
}

TEST_F(PullTest, AFailedConsigneeLeavesThatOrderAndTheNextIsWritten) {
    // The trigger makes inserting the customer ANA RUIZ fail, so only the first order's consignee
    // step fails.
    tr().executeImmediate(
        "CREATE TRIGGER PRUEBA_CLIENTE_FALLA FOR CLIENTES BEFORE INSERT AS BEGIN "
        "IF (NEW.NOMBRE = 'ANA RUIZ') THEN EXCEPTION FX_FALLA_FORZADA; END");
    confirma();
    pedido({.id = "7000001", .lineas = {{.sku = "A-1", .bruto = 100}}}, 1, "Ana Ruiz");
    pedido({.id = "7000002", .lineas = {{.sku = "A-1", .bruto = 100}}}, 1, "Luis Mora");

    // Only Luis Mora's order is written.
    EXPECT_EQ(corre().creados, 1);

    const auto& log = ctx.mEventos.lines();
    // The failure shows as one "Aviso:" line followed by the buyer's name, and the store log holds
    // both, joined by \r.
    const auto aviso = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Aviso: "); });
    ASSERT_NE(aviso, log.end()) << ::testing::PrintToString(log);
    EXPECT_THAT(*aviso, HasSubstr("Error al asignar el cliente: "));
    ASSERT_NE(aviso + 1, log.end());
    EXPECT_EQ(*(aviso + 1), "Ana Ruiz");
    EXPECT_THAT(ctx.gLogEvento, HasSubstr(*aviso + "\rAna Ruiz\r"));
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Aviso: "); }), 1);
    // Only the written order is marked; Ana Ruiz's order is left for a later run.
    const auto marcas = filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS");
    ASSERT_EQ(marcas.size(), 1u);
    EXPECT_EQ(marcas[0].at("ID_TIENDA"), "7000002");
}

TEST_F(PullTest, OrdersPassedOverWithoutALine) {
    // 8000001 has no payments and 8000002 is marked below, so both are passed over before any
    // shipment read.
    pedido({.id = "8000001", .pagos = {}, .lineas = {{.sku = "A-1", .bruto = 100}}});
    pedido({.id = "8000002", .lineas = {{.sku = "A-1", .bruto = 100}}});
    {
        // A mark inserted by hand, with id -1, makes 8000002 count as already written.
        db::Query q(tr(), "INSERT INTO ZELTAR_VENTAS_PROCESADAS (VENTA_PROCESADA_ID, TIENDA_LINEA_ID, ID_TIENDA, "
                          "FOLIO_ORDAXIS, TIPO_DOCTO) VALUES (-1, :T, '8000002', 'X00000001', 'O')");
        q.setParam("T", tiendaId);
        q.execute();
        confirma();
    }

    const auto r = corre();

    EXPECT_EQ(r.creados, 0);
    // Passed-over orders add no line of their own.
    EXPECT_EQ(ctx.mEventos.lines().size(), 2u) << ::testing::PrintToString(ctx.mEventos.lines());  // start, count
    EXPECT_TRUE(ml.solicitudes(Ruta::Envio).empty());
}

TEST_F(PullTest, AnOrderThatCannotBeReadGetsItsLineAndTheNextIsWritten) {
    // Two unreadable entries come before a good order: an array in place of an order, and an order
    // whose payments is text. Each gives an error line, and the good order is still written.
    ordenesDe[aplicacionDe(1).userId] = {json::array({1, 2}), json{{"id", 8050001}, {"payments", "ninguno"}}};
    pedido({.id = "8050002", .lineas = {{.sku = "A-1", .bruto = 100}}});

    EXPECT_EQ(corre().creados, 1);

    const auto& log = ctx.mEventos.lines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.starts_with("Error al procesar documento "); }),
              2)
        << ::testing::PrintToString(log);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& l) { return l.starts_with("Error al procesar documento 8050001: "); }));
}

TEST_F(PullTest, APageAnswered500IsPassedOverAndARerunWritesItsOrders) {
    const std::string sinTotal =
        "No fue posible leer el total de ventas del periodo en Mercado libre; solo se consulta la primera página y "
        "las demás ventas quedan para una siguiente sincronización.";
    const std::string sinPagina2 =
        "No fue posible leer la página 2 de 3 de ventas de Mercado libre; sus ventas quedan para una siguiente "
        "sincronización.";
    const Reply sigue = FakeMercadoLibre::sigue();
    struct Case {
        const char* label;
        std::vector<Reply> busqueda;  // count, page 1, page 2, ...
        std::string linea;
        std::vector<int> escritas;  // the pages whose order the first run writes
    };
    const Case cases[] = {
        {"count 500", {Reply::json(500, R"({"message":"internal"})")}, sinTotal, {1}},
        {"count not JSON", {Reply::json(200, "no es json")}, sinTotal, {1}},
        {"page 2 of 3 answered 500", {sigue, sigue, Reply::json(500, R"({"message":"internal"})")}, sinPagina2, {1, 3}},
        {"page 2 not JSON", {sigue, sigue, Reply::json(200, "no es json")}, sinPagina2, {1, 3}},
    };
    const std::string vendedor = aplicacionDe(1).userId;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ctx.mEventos.clear();
        // 101 orders in three pages of 50, one of them to write on each page (the others have no payment).
        ++n;
        // Ids per case and page; for example, case 1, page 2 gives 8110002.
        auto id = [n](int pagina) { return "81" + std::to_string(n) + "000" + std::to_string(pagina); };
        ordenesDe[vendedor].clear();
        // 101 orders: indexes 0, 50 and 100 can be written, one on each page of 50. The rest have
        // no payment and are passed over.
        for (int i = 0; i <= 100; ++i) {
            if (i % 50 == 0)
                pedido({.id = id(i / 50 + 1), .lineas = {{.sku = "A-1", .bruto = 100}}});
            else
                ordenesDe[vendedor].push_back(FakeMercadoLibre::orden({.id = "1", .sellerId = vendedor, .pagos = {}}));
        }
        // The fake's order list is replaced with the whole set built above.
        ml.ordenes(vendedor, ordenesDe[vendedor]);
        ml.guion(Ruta::Busqueda, c.busqueda);

        const auto r = corre();

        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.creados, static_cast<int>(c.escritas.size())) << ::testing::PrintToString(ctx.mEventos.lines());
        const auto& log = ctx.mEventos.lines();
        EXPECT_EQ(std::count(log.begin(), log.end(), c.linea), 1) << ::testing::PrintToString(log);
        EXPECT_THAT(ctx.gLogEvento, HasSubstr(c.linea + "\r"));
        EXPECT_FALSE(registrado(std::string(textos::kSinResultados)));
        // Without the count, only page 1 is read. A failing page 2 leaves pages 1 and 3 written.
        for (int pagina = 1; pagina <= 3; ++pagina) {
            const bool escrita = std::find(c.escritas.begin(), c.escritas.end(), pagina) != c.escritas.end();
            EXPECT_EQ(escalar("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS WHERE ID_TIENDA = :I", {{"I", id(pagina)}}),
                      escrita ? 1 : 0)
                << "page " << pagina;
        }

        ctx.mEventos.clear();
        // The rerun writes only the orders the first run missed: 3 minus the number already
        // written.
        EXPECT_EQ(corre().creados, 3 - static_cast<int>(c.escritas.size())) << "the rerun writes the rest";
        // The skip line is not repeated on the rerun.
        EXPECT_FALSE(registrado(c.linea));
    }
}

TEST_F(PullTest, AnotherDocumentTypeRollsEveryOrderBackWithoutALine) {
    // An unknown document type X writes nothing: no document, no mark and no customer, and it adds
    // no error or warning line.
    ctx.stores.mercadoLibre[0].TipoDocto = "X";
    pedido({.id = "8200001", .lineas = {{.sku = "A-1", .bruto = 100}}});
    pedido({.id = "8200002", .lineas = {{.sku = "B-2", .bruto = 50}}});
    const int64_t clientes = cuenta("CLIENTES");

    EXPECT_EQ(corre().creados, 0);

    EXPECT_EQ(cuenta("DOCTOS_PV") + cuenta("DOCTOS_VE") + cuenta("ZELTAR_VENTAS_PROCESADAS"), 0);
    // Customers made for these orders are rolled back as well.
    EXPECT_EQ(cuenta("CLIENTES"), clientes);
    for (const std::string& l : ctx.mEventos.lines()) {
        EXPECT_THAT(l, Not(HasSubstr("Error")));
        EXPECT_THAT(l, Not(HasSubstr("Aviso")));
    }
}

TEST_F(PullTest, ABadOrderIdOrAFailingMarkFailsOnlyThatOrder) {
    // The trigger fails the mark of 8300002 after its document steps, so that whole order must be
    // rolled back.
    tr().executeImmediate(
        "CREATE TRIGGER PRUEBA_MARCA_FALLA FOR ZELTAR_VENTAS_PROCESADAS BEFORE INSERT AS BEGIN "
        "IF (NEW.ID_TIENDA = '8300002') THEN EXCEPTION FX_FALLA_FORZADA; END");
    confirma();
    // An id with a slash and dots fails at the id check, before any request.
    FakeMercadoLibre::Orden mala{.id = "83/../1", .lineas = {{.sku = "A-1", .bruto = 100}}};
    pedido(mala);
    pedido({.id = "8300002", .lineas = {{.sku = "A-1", .bruto = 100}}});
    pedido({.id = "8300003", .lineas = {{.sku = "B-2", .bruto = 50}}});

    const auto r = corre();

    EXPECT_EQ(r.creados, 1);
    EXPECT_TRUE(registrado("Error al procesar documento 83/../1: El identificador de la orden no es válido."));
    const auto& log = ctx.mEventos.lines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.starts_with("Error al procesar documento 8300002: ");
    })) << ::testing::PrintToString(log);
    const auto marcas = filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS");
    ASSERT_EQ(marcas.size(), 1u);
    EXPECT_EQ(marcas[0].at("ID_TIENDA"), "8300003");
    // The folio M00000001 goes to 8300003, so the rolled-back order does not keep a folio either.
    EXPECT_EQ(cuenta("DOCTOS_PV"), 1);
    EXPECT_EQ(filas("SELECT FOLIO FROM DOCTOS_PV")[0].at("FOLIO"), "M00000001");
}

TEST_F(PullTest, ALineOfZeroOrFewerUnitsFailsItsOrderOnly) {
    struct Caso {
        double cantidad;
        const char* mala;
        const char* buena;
    };
    // A zero and a negative quantity, each followed by a good order.
    const Caso casos[] = {{0, "8400001", "8400002"}, {-5, "8400003", "8400004"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cantidad);
        ordenesDe.clear();
        ctx.mEventos.clear();
        pedido({.id = c.mala, .lineas = {{.sku = "A-1", .cantidad = c.cantidad, .bruto = 100}}});
        pedido({.id = c.buena, .lineas = {{.sku = "A-1", .bruto = 100}}});

        EXPECT_EQ(corre().creados, 1);

        // The failure line shows the quantity as an integer, -5 or 0.
        const std::string unidades = c.cantidad < 0 ? "-5" : "0";
        EXPECT_TRUE(registrado(std::string("Error al procesar documento ") + c.mala +
                               ": La partida del artículo A-1 tiene " + unidades + " unidades; no se escribió el pedido."))
            << ::testing::PrintToString(ctx.mEventos.lines());
        // No detail row has zero or fewer units, and no staged line is left for the bad order.
        EXPECT_EQ(cuenta("DOCTOS_PV_DET WHERE UNIDADES <= 0"), 0);
        EXPECT_EQ(escalar("SELECT COUNT(*) FROM ZELTAR_DOCTOS_DET_TEMP WHERE ID_TIENDA = :I", {{"I", std::string(c.mala)}}),
                  0);
    }
    std::vector<std::string> marcas;
    for (const auto& f : filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY 1"))
        marcas.push_back(f.at("ID_TIENDA"));
    // Only the good order of each case is marked.
    EXPECT_THAT(marcas, ElementsAre("8400002", "8400004"));
}

// A failed step of the document writer fails its order with the step's line; nothing of the order is
// written or marked, and once the cause is gone the next run writes it.
TEST_F(PullTest, AFailingWriterStepFailsTheOrderWithItsStepsText) {
    ctx.stores.mercadoLibre[0].Serie = "MP";
    testkit::compruebaFallosEscritor(
        database, ctx, ctx.stores.mercadoLibre[0],
        {.agregaPedido =
             [this](int n) {
                 // One fresh order per writer step; for example, n = 1 gives 8200011.
                 const std::string id = "82000" + std::to_string(10 + n);
                 ordenesDe.clear();
                 pedido({.id = id, .lineas = {{.sku = "A-1", .bruto = 100}}});
                 return id;
             },
         .corre = [this] { return corre().creados; },
         // A point-of-sale row's line is the writer's text alone.
         .linea = [](const testkit::FalloEscritor& f, const std::string& id) -> testkit::LineaDeFallo {
             // When a point-of-sale row fails under type O, the line is the prefix plus the
             // writer's own text. The other steps use pasoHabitual with the detail-adding wording.
             const bool renglonPv = f.paso == testkit::PasoEscritor::Renglon && std::string(f.tipo) == "O";
             return {"Error al procesar documento " + id + ": " +
                     (renglonPv ? std::string()
                                : testkit::pasoHabitual(f, "Ocurrió un error al agregar el detalle del pedido "))};
         }});
}

TEST_F(PullTest, AFailedSettingsCheckEndsTheRunBeforeAnyOrderRequest) {
    // Accounts 1 and 3 end the line with two spaces, account 2 with one.
    const std::pair<int, std::string> cases[] = {
        {1, "No fue posible sincronizar documentos, revise su configuración.  "},
        {2, "No fue posible sincronizar documentos, revise su configuración. "},
        {3, "No fue posible sincronizar documentos, revise su configuración.  "},
    };
    for (const auto& [cuentaML, linea] : cases) {
        SCOPED_TRACE(cuentaML);
        ctx.mEventos.clear();
        // A store row for the account that has no price list, so the settings check fails.
        const int id = filaTienda(cuentaML == 1 ? "M" : "M" + std::to_string(cuentaML),
                                  {{"OPCION_ALMACEN", std::string("T")}});  // no price list
        confirma();

        const auto r = corre(cuentaML);

        EXPECT_FALSE(r.ok);
        EXPECT_EQ(ctx.mEventos.lines().back(), linea);
        const auto rows = filas("SELECT \"LOG\" FROM ZELTAR_LOG_EVENTOS WHERE TIENDA_ID = :T", {{"T", id}});
        ASSERT_EQ(rows.size(), 1u);
        // The stored log holds kSinPrecio and then the run's failure line.
        EXPECT_THAT(rows[0].at("LOG"), HasSubstr(std::string(textos::kSinPrecio) + "\r" + linea + "\r"));
    }
    // The check fails before the token request and before the search.
    EXPECT_TRUE(ml.solicitudes(Ruta::Token).empty());
    EXPECT_TRUE(ml.solicitudes(Ruta::Busqueda).empty());
}

TEST_F(PullTest, ARefusedTokenIsTheRunsFailureLine) {
    // A wrong secret makes the token request answer 401.
    ctx.stores.mercadoLibre[0].Secret = "otro";

    const auto r = corre();

    EXPECT_EQ(ctx.mEventos.lines().back(),
              "Error al sincronizar Pedidos: Código: 401.\r Problema: Client_id o Secret no válidos.");
    // A refused token is not retried, so there is one attempt.
    EXPECT_EQ(r.intentos, 1);
    EXPECT_TRUE(ml.solicitudes(Ruta::Busqueda).empty());
    // A failed run still saves exactly one store-log row.
    EXPECT_EQ(cuenta("ZELTAR_LOG_EVENTOS"), 1);
}

TEST_F(PullTest, ATimeOutOnTheCountAsksForAShorterPeriod) {
    // A late reply to the count ends the run with kTiempoAgotado.
    ml.guion(Ruta::Busqueda, {FakeMercadoLibre::tardia(testkit::kLateReply)});

    corre();

    EXPECT_EQ(ctx.mEventos.lines().back(), std::string(textos::kTiempoAgotado));
    EXPECT_EQ(cuenta("ZELTAR_LOG_EVENTOS"), 1);
}

TEST_F(PullTest, ALostConnectionStartsTheRunAgainThreeTimesInAll) {
    pedido({.id = "9100001", .lineas = {{.sku = "A-1", .bruto = 100}}});
    const Reply sigue = FakeMercadoLibre::sigue();
    // On each start the count is answered and then the page is dropped or cut. Three starts fail,
    // so the run stops after its third attempt.
    ml.guion(Ruta::Busqueda, {sigue, Reply::dropped(), sigue, FakeMercadoLibre::cortada("{\"results\":["), sigue,
                              Reply::dropped()});

    const auto r = corre();

    EXPECT_EQ(r.intentos, 3);
    EXPECT_EQ(ml.solicitudes(Ruta::Token).size(), 3u) << "each start checks the account again";
    EXPECT_TRUE(ctx.mEventos.lines().back().starts_with("Error al sincronizar Pedidos: Connection lost due to "))
        << ctx.mEventos.lines().back();
    // After three failed starts, nothing is written or marked, and there is a single store-log
    // row.
    EXPECT_EQ(cuenta("DOCTOS_PV") + cuenta("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(cuenta("ZELTAR_LOG_EVENTOS"), 1);

    // With only one drop, the second start succeeds.
    ml.guion(Ruta::Busqueda, {sigue, Reply::dropped()});
    EXPECT_EQ(corre().creados, 1) << "a lost connection once: the second start writes the order";
}

TEST_F(PullTest, TheNoticeIsMailedAfterTheCommit) {
    conCorreo();
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    // The subject template's [FOLIO_DOCTO] and [PLATAFORMA] are filled in, giving "Pedido
    // M00000001 de Mercado Libre".
    ctx.mail.gASUNTO = "Pedido [FOLIO_DOCTO] de [PLATAFORMA]";
    ctx.mail.gMENSAJE = "<p>[NOMBRE_CLIENTE]</p>";
    // The fixed customer's main address has the email that the notice goes to.
    const seed::Customer mostrador = seed::customer(
        tr(), {.name = "Mostrador", .key = "MOS", .mainAddress = {.principal = true, .email = "compras@cliente.mx"}});
    confirma();
    MercadoLibreSettings& s = ctx.stores.mercadoLibre[0];
    s.TipoClienteVM = "C";
    s.ClienteIDVM = static_cast<int>(mostrador.id);
    pedido({.id = "9200001", .lineas = {{.sku = "A-1", .bruto = 100}}});

    ASSERT_EQ(corre().creados, 1);

    const auto mails = sink->messages();
    ASSERT_EQ(mails.size(), 1u) << ::testing::PrintToString(ctx.mEventos.lines());
    EXPECT_EQ(mails[0].header("Subject"), "Pedido M00000001 de Mercado Libre");
    // The notice queue is empty once the mail has gone out.
    EXPECT_EQ(cuenta("ZELTAR_DOCTOS_X_NOTIFICAR"), 0);
}

TEST_F(PullTest, SecretsStayOutOfLogsRowsAndMails) {
    conCorreo();
    ctx.stores.mercadoLibre[0].Secret = "otro";
    corre();  // refused token
    ctx.stores.mercadoLibre[0].Secret = aplicacionDe(1).secret;
    // An empty SKU combined with a 500 on the listing route is the run's second failure.
    pedido({.id = "9300001", .lineas = {{.sku = "", .bruto = 100}}});
    ml.guion(Ruta::Publicaciones, {Reply::json(500, "{}")});
    corre();  // a 500
    ml.guion(Ruta::Busqueda, {FakeMercadoLibre::tardia(testkit::kLateReply)});
    corre();  // a time-out
    ml.guion(Ruta::Token, {FakeMercadoLibre::html(200)});
    corre();  // an unreadable grant: failure mail

    std::string todo = ctx.mEventos.text();
    for (const auto& row : filas("SELECT \"LOG\" FROM ZELTAR_LOG_EVENTOS")) todo += row.at("LOG");
    for (const auto& m : sink->messages()) todo += m.data;
    EXPECT_FALSE(sink->messages().empty());
    // Four runs give four store-log rows.
    EXPECT_EQ(cuenta("ZELTAR_LOG_EVENTOS"), 4);
    // The token, the secret and the wrong secret appear in none of the event lines, stored rows or
    // mails.
    for (const std::string& secreto : {aplicacionDe(1).token, aplicacionDe(1).secret, std::string("otro")}) {
        EXPECT_THAT(todo, Not(HasSubstr(secreto)));
    }
}

TEST_F(PullTest, TheBuyerMessageGoesToThePackWithTheAccountsTokenAndAFailureKeepsTheDocument) {
    // Account 2's order store, so the messages use account 2's settings.
    const int tienda2 = cuentaPedidos(2);
    confirma();
    MercadoLibreSettings& s = ctx.stores.mercadoLibre[1];
    s.NotPushML = "S";
    s.MensajePushML = "Gracias por tu compra";
    // The first order has a pack id; the second has none, so its message goes to the order id.
    pedido({.id = "9400001", .packId = "5400001", .lineas = {{.sku = "A-1", .bruto = 100}}}, 2);
    pedido({.id = "9400002", .lineas = {{.sku = "A-1", .bruto = 100}}}, 2);
    // Only the first message is dropped; its document is still written and marked.
    ml.guion(Ruta::Mensaje, {Reply::dropped()});

    const auto r = corre(2);

    EXPECT_EQ(r.creados, 2) << ::testing::PrintToString(ctx.mEventos.lines());
    const auto mensajes = ml.solicitudes(Ruta::Mensaje);
    ASSERT_EQ(mensajes.size(), 2u);
    EXPECT_EQ(mensajes[0].path(), "/marketplace/messages/packs/5400001");
    EXPECT_EQ(mensajes[1].path(), "/marketplace/messages/packs/9400002") << "no pack: the order id";
    for (const auto& m : mensajes) EXPECT_EQ(m.queryParam("access_token"), aplicacionDe(2).token);
    const auto& log = ctx.mEventos.lines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.starts_with("--pError al solicitar el acceso a Mercado Libre: Connection lost due to ");
    }));
    EXPECT_TRUE(registrado("  Notificación enviada."));
    // Both of account 2's orders are marked despite the failed message.
    EXPECT_EQ(filas("SELECT COUNT(*) AS N FROM ZELTAR_VENTAS_PROCESADAS WHERE TIENDA_LINEA_ID = :T", {{"T", tienda2}})[0].at("N"),
              "2");
}

using connectors::test::Salto;

// Runs the test once for each Salto in kSaltos, named by nombreSalto.
class PullStoreTexts : public PullTest, public ::testing::WithParamInterface<Salto> {};

// An order id, an item title and the token request's refusal message holding a line break or a tab:
// each stands in its line with the break as spaces and none starts a line of its own, in the event log
// nor in the stored store log; the message of an article Ordaxis lacks keeps its lines.
TEST_P(PullStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    // A break in an order id, in an item title and later in the token refusal message.
    pedido({.id = conSalto("2000001", s)});
    pedido({.id = "2000002", .lineas = {{.sku = "NOEXISTE", .titulo = conSalto("Taza", s)}}});
    corre();
    // The message for the missing article keeps its own lines while the title is flattened.
    compruebaArticuloFaltante(ctx.mEventos.lines(), std::string(textos::kNoEncontrado), aplanado("Taza", s), "NOEXISTE");
    ml.guion(Ruta::Token, {Reply::json(400, json{{"message", conSalto("Fallo", s)}}.dump())});
    corre();
    std::vector<std::string> textos = {ctx.mEventos.text()};
    for (const auto& fila : filas("SELECT \"LOG\" FROM ZELTAR_LOG_EVENTOS")) textos.push_back(fila.at("LOG"));
    // None of the flattened texts starts a line of its own, in the event log or in any stored log.
    compruebaSinLineasAjenas(textos, {aplanado("2000001", s), aplanado("Taza", s), aplanado("Fallo", s)}, s);
}

INSTANTIATE_TEST_SUITE_P(Saltos, PullStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
