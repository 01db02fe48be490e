/*
 * Tests the Shopify order pull end to end against a fake shop and a seeded database, many cases
 * once for each of accounts 1, 2 and 3 through a parameterized fixture. They cover refusals that
 * must leave the counted tables unchanged, the document and processed mark each type writes, and
 * line discounts. They also cover freight, the choice of consignee, customer and salesperson
 * options, SKU look-ups within and across runs, and the per-account warehouse and delivery date.
 * Each case shapes orders from FakeShopify::order, loads them with pedidos, runs corre and then
 * reads the event log and tables.
 */
#include <algorithm>

#include "engine/connectors/shopify/shopify_test_support.h"

namespace sorvex::engine::shopify::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Closing note of refusals for unmapped articles, expected after the unknown-key, null-SKU and
// no-rows cases.
const std::string kNota =
    "*Para asociar un artículo existente en Shopify con uno en Ordaxis debe asignar la misma clave de Shopify a una "
    "de las claves del articulo en Ordaxis.*";

// An address with every member the pull reads; only the names and city vary, so a blank name can
// be tested on its own.
Json direccion(const std::string& nombre, const std::string& apellido, const std::string& ciudad = "Guadalajara") {
    return {{"first_name", nombre}, {"last_name", apellido}, {"country", "México"}, {"province", "Jalisco"},
            {"city", ciudad},       {"address1", "Calle 1"}, {"phone", "33"},      {"zip", "44100"}};
}

// Adds helpers for loading orders, running DDL outside the engine's transaction and searching the
// event log.
class ShopifyOrderTest : public ShopifyTest {
protected:
    void pedidos(const std::vector<Json>& lista) {
        // Replaces the fake shop's orders, so each run sees only this list.
        shop.clearOrders();
        for (const Json& o : lista) shop.addOrder(o);
    }
    // DDL on the engine's own connection (which drops its idle statements first).
    void ddl(const std::string& sql) {
        // A separate transaction on the engine's connection, committed at once, so the DDL is in
        // place before the next run.
        db::Transaction t(*ctx.connection);
        t.start();
        t.executeImmediate(sql);
        t.commit();
    }
    // The event-log lines that follow the first line equal to `desde`.
    std::vector<std::string> tras(const std::string& desde, size_t n) const {
        const auto& l = ctx.mEventos.lines();
        // Returns up to n lines after the first line equal to desde, fewer near the end of the log
        // and none when nothing matches. With desde "" it starts after the first empty line.
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i] == desde) return {l.begin() + i + 1, l.begin() + std::min(l.size(), i + 1 + n)};
        return {};
    }
    bool empiezaCon(const std::string& prefijo) const {
        // Prefix match against every event line, used where only the start of a message is fixed.
        for (const auto& l : ctx.mEventos.lines())
            if (l.rfind(prefijo, 0) == 0) return true;
        return false;
    }
};

// ---- Cases every account passes alike -------------------------------------------------------

class ShopifyEveryAccountTest : public ShopifyOrderTest, public ::testing::WithParamInterface<int> {
protected:
    // The account under test is taken from the parameter before each test body runs.
    void SetUp() override { cuenta = GetParam(); }
};

