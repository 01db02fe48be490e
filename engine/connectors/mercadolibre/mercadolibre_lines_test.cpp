// Order lines, amounts and commission: the functions on their own, then inside the pull.
#include "engine/connectors/mercadolibre/mercadolibre_lines.h"
#include "engine/connectors/mercadolibre/mercadolibre_lookups.h"

#include <gmock/gmock.h>

#include "engine/connectors/mercadolibre/mercadolibre_test_support.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

using connectors::JsonValue;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Every test of this fixture starts with conTokens() already applied, because the fixture's
// constructor calls it before any test body runs.
class AmountsTest : public MercadoLibreTest {
protected:
    AmountsTest() { conTokens(); }
};

// The three cases walk TotalPartidaML's choices. A gross_price of 150 is above 0, so it is taken
// as is and no discount is asked. With gross_price 0 and element 7, (100 + 15) x 2 = 230. With a
// null element_id no discount is asked, and the text unit price "100.125" x 2 gives the exact
// 200.25.
TEST_F(AmountsTest, LineTotal) {
    struct Case {
        const char* label;
        std::string linea;
        const char* total;
    };
    // This is the discount reply for order 2000001: element 7 has a total of 15, the discount that
    // the second case adds to its unit price.
    ml.descuentos("2000001", {{"details", {{{"items", {{{"element_id", 7}, {"amounts", {{"total", 15}}}}}}}}}});
    const Case cases[] = {
        {"gross price used as it is", R"({"gross_price":150,"unit_price":80,"quantity":2,"element_id":7})", "150"},
        {"no gross price: unit price plus discount, times units",
         R"({"gross_price":0,"unit_price":100,"quantity":2,"element_id":7})", "230"},
        {"no element id: no discount asked", R"({"gross_price":0,"unit_price":"100.125","quantity":2,"element_id":null})",
         "200.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TotalPartidaML(ctx, 1, "2000001", JsonValue::parse(c.linea)), dec(c.total));
    }
    // Only the second case asks for the discount. The first has a gross price and the third has no
    // element id, so exactly one request is expected.
    EXPECT_EQ(ml.solicitudes(Ruta::Descuentos).size(), 1u);
    // A line without gross_price misses a member the computation needs, so it throws JsonError
    // instead of falling back to unit_price.
    EXPECT_THROW(TotalPartidaML(ctx, 1, "2000001", JsonValue::parse(R"({"unit_price":1,"quantity":1})")),
                 connectors::JsonError);
    // The next discount request is scripted to answer the array "[]". TotalPartidaML must refuse
    // it with its fixed message rather than use a zero discount.
    ml.guion(Ruta::Descuentos, {Reply::json(200, "[]")});
    try {
        TotalPartidaML(ctx, 1, "2000001", JsonValue::parse(R"({"gross_price":0,"unit_price":1,"quantity":1,"element_id":7})"));
        // This is reached only when TotalPartidaML returns instead of throwing.
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Error al consultar el gross_price: " + std::string(textos::kDescuentoRespuestaInvalida));
    }
}

// These cases pin CostoEnvioML. With no processing_time, 99 is used. With the text "24h", 99.5 is
// used. A null processing_time gives 0. A list_cost of "gratis" is no number and gives 0.
TEST_F(AmountsTest, ShippingCost) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"shipping_option":{"list_cost":99}})", "99"},
        {R"({"shipping_option":{"processing_time":"24h","list_cost":99.5}})", "99.5"},
        {R"({"shipping_option":{"processing_time":null,"list_cost":99}})", "0"},
        {R"({"shipping_option":{"processing_time":"24h","list_cost":"gratis"}})", "0"},
    };
    for (const auto& [envio, costo] : cases) EXPECT_EQ(CostoEnvioML(JsonValue::parse(envio)), dec(costo)) << envio;
    // A shipment with no shipping_option throws, so the order fails rather than being written with
    // a zero shipping cost.
    EXPECT_THROW(CostoEnvioML(JsonValue::parse(R"({"logistic_type":"fulfillment"})")), connectors::JsonError);
}