TEST_P(ShopifyEveryAccountTest, OrdersThatCannotBeMappedAreRefusedAndLeaveNothing) {
    struct Caso {
        const char* nombre;
        std::function<void(Json&)> cambia;
        std::vector<std::string> lineas;  // the lines after the billing name, or after the progress line
        bool trasProgreso = false;
    };
    const Caso casos[] = {
        {"una clave conocida y una desconocida",
         [](Json& o) {
             // SKU-1 is known and NOEXISTE is not: one unknown key is enough to refuse the whole
             // order.
             o["line_items"].push_back({{"sku", "NOEXISTE"}, {"title", "Taza"}, {"price", "50.00"}, {"quantity", 1},
                                        {"discount_allocations", Json::array()}});
         },
         {"  artículo no encontrado en Ordaxis: ", "    Nombre: Taza", "    Clave:  NOEXISTE", kNota}, true},
        {"sku nulo",
         [](Json& o) {
             o["line_items"][0]["sku"] = nullptr;
             o["line_items"][0]["title"] = "Gorra sin clave";
         },
         {"  El artículo no cuenta con SKU en Shopify: ", "    Nombre: Gorra sin clave", kNota}, true},
        {"sin renglones", [](Json& o) { o["line_items"] = Json::array(); }, {kNota}, true},
        {"todos los nombres en blanco",
         [](Json& o) {
             // Names that are empty or only spaces in billing, shipping and customer leave no
             // consignee name, so the address step fails.
             o["billing_address"] = direccion(" ", "");
             o["shipping_address"] = direccion("", " ");
             o["customer"] = {{"first_name", ""}, {"last_name", ""}, {"default_address", nullptr}};
         },
         {"No fue posible agregar la dirección para el cliente: ",
          "Error: El documento no cuenta con una dirección de envío.", ""}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The log is cleared per case, so the line positions below refer to this case's run.
        ctx.mEventos.clear();
        Json o = FakeShopify::order(1001, "#1001");
        c.cambia(o);
        pedidos({o});
        const auto antes = conteos();
        const auto r = corre();
        EXPECT_EQ(r.creados, 0);
        const auto& l = ctx.mEventos.lines();
        // The progress line is taken as the second event line; with fewer than two lines, or
        // without trasProgreso, desde is empty.
        const std::string desde = c.trasProgreso ? l.size() > 1 ? l[1] : "" : "";
        if (c.trasProgreso) {
            EXPECT_THAT(desde, HasSubstr("Procesando venta #1001"));
            EXPECT_EQ(tras(desde, c.lineas.size()), c.lineas) << eventos();
        } else {
            EXPECT_EQ(tras("", c.lineas.size()), c.lineas) << eventos();
        }
        // Equal counts before and after the run show that the refused order wrote nothing.
        EXPECT_EQ(conteos(), antes);
    }
}

TEST_P(ShopifyEveryAccountTest, OrderFailuresCarryTheirStepAndLeaveNothing) {
    struct Caso {
        const char* nombre;
        std::function<void(Json&)> cambia;
        std::string linea;  // the failure line's start
    };
    // Each expected text is the start of a failure line, ending in its code. The cases are
    // shipping without a configured freight article, zero and negative quantities, a missing
    // line_items member and a price that is not a number.
    const Caso casos[] = {
        {"flete sin artículo",
         [](Json& o) { o["shipping_lines"] = Json::array({{{"price", "15.00"}, {"title", "Estándar"}}}); },
         "Error al procesar documento #1001: Para procesar este documento es requerido asignar un artículo flete en "
         "el configurador. \rError:   --3012"},
        {"cantidad 0", [](Json& o) { o["line_items"][0]["quantity"] = 0; },
         "Error al procesar documento #1001: El artículo SKU-1 tiene 0 unidades; no es posible calcular su precio "
         "unitario.  --3017"},
        {"cantidad negativa", [](Json& o) { o["line_items"][0]["quantity"] = -5; },
         "Error al procesar documento #1001: La partida del artículo SKU-1 tiene -5 unidades; no se escribió el "
         "pedido.  --3017"},
        {"sin line_items", [](Json& o) { o.erase("line_items"); },
         "Error al procesar documento #1001: Falta el miembro \"orders[0].line_items\" en la respuesta.  --3010"},
        {"precio que no es número", [](Json& o) { o["line_items"][0]["price"] = "gratis"; },
         "Error al procesar documento #1001: El miembro \"orders[0].line_items[0].price\" no es un número: \"gratis\".  --3011 -2"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ctx.mEventos.clear();
        Json o = FakeShopify::order(1001, "#1001");
        c.cambia(o);
        pedidos({o});
        const auto antes = conteos();
        EXPECT_EQ(corre().creados, 0);
        EXPECT_TRUE(registrada(c.linea)) << eventos();
        EXPECT_EQ(conteos(), antes);
    }
}

TEST_P(ShopifyEveryAccountTest, EachDocumentTypeWritesItsDocumentAndMark) {
    struct Caso {
        const char* tipo;
        const char* folio;
        const char* documento;  // the document row as the query below reads it
    };
    const Caso casos[] = {
        {"O", "A00000001", "O | A00000001 | #1001"},
        {"V", "B00000001", "V | B00000001 | #1001"},
        {"P", "PE0000001", "P | PE0000001 | 1001 | S"},
    };
    // hechos gives each case a new order id while the name stays "#1001", so the mark's ID_TIENDA
    // is the same in every case.
    int hechos = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        cfg().TipoDocto = c.tipo;
        pedidos({FakeShopify::order(1001 + hechos, "#1001")});
        // Marks are deleted before each case, so "#1001" is not skipped as already processed.
        ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
        ctx.mEventos.clear();
        EXPECT_EQ(corre().creados, 1) << eventos();
        EXPECT_TRUE(registrada(std::string("Documento creado: ") + c.folio));
        // Sales orders (P) are read from DOCTOS_VE, with the order number without "#" as
        // ORDEN_COMPRA and APLICADO "S". Types O and V are read from DOCTOS_PV, with the order
        // name as PERSONA.
        const std::string doc =
            std::string(c.tipo) == "P"
                ? uno("SELECT TIPO_DOCTO, FOLIO, ORDEN_COMPRA, APLICADO FROM DOCTOS_VE")
                : uno("SELECT TIPO_DOCTO, FOLIO, PERSONA FROM DOCTOS_PV WHERE TIPO_DOCTO = '" + std::string(c.tipo) + "'");
        EXPECT_EQ(doc, c.documento);
        // The mark ties together the account, the order name, the folio and the type.
        EXPECT_EQ(uno("SELECT TIENDA_LINEA_ID, ID_TIENDA, FOLIO_ORDAXIS, TIPO_DOCTO FROM ZELTAR_VENTAS_PROCESADAS"),
                  std::to_string(tienda()) + " | #1001 | " + c.folio + " | " + c.tipo);
        ++hechos;
    }
    // The sale's payment carries the order name as its 'ShopifyID' reference.
    EXPECT_EQ(uno("SELECT R.REFERENCIA FROM DOCTOS_PV_COBROS_REFER R"), "#1001");

    // Any other type writes nothing and leaves the order unprocessed, without a line.
    cfg().TipoDocto = "R";
    // R is not a handled type: the run writes nothing, leaves no mark, logs no Error line and ends
    // with the zero-count line.
    ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
    ctx.mEventos.clear();
    const auto antes = conteos();
    EXPECT_EQ(corre().creados, 0);
    EXPECT_EQ(conteos(), antes);
    EXPECT_EQ(ctx.mEventos.lines().back(), "Se crearon 0 documento(s)");
    EXPECT_FALSE(empiezaCon("Error"));
}

TEST_P(ShopifyEveryAccountTest, DiscountsReachTheDocumentThroughItsLines) {
    Json o = FakeShopify::order(1001, "#1001");
    o["discount_applications"] = Json::array({{{"value_type", "percentage"}, {"value", "10.0"}},
                                              {{"value_type", "fixed_amount"}, {"value", "5.00"}}});
    o["line_items"][0]["discount_allocations"] = Json::array({{{"amount", "2.50"}}, {{"amount", "1.00"}}});
    // With 2 units, the line's allocations 2.50 + 1.00 = 3.50 appear as the row's COMISION_TIENDA.
    // Its price and total stay undiscounted: 100 per unit, 200 in all.
    o["line_items"][0]["quantity"] = 2;
    o["line_items"].push_back({{"sku", "SKU-2"}, {"title", "Gorra"}, {"price", "80.00"}, {"quantity", 1},
                               {"discount_allocations", Json::array()}});
    // The last application decides the type; the header gets no discount of its own.
    {
        // A bare OrderPull serves only to call leePedido directly on the same order, outside a
        // run.
        connectors::OrderPull run(ctx, {});
        const auto leido = leePedido(run, connectors::JsonValue::parse(o.dump()), cfg(), cuentaPedidos(cuenta));
        EXPECT_EQ(leido.tipoDescuento, "I");
        Json solo = o;
        // Erasing element 1 drops the fixed_amount application and leaves only the percentage one.
        solo["discount_applications"].erase(1);
        EXPECT_EQ(leePedido(run, connectors::JsonValue::parse(solo.dump()), cfg(), cuentaPedidos(cuenta)).tipoDescuento,
                  "P");
    }
    pedidos({o});
    EXPECT_EQ(corre().creados, 1) << eventos();
    // The document header carries no discount amount or percentage of its own.
    EXPECT_EQ(uno("SELECT DSCTO_IMPORTE, DSCTO_PCTJE FROM DOCTOS_PV"), "0.00 | 0.000000");
    EXPECT_THAT(filas("SELECT ARTICULO_ID, UNIDADES, PRECIO_UNITARIO, TOTAL_PARTIDA, COMISION_TIENDA "
                      "FROM ZELTAR_DOCTOS_DET_TEMP ORDER BY ARTICULO_ID"),
                ElementsAre(std::to_string(art1) + " | 2.00000 | 100.000000 | 200.000000 | 3.500000",
                            std::to_string(art2) + " | 1.00000 | 80.000000 | 80.000000 | 0.000000"));
}

TEST_P(ShopifyEveryAccountTest, FreightIsOneUnitAtTheShippingAmountWhenThereIsShipping) {
    for (const char* tipo : {"O", "P"}) {
        SCOPED_TRACE(tipo);
        cfg().TipoDocto = tipo;
        ctx.stores.gArtFleteID = static_cast<int>(artFlete);
        ctx.stores.gArtFleteCla = "FLETE";
        Json con = FakeShopify::order(1001, std::string("#1") + tipo);
        // Two shipping lines of 10.00 and 5.00 must give a single freight row of 1 unit, not one
        // row per line.
        con["shipping_lines"] = Json::array({{{"price", "10.00"}, {"title", "Estándar"}}, {{"price", "5.00"}, {"title", "Extra"}}});
        // Shipping of 0 needs no freight article and adds no row.
        Json sin = FakeShopify::order(1002, std::string("#2") + tipo);
        // This order's only shipping line is 0.00.
        sin["shipping_lines"] = Json::array({{{"price", "0.00"}, {"title", "Gratis"}}});
        pedidos({con, sin});
        EXPECT_EQ(corre().creados, 2) << eventos();
        const std::string det = std::string(tipo) == "P" ? "DOCTOS_VE_DET" : "DOCTOS_PV_DET";
        // Across both orders the freight article appears once, so the 0.00 order added no freight
        // row.
        EXPECT_EQ(uno("SELECT COUNT(*), MIN(UNIDADES), MIN(CLAVE_ARTICULO) FROM " + det +
                      " WHERE ARTICULO_ID = " + std::to_string(artFlete)),
                  "1 | 1.00000 | FLETE");
        // The freight article is unset again, so later iterations start without it.
        ctx.stores.gArtFleteID = 0;
        ctx.stores.gArtFleteCla.clear();
        ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
    }
}

TEST_F(ShopifyOrderTest, ASalesOrdersFreightRowIsInTheAccountsWarehouse) {
    // The order's rows go to the branch's warehouse, the freight to the account's: with committed
    // units, only the account's warehouse has the freight article's stock.
    cfg().TipoDocto = "P";
    cfg().StockAlmacenSep = "S";
    cfg().CompUni = "S";
    cfg().SucursalDP = "Sucursal";
    // Branch BODEGA maps to almacenCentro; the note attribute value "Bodega" selects it despite
    // the different case.
    sucursal("BODEGA", almacenCentro);
    ctx.stores.gArtFleteID = static_cast<int>(artFlete);
    ctx.stores.gArtFleteCla = "FLETE";
    {
        db::Transaction t(*ctx.connection);
        t.start();
        // The freight article has stock only in the account's warehouse and SKU-1 only in the
        // branch's. Committing units therefore works only if each row uses its own warehouse.
        seed::stock(t, artFlete, almacen, seed::dec("5"));
        seed::stock(t, art1, almacenCentro, seed::dec("5"));
        t.commit();
    }
    Json o = FakeShopify::order(1001, "#1001");
    o["note_attributes"] = Json::array({{{"name", "Sucursal"}, {"value", "Bodega"}}});
    o["shipping_lines"] = Json::array({{{"price", "15.00"}, {"title", "Bodega Centro"}}});
    pedidos({o});
    EXPECT_EQ(corre().creados, 1) << eventos();
    // The document header takes the branch's warehouse.
    EXPECT_EQ(uno("SELECT ALMACEN_ID FROM DOCTOS_VE"), std::to_string(almacenCentro));
    EXPECT_THAT(filas("SELECT CLAVE_ARTICULO, UNIDADES, UNIDADES_COMPROM FROM DOCTOS_VE_DET ORDER BY CLAVE_ARTICULO"),
                ElementsAre("FLETE | 1.00000 | 1.00000", "SKU-1 | 1.00000 | 1.00000"));
}

TEST_P(ShopifyEveryAccountTest, TheConsigneeComesFromBillingElseShippingElseTheCustomer) {
    Json sinFactura = FakeShopify::order(1001, "#1001");
    // Order 1001 has no billing address, so the shipping address names the consignee.
    sinFactura["billing_address"] = nullptr;
    sinFactura["shipping_address"] = direccion("Ana", "López");
    Json delCliente = FakeShopify::order(1002, "#1002");
    // Order 1002 has blank billing and shipping names, so the customer's name and default address
    // are used.
    delCliente["billing_address"] = direccion("", "");
    delCliente["shipping_address"] = direccion(" ", "");
    delCliente["customer"] = {{"first_name", "Luis"}, {"last_name", "Mora"},
                              {"default_address", direccion("", "", "Monterrey")}};
    pedidos({sinFactura, delCliente});
    ui.setNow(std::chrono::system_clock::from_time_t(0));
    EXPECT_EQ(corre().creados, 2) << eventos();
    // The billing name line of the first order is empty.
    const auto& l = ctx.mEventos.lines();
    const auto progreso = std::find_if(l.begin(), l.end(), [](const std::string& s) {
        return s.find("Procesando venta #1001") != std::string::npos;
    });
    ASSERT_NE(progreso, l.end());
    // A null billing address leaves the billing-name line after the progress line empty.
    EXPECT_EQ(*(progreso + 1), "");
    EXPECT_THAT(filas("SELECT C.NOMBRE FROM DOCTOS_PV P JOIN CLIENTES C ON C.CLIENTE_ID = P.CLIENTE_ID "
                      "ORDER BY P.DOCTO_PV_ID"),
                ElementsAre("ANA LÓPEZ", "LUIS MORA"));
    // Luis's address is his default address's.
    EXPECT_EQ(uno("SELECT COUNT(*) FROM CIUDADES WHERE UPPER(NOMBRE) = 'MONTERREY'"), "1");
}

TEST_P(ShopifyEveryAccountTest, ARowOrMarkThatFailsFailsTheOrder) {
    Json o = FakeShopify::order(1001, "#1001");
    o["line_items"].push_back({{"sku", "SKU-2"}, {"title", "Gorra"}, {"price", "80.00"}, {"quantity", 1},
                               {"discount_allocations", Json::array()}});
    pedidos({o});
    {
        db::Transaction t(*ctx.connection);
        t.start();
        // The seeded failure of PRECIO_CON_IMPTO for art2 makes the SKU-2 row fail. Nothing of the
        // order may remain, including its SKU-1 row.
        seed::failProcedure(t, "PRECIO_CON_IMPTO", art2);
        t.commit();
    }
    auto antes = conteos();
    EXPECT_EQ(corre().creados, 0);
    EXPECT_TRUE(empiezaCon("Error al procesar documento #1001: Al insertar el detalle de la orden de venta.")) << eventos();
    EXPECT_EQ(conteos(), antes);

    // From here the rows succeed, and the failure comes from the processed-mark insert through the
    // trigger's exception.
    ejecuta("DELETE FROM FX_FALLAS");
    ddl("CREATE EXCEPTION E_MARCA_PRUEBA 'marca rechazada'");
    ddl("CREATE TRIGGER MARCA_PRUEBA FOR ZELTAR_VENTAS_PROCESADAS BEFORE INSERT AS BEGIN EXCEPTION E_MARCA_PRUEBA; END");
    ctx.mEventos.clear();
    antes = conteos();
    EXPECT_EQ(corre().creados, 0);
    EXPECT_TRUE(empiezaCon("Error al procesar documento #1001: ")) << eventos();
    EXPECT_THAT(eventos(), HasSubstr("marca rechazada"));
    // No creation line may appear, and the counts must match, so the mark's failure leaves no
    // document.
    EXPECT_FALSE(ctx.mEventos.contains("Documento creado"));
    EXPECT_EQ(conteos(), antes);
}

// Each TEST_P above runs once for each of accounts 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(Cuentas, ShopifyEveryAccountTest, ::testing::Values(1, 2, 3));

// ---- Customer and salesperson per order -------------------------------------------------------

TEST_F(ShopifyOrderTest, ASkuIsLookedUpOncePerRunAndAgainByTheNextRun) {
    int busquedas = 0;
    // Counts the SKU look-up statement by its FROM clause.
    ctx.connection->setStatementObserver([&](const std::string& sql) {
        if (sql.find("FROM CLAVES_ARTICULOS C JOIN ARTICULOS A") != std::string::npos) ++busquedas;
    });
    // Builds an order whose id and name share one number, with one row per SKU at 10.00.
    auto con = [](int64_t id, const std::vector<std::string>& skus) {
        Json o = FakeShopify::order(id, "#" + std::to_string(id));
        o["line_items"] = Json::array();
        for (const std::string& sku : skus)
            o["line_items"].push_back({{"sku", sku}, {"title", "Artículo " + sku}, {"price", "10.00"}, {"quantity", 1},
                                       {"discount_allocations", Json::array()}});
        return o;
    };
    // Counts the report lines for the missing key SKU-9.
    auto faltantes = [this] {
        const auto& l = ctx.mEventos.lines();
        return std::count(l.begin(), l.end(), "    Clave:  SKU-9");
    };
    // Four orders over three distinct SKUs. 1001 and 1003 hold SKU-9, which has no key yet, so
    // only 1002 and 1004 are created.
    pedidos({con(1001, {"SKU-1", "SKU-9"}), con(1002, {"SKU-1", "SKU-2"}), con(1003, {"SKU-9"}),
             con(1004, {"SKU-2", "SKU-1"})});
    EXPECT_EQ(corre().creados, 2) << eventos();
    // Three look-ups, one per distinct SKU (SKU-1, SKU-9, SKU-2), although SKUs appear six times
    // across the orders.
    EXPECT_EQ(busquedas, 3);
    EXPECT_EQ(faltantes(), 2);  // a SKU not found is reported in each order that has it
    // Rows follow each order's line order: 1002 gives art1 then art2, and 1004 gives art2 then
    // art1.
    EXPECT_THAT(filas("SELECT D.FOLIO, R.ARTICULO_ID FROM DOCTOS_PV D JOIN DOCTOS_PV_DET R ON R.DOCTO_PV_ID = D.DOCTO_PV_ID "
                      "ORDER BY D.FOLIO, R.DOCTO_PV_DET_ID"),
                ElementsAre(HasSubstr("| " + std::to_string(art1)), HasSubstr("| " + std::to_string(art2)),
                            HasSubstr("| " + std::to_string(art2)), HasSubstr("| " + std::to_string(art1))));

    // A key added between runs is seen by the next run.
    ejecuta("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
            "VALUES (GEN_ID(ID_CATALOGOS, 1), 'SKU-9', :A, :R)",
            {{"A", art2}, {"R", seed::kPrincipalKeyRole}});
    // The second run sees the new key, so 1001 and 1003 are now created. Their two SKUs, SKU-1 and
    // SKU-9, are looked up once each, and SKU-2 of the already processed orders is not looked up
    // again.
    busquedas = 0;
    ctx.mEventos.clear();
    EXPECT_EQ(corre().creados, 2) << eventos();
    ctx.connection->setStatementObserver(nullptr);
    EXPECT_EQ(busquedas, 2);
    EXPECT_EQ(faltantes(), 0);
    EXPECT_THAT(filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA"),
                ElementsAre("#1001", "#1002", "#1003", "#1004"));
}

TEST_F(ShopifyOrderTest, OptionNGivesEachSalesDocumentItsOwnCustomersSalesperson) {
    cfg().TipoDocto = "P";
    db::Transaction& tr = *ctx.trTrans;
    tr.start();
    const int64_t v1 = seed::seller(tr, "Vendedora Uno");
    const int64_t v2 = seed::seller(tr, "Vendedor Dos");
    // Each customer is seeded with a different salesperson. Order 1001's default billing name
    // matches Juan, and 1002's billing name is set to Ana.
    const int64_t juan = seed::customer(tr, {.name = "Juan Pérez", .sellerId = v1}).id;
    const int64_t ana = seed::customer(tr, {.name = "Ana López", .sellerId = v2}).id;
    tr.commit();
    Json o2 = FakeShopify::order(1002, "#1002");
    o2["billing_address"] = direccion("Ana", "López");
    pedidos({FakeShopify::order(1001, "#1001"), o2});
    EXPECT_EQ(corre().creados, 2) << eventos();
    // Each sales order carries its own customer's salesperson, and both carry the fixture's
    // shipping method via.
    EXPECT_THAT(filas("SELECT ORDEN_COMPRA, CLIENTE_ID, VENDEDOR_ID, VIA_EMBARQUE_ID FROM DOCTOS_VE ORDER BY ORDEN_COMPRA"),
                ElementsAre("1001 | " + std::to_string(juan) + " | " + std::to_string(v1) + " | " + std::to_string(via),
                            "1002 | " + std::to_string(ana) + " | " + std::to_string(v2) + " | " + std::to_string(via)));
}

TEST_F(ShopifyOrderTest, OptionCKeepsTheConfiguredCustomerForEveryOrderEvenAfterAFailure) {
    cfg().TipoDocto = "P";
    // Option C with ClienteID puts every order under the configured customer, with a consignee
    // address per order.
    cfg().NueCliConsig = "C";
    db::Transaction& tr = *ctx.trTrans;
    tr.start();
    const int64_t configurado = seed::customer(tr, {.name = "Ventas Shopify"}).id;
    tr.commit();
    cfg().ClienteID = static_cast<int>(configurado);
    Json o2 = FakeShopify::order(1002, "#1002");
    o2["billing_address"] = direccion("Ana", "López");
    Json o3 = FakeShopify::order(1003, "#1003");
    o3["billing_address"] = direccion("Eva", "Ríos");
    pedidos({FakeShopify::order(1001, "#1001"), o2, o3});

    // Juan's consignee address cannot be written: his order is refused; the others stay under the
    // configured customer, each with its own address.
    ddl("CREATE EXCEPTION E_DIR_PRUEBA 'dirección rechazada'");
    // The trigger refuses only addresses whose consignee name starts with JUAN, so only order 1001
    // fails.
    ddl("CREATE TRIGGER DIR_PRUEBA FOR DIRS_CLIENTES BEFORE INSERT AS BEGIN "
        "IF (NEW.NOMBRE_CONSIG STARTING WITH 'JUAN') THEN EXCEPTION E_DIR_PRUEBA; END");
    // The failure of 1001 does not stop 1002 and 1003 from being created.
    EXPECT_EQ(corre().creados, 2) << eventos();
    EXPECT_TRUE(registrada("No fue posible agregar la dirección para el cliente: Juan Pérez"));
    EXPECT_TRUE(empiezaCon("Error: Error al asignar el cliente: ")) << eventos();
    EXPECT_THAT(filas("SELECT V.ORDEN_COMPRA, V.CLIENTE_ID, D.NOMBRE_CONSIG FROM DOCTOS_VE V "
                      "JOIN DIRS_CLIENTES D ON D.DIR_CLI_ID = V.DIR_CLI_ID ORDER BY V.ORDEN_COMPRA"),
                ElementsAre("1002 | " + std::to_string(configurado) + " | ANA LÓPEZ",
                            "1003 | " + std::to_string(configurado) + " | EVA RÍOS"));
    // The configured customer id is unchanged after the failed order.
    EXPECT_EQ(cfg().ClienteID, configurado);
    // Only the created orders get a processed mark; 1001 stays unprocessed.
    EXPECT_EQ(filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA"),
              (std::vector<std::string>{"#1002", "#1003"}));
}

// ---- What differs between the accounts --------------------------------------------------------

TEST_F(ShopifyOrderTest, AccountOnesPickUpBranchMatchesInAnyCaseAndNeedsNoFulfilmentRequest) {
    cfg().TipoDocto = "P";
    cfg().StockAlmacenSep = "S";
    cfg().SucursalDP = "Sucursal";
    sucursal("Sucursal Centro", almacenCentro);
    Json o = FakeShopify::order(1001, "#1001");
    // The matching attribute is second, and its name has surrounding spaces. Its value differs in
    // case from the branch name, and both must still match.
    o["note_attributes"] = Json::array({{{"name", "Otro"}, {"value", "x"}}, {{"name", " Sucursal "}, {"value", "sucursal centro"}}});
    // Account 1 without a branch: the shipping line's title names an ERP warehouse.
    Json p = FakeShopify::order(1002, "#1002");
    // With no branch attribute, account 1 takes the warehouse from the shipping line's title,
    // matched regardless of case.
    p["shipping_lines"] = Json::array({{{"price", "0"}, {"title", "almacén norte"}}});
    pedidos({o, p});
    EXPECT_EQ(corre().creados, 2) << eventos();
    EXPECT_THAT(filas("SELECT ORDEN_COMPRA, ALMACEN_ID FROM DOCTOS_VE ORDER BY ORDEN_COMPRA"),
                ElementsAre("1001 | " + std::to_string(almacenCentro), "1002 | " + std::to_string(almacenNorte)));
    // Account 1 never asks for fulfilment orders.
    EXPECT_TRUE(shop.requestsOf(FakeShopify::Route::Fulfillment).empty());
}

TEST_F(ShopifyOrderTest, AccountTwoAsksForTheFulfilmentLocation) {
    cuenta = 2;
    cfg().TipoDocto = "P";
    cfg().StockAlmacenSep = "S";
    // 1001's fulfilment reply lists a non-matching location first; the second, with surrounding
    // spaces, names an existing warehouse.
    shop.setFulfillment(1001, {"Otra tienda", " Almacén Norte "});
    // 1002's only location matches no warehouse, so the account's own warehouse is used.
    shop.setFulfillment(1002, {"Sin almacén en Ordaxis"});
    Json o = FakeShopify::order(1001, "#1001");
    o["shipping_lines"] = Json::array({{{"price", "0"}, {"title", "Bodega Centro"}}});  // not used by account 2
    pedidos({o, FakeShopify::order(1002, "#1002")});
    EXPECT_EQ(corre().creados, 2) << eventos();
    EXPECT_THAT(filas("SELECT ORDEN_COMPRA, ALMACEN_ID FROM DOCTOS_VE ORDER BY ORDEN_COMPRA"),
                ElementsAre("1001 | " + std::to_string(almacenNorte), "1002 | " + std::to_string(almacen)));
    const auto pedidas = shop.requestsOf(FakeShopify::Route::Fulfillment);
    // One fulfilment request per order, each at that order's fulfillment_orders address.
    ASSERT_EQ(pedidas.size(), 2u);
    EXPECT_EQ(pedidas[0].path(), "/admin/api/2023-01/orders/1001/fulfillment_orders.json");

    // A fulfilment reply that is not JSON leaves the account's warehouse.
    shop.script(FakeShopify::Route::Fulfillment, {Reply::json(200, "<html/>")});
    pedidos({FakeShopify::order(1003, "#1003")});
    EXPECT_EQ(corre().creados, 1) << eventos();
    EXPECT_EQ(uno("SELECT ALMACEN_ID FROM DOCTOS_VE WHERE ORDEN_COMPRA = '1003'"), std::to_string(almacen));
}

TEST_F(ShopifyOrderTest, TheDeliveryDateIsEachOrdersOwnAttribute) {
    struct Caso {
        int cuenta;
        std::string atributo;  // the attribute's name in the orders
    };
    // For account 1 the attribute's name is configured through FechaEntregaDP; account 2's
    // iteration sets no name and uses "Fecha de entrega".
    for (const Caso& c : {Caso{1, "Entrega"}, Caso{2, "Fecha de entrega"}}) {
        SCOPED_TRACE(c.cuenta);
        cuenta = c.cuenta;
        cfg().TipoDocto = "P";
        if (c.cuenta == 1) cfg().FechaEntregaDP = "Entrega";
        // Marks and sales orders from the previous iteration are removed, so both orders are
        // created again and the query reads only this iteration's rows.
        ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
        ejecuta("DELETE FROM DOCTOS_VE_DET");
        ejecuta("DELETE FROM DOCTOS_VE");
        Json con = FakeShopify::order(1001, "#1001");
        // Order 1001 carries its date as day/month/year; 1002 has no attribute.
        con["note_attributes"] = Json::array({{{"name", c.atributo}, {"value", "20/03/2024"}}});
        pedidos({con, FakeShopify::order(1002, "#1002")});
        EXPECT_EQ(corre().creados, 2) << eventos();
        // Without the attribute: today (the workstation clock) plus two days.
        EXPECT_THAT(filas("SELECT ORDEN_COMPRA, FECHA_VIGENCIA_ENTREGA FROM DOCTOS_VE ORDER BY ORDEN_COMPRA"),
                    ElementsAre("1001 | 2024-03-20", "1002 | 2026-01-17"));
    }
}

}  // namespace
}  // namespace sorvex::engine::shopify::test