// The fee of 30.50 counts and the coupon does not, so the result is 30.50. A collector-to-me
// charge of 99 is left out when the shipping cost is 99, giving 0 + 99. It counts when the
// shipping cost is 0, giving 99 + 0. A cashback never counts.
TEST_F(AmountsTest, CommissionFromThePaymentsCharges) {
    using Cargo = FakeMercadoLibre::Cargo;
    struct Case {
        const char* label;
        std::vector<Cargo> cargos;
        const char* envio;
        const char* comision;
    };
    const Case cases[] = {
        {"fee and coupon", {{.tipo = "fee", .importe = 30.50}, {.tipo = "Coupon", .importe = 10}}, "0", "30.50"},
        {"collector to me with a shipping cost",
         {{.tipo = "shipping", .de = "collector", .para = "me", .importe = 99}}, "99", "99"},
        {"collector to me without a shipping cost",
         {{.tipo = "shipping", .de = "collector", .para = "me", .importe = 99}}, "0", "99"},
        {"cashback", {{.tipo = "cashback", .importe = 5}}, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case replaces the charges of payment 9000001 before computing, so no case sees an
        // earlier one's charges.
        ml.pago("9000001", FakeMercadoLibre::pagoConCargos(c.cargos));
        EXPECT_EQ(ComisionML(ctx, 1, "9000001", dec(c.envio)), dec(c.comision));
    }
}

// The list "9000001, 9000002,," is read as two ids: the space is trimmed and the empty entries are
// skipped. Their charges give 10 + 2.25 = 12.25 for each of the three accounts.
TEST_F(AmountsTest, EachPaymentIsRequestedOnceForEveryAccount) {
    ml.pago("9000001", FakeMercadoLibre::pagoConCargos({{.importe = 10}}));
    ml.pago("9000002", FakeMercadoLibre::pagoConCargos({{.importe = 2.25}}));
    for (int cuenta = 1; cuenta <= 3; ++cuenta) {
        SCOPED_TRACE(cuenta);
        // The baseline is taken after clearing, so `antes + 2` counts only this account's
        // requests.
        ml.store().clearRequests();
        const size_t antes = ml.solicitudes(Ruta::Pago).size();

        EXPECT_EQ(ComisionML(ctx, cuenta, "9000001, 9000002,,", dec("0")), dec("12.25"));

        const auto pagos = ml.solicitudes(Ruta::Pago);
        ASSERT_EQ(pagos.size(), antes + 2);
        EXPECT_EQ(pagos[antes].path(), "/v1/payments/9000001");
        EXPECT_EQ(pagos[antes + 1].path(), "/v1/payments/9000002");
        // Each payment goes to the Mercado Pago host, with the account's user id as seller and its
        // token in the query.
        EXPECT_EQ(pagos[antes].header("Host"), "api.mercadopago.com");
        EXPECT_EQ(pagos[antes].queryParam("seller"), aplicacionDe(cuenta).userId);
        EXPECT_EQ(pagos[antes].queryParam("access_token"), aplicacionDe(cuenta).token);
    }
}

TEST_F(AmountsTest, AnUnreadPaymentAddsNothingAndAMalformedOneFails) {
    // An unknown payment (404 in the fake) adds nothing, so only the shipping cost of 5 remains.
    EXPECT_EQ(ComisionML(ctx, 1, "9999999", dec("5")), dec("5")) << "404: only the shipping cost";
    const size_t pedidas = ml.solicitudes(Ruta::Pago).size();
    // "99/../1" is not a plain id. It is skipped before any request, so it cannot reach another
    // path.
    EXPECT_EQ(ComisionML(ctx, 1, "99/../1", dec("0")), dec("0"));
    EXPECT_EQ(ml.solicitudes(Ruta::Pago).size(), pedidas) << "an id that is not plain is not requested";

    // A payment without charges_details fails the commission instead of counting as 0.
    ml.pago("9000003", {{"id", 9000003}});
    EXPECT_THROW(ComisionML(ctx, 1, "9000003", dec("0")), connectors::JsonError);
    ml.pago("9000004", {{"charges_details", {{{"type", "fee"}, {"amounts", {{"original", 1}}}}}}});
    EXPECT_THROW(ComisionML(ctx, 1, "9000004", dec("0")), connectors::JsonError) << "no accounts";

    // Mercado Pago busy or failing for a moment: the order waits for a later run.
    ml.pago("9000005", FakeMercadoLibre::pagoConCargos({{.importe = 1}}));
    // Each scripted reply is used by one request. Once the script is used up, the stored payment
    // is served again, which is why the read at the end succeeds with 1.
    for (const int estado : {429, 500}) {
        SCOPED_TRACE(estado);
        ml.guion(Ruta::Pago, {Reply::json(estado, "{}")});
        try {
            ComisionML(ctx, 1, "9000005", dec("0"));
            ADD_FAILURE() << "no failure";
        } catch (const ConsultaPendiente& e) {
            EXPECT_EQ(std::string(e.what()), "No fue posible consultar el pago 9000005 (Código: " +
                                                 std::to_string(estado) +
                                                 "). Se intentará de nuevo en la siguiente sincronización.");
        }
    }
    EXPECT_EQ(ComisionML(ctx, 1, "9000005", dec("0")), dec("1"));
}

// ---- Inside the pull -----------------------------------------------------------------------------

class LinesPullTest : public PullTest {};

// Line A-1 matches an article key directly, so its listing is never read. The line with an empty
// SKU takes the SELLER_SKU attribute "B-2" from its listing MLM200.
TEST_F(LinesPullTest, AKeySkuNeedsNoListingAndALineWithoutOneTakesTheListingsSku) {
    ml.publicacion("MLM200", json::array({{{"id", "SELLER_SKU"}, {"value_name", "B-2"}}}));
    pedido({.id = "2100001",
            .lineas = {{.itemId = "MLM100", .sku = "A-1", .bruto = 100},
                       {.itemId = "MLM200", .sku = "", .precio = 50, .cantidad = 3, .bruto = 150}}});

    // creados counts the documents written by the run. The event log is printed only when the
    // check fails.
    ASSERT_EQ(corre().creados, 1) << ::testing::PrintToString(ctx.mEventos.lines());

    const auto items = ml.solicitudes(Ruta::Publicaciones);
    ASSERT_EQ(items.size(), 1u);
    // Only the listing of the line without a SKU is requested.
    EXPECT_EQ(items[0].queryParam("ids"), "MLM200");
    const auto rows = filas("SELECT ARTICULO_ID, UNIDADES FROM DOCTOS_PV_DET ORDER BY ARTICULO_ID");
    ASSERT_EQ(rows.size(), 2u);
    // The two detail rows are compared through min and max because the order of the article ids is
    // not known to the test.
    EXPECT_EQ(rows[0].at("ARTICULO_ID"), std::to_string(std::min(articuloA, articuloB)));
    EXPECT_EQ(rows[1].at("ARTICULO_ID"), std::to_string(std::max(articuloA, articuloB)));
}

// Three lines: one SKU has no article, one line has no SKU at all, and one line is found. Any
// missing line keeps the whole order from being written, including the found line.
TEST_F(LinesPullTest, MissingArticlesAreReportedAndTheOrderIsNotWritten) {
    pedido({.id = "2200001",
            .lineas = {{.itemId = "MLM300", .sku = "NO-EXISTE", .titulo = "Taza roja"},
                       {.itemId = "MLM301", .sku = "", .titulo = "Taza azul"},
                       {.sku = "A-1", .bruto = 100}}});

    EXPECT_EQ(corre().creados, 0);

    const std::vector<std::string> esperadas = {"  artículo no encontrado en Ordaxis: ", "    Nombre: Taza roja",
                                                "    Clave:  NO-EXISTE", "  El artículo no cuenta con SKU en Mercado Libre: ",
                                                "    Nombre: Taza azul", std::string(textos::kAsociar)};
    const auto& log = ctx.mEventos.lines();
    // The expected lines must appear as one consecutive run in the event log. The store log holds
    // the same lines, each ended by "\r".
    auto inicio = std::find(log.begin(), log.end(), esperadas[0]);
    ASSERT_NE(inicio, log.end()) << ::testing::PrintToString(log);
    EXPECT_EQ(std::vector<std::string>(inicio, inicio + esperadas.size()), esperadas);
    std::string enTienda;
    for (const auto& l : esperadas) enTienda += l + "\r";
    EXPECT_THAT(ctx.gLogEvento, HasSubstr(enTienda));
    // The sum is zero only when no document, no processed mark and no staged detail row was left
    // behind.
    EXPECT_EQ(cuenta("DOCTOS_PV") + cuenta("ZELTAR_VENTAS_PROCESADAS") + cuenta("ZELTAR_DOCTOS_DET_TEMP"), 0);
}

// articuloB gets the 20-character key. The 25-character SKU of order 2300001 matches it by its
// first 20 characters. The SKU of order 2300002 does not match, and no article is created for it
// even with creation on and a title.
TEST_F(LinesPullTest, ALongSkuIsLookedUpByItsFirst20CharactersAndNeverCreated) {
    seed::articleKey(tr(), articuloB, "ABCDEFGHIJKLMNOPQRST");
    confirma();
    ctx.stores.mercadoLibre[0].CreaProdEnPed = "S";
    pedido({.id = "2300001", .lineas = {{.sku = "ABCDEFGHIJKLMNOPQRSTUVWXY", .bruto = 100}}});
    pedido({.id = "2300002", .lineas = {{.sku = "ZZZZZZZZZZZZZZZZZZZZUVWXY", .titulo = "Sin igual", .bruto = 100}}});
    const int64_t articulos = cuenta("ARTICULOS");

    EXPECT_EQ(corre().creados, 1);

    // The article count is unchanged, so the long SKU was not used to create an article.
    EXPECT_EQ(cuenta("ARTICULOS"), articulos);
    const auto& log = ctx.mEventos.lines();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string(textos::kSkuExcede)), 3) << ::testing::PrintToString(log);
    EXPECT_TRUE(registrado("    Clave:  ZZZZZZZZZZZZZZZZZZZZUVWXY"));
    EXPECT_TRUE(registrado(std::string(textos::kAsociar)));
    // Only order 2300001 is marked as processed.
    EXPECT_EQ(filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS")[0].at("ID_TIENDA"), "2300001");
    EXPECT_EQ(filas("SELECT ARTICULO_ID FROM DOCTOS_PV_DET")[0].at("ARTICULO_ID"), std::to_string(articuloB));
}

// With creation on, "OTRA-CLAVE" is no key but the title "Gorra" finds articuloB by name.
// "NUEVA-1" with "Sudadera gris" matches nothing, so one article is created.
TEST_F(LinesPullTest, WithCreationOnTheTitleFindsTheArticleOrANewOneIsCreated) {
    ctx.stores.mercadoLibre[0].CreaProdEnPed = "S";
    pedido({.id = "2400001", .lineas = {{.sku = "OTRA-CLAVE", .titulo = "Gorra", .bruto = 50}}});
    pedido({.id = "2400002", .lineas = {{.itemId = "MLM900", .sku = "NUEVA-1", .titulo = "Sudadera gris", .precio = 116, .bruto = 116}}});
    const int64_t articulos = cuenta("ARTICULOS");

    EXPECT_EQ(corre().creados, 2) << ::testing::PrintToString(ctx.mEventos.lines());

    EXPECT_EQ(cuenta("ARTICULOS"), articulos + 1);
    // M00000001 is the folio of the first document written, the "Gorra" order.
    const auto primero = filas("SELECT D.ARTICULO_ID FROM DOCTOS_PV_DET D JOIN DOCTOS_PV P ON P.DOCTO_PV_ID = D.DOCTO_PV_ID "
                               "WHERE P.FOLIO = 'M00000001'");
    EXPECT_EQ(primero[0].at("ARTICULO_ID"), std::to_string(articuloB));
    const auto nuevo = filas("SELECT A.NOMBRE, C.CLAVE_ARTICULO, P.PRECIO FROM ARTICULOS A "
                             "JOIN CLAVES_ARTICULOS C ON C.ARTICULO_ID = A.ARTICULO_ID "
                             "JOIN PRECIOS_ARTICULOS P ON P.ARTICULO_ID = A.ARTICULO_ID WHERE A.NOMBRE = 'Sudadera gris'");
    ASSERT_EQ(nuevo.size(), 1u);
    EXPECT_EQ(nuevo[0].at("CLAVE_ARTICULO"), "NUEVA-1");
    // The created article is given the key NUEVA-1. The test pins a stored price of 100 for a line
    // priced 116.
    EXPECT_EQ(dec(nuevo[0].at("PRECIO").c_str()), dec("100"));
}

// With the extra discount on, the commission is needed. Order 2500001 lacks sale_fee and order
// 2500002's payment has no charges_details, so both fail through the per-order guard. Only order
// 2500003 is written.
TEST_F(LinesPullTest, AMissingSaleFeeOrChargesDetailsFailsTheOrder) {
    ctx.stores.mercadoLibre[0].DsctoExtra = "S";
    json sinComision = FakeMercadoLibre::orden({.id = "2500001", .sellerId = aplicacionDe(1).userId,
                                                .pagos = {"9000011"}, .lineas = {{.sku = "A-1", .bruto = 100}}});
    // This order is built and queued by hand so that sale_fee can be removed from its first line
    // before the pull reads it.
    sinComision["order_items"][0].erase("sale_fee");
    ordenesDe[aplicacionDe(1).userId].push_back(sinComision);
    ml.pago("9000011", FakeMercadoLibre::pagoConCargos({{.importe = 1}}));
    pedido({.id = "2500002", .pagos = {"9000012"}, .lineas = {{.sku = "A-1", .bruto = 100}}});
    ml.pago("9000012", {{"id", 9000012}});
    pedido({.id = "2500003", .pagos = {"9000013"}, .lineas = {{.sku = "A-1", .bruto = 100}}});
    ml.pago("9000013", FakeMercadoLibre::pagoConCargos({{.importe = 30.5}}));

    EXPECT_EQ(corre().creados, 1);

    const auto& log = ctx.mEventos.lines();
    for (const char* orden : {"2500001", "2500002"}) {
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.starts_with(std::string("Error al procesar documento ") + orden + ": ");
        })) << orden << ::testing::PrintToString(log);
    }
    EXPECT_EQ(filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS")[0].at("ID_TIENDA"), "2500003");
}

// The first payment is answered normally and the second is busy. The order is logged, not written
// and not marked. On the rerun, the script is used up, and both charges give 30.5 + 10 = 40.5 as
// the extra discount.
TEST_F(LinesPullTest, APaymentReadFailingForAMomentFailsTheOrderAndTheRerunTakesItsCharges) {
    ctx.stores.mercadoLibre[0].DsctoExtra = "S";
    ml.pago("9000031", FakeMercadoLibre::pagoConCargos({{.importe = 30.5}}));
    ml.pago("9000032", FakeMercadoLibre::pagoConCargos({{.importe = 10}}));
    int n = 0;
    for (const int estado : {429, 500}) {
        SCOPED_TRACE(estado);
        ctx.mEventos.clear();
        // The log and the queued orders are cleared, so each status sees only its own order and
        // its own log lines.
        ordenesDe.clear();
        const std::string id = "260000" + std::to_string(++n);
        pedido({.id = id, .pagos = {"9000031", "9000032"}, .lineas = {{.sku = "A-1", .bruto = 100}}});
        // sigue() lets the first payment request through to the stored payment. Only the second
        // request gets the failing status.
        ml.guion(Ruta::Pago, {FakeMercadoLibre::sigue(), Reply::json(estado, "{}")});

        EXPECT_EQ(corre().creados, 0);
        EXPECT_TRUE(registrado("Error al procesar documento " + id +
                               ": No fue posible consultar el pago 9000032 (Código: " + std::to_string(estado) +
                               "). Se intentará de nuevo en la siguiente sincronización."))
            << ::testing::PrintToString(ctx.mEventos.lines());
        // The failed order is not marked as processed, which is what lets the second run pick it
        // up.
        EXPECT_EQ(escalar("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS WHERE ID_TIENDA = :I", {{"I", id}}), 0);

        ASSERT_EQ(corre().creados, 1) << ::testing::PrintToString(ctx.mEventos.lines());
        const auto doc = filas("SELECT D.DESCRIPCION, D.DSCTO_IMPORTE FROM DOCTOS_PV D JOIN ZELTAR_VENTAS_PROCESADAS M "
                               "ON M.FOLIO_ORDAXIS = D.FOLIO WHERE M.ID_TIENDA = :I",
                               {{"I", id}});
        ASSERT_EQ(doc.size(), 1u);
        // The description names payment 9000032, the last payment of the list, together with the
        // total of 40.5.
        EXPECT_EQ(doc[0].at("DESCRIPCION"),
                  "La comisión de Mercado libre fue agregada como descuento extra por el importe de $40.5 del pago "
                  "9000032");
        EXPECT_EQ(dec(doc[0].at("DSCTO_IMPORTE").c_str()), dec("40.5"));
    }
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
