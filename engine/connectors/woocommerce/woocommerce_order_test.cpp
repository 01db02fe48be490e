// One WooCommerce order to one document: lines, buyer, document types, the sound forms.
#include "engine/connectors/woocommerce/woocommerce_test_support.h"

namespace sorvex::engine::woocommerce::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class WooCommerceOrder : public WooCommerceTest {
protected:
    const std::string kNota =
        "*Para asociar un artículo existente en WooCommerce con uno en Ordaxis debe asignar la misma clave de "
        "WooCommerce a una de las claves del artículo en Ordaxis.*";

    Json conLineas(const std::string& id, Json lineas) {
        Json o = WooCommerceOrders::order(id);
        o["line_items"] = std::move(lineas);
        return o;
    }
    std::vector<std::string> enlaces() {
        return filas("SELECT ARTICULO_ID, ID_TIENDA, STOCK_ENVIADO FROM ZELTAR_ARTICULOS_ENVIADOS ORDER BY ID_TIENDA");
    }
    // What the document tables hold, to show an order left nothing.
    std::vector<int64_t> conteos() {
        std::vector<int64_t> c;
        for (const char* t : {"DOCTOS_PV", "DOCTOS_PV_DET", "DOCTOS_VE", "ZELTAR_VENTAS_PROCESADAS",
                              "ZELTAR_ARTICULOS_ENVIADOS", "ZELTAR_DOCTOS_DET_TEMP", "DIRS_CLIENTES", "CLIENTES"})
            c.push_back(cuantas(t));
        return c;
    }
};

TEST_F(WooCommerceOrder, LinkedAndKeyMatchedSkus) {
    const int64_t otro = [&] {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t id = seed::article(tr, {.key = "OTRO", .name = "Sudadera"});
        tr.commit();
        return id;
    }();
    enlace(otro, "WC-9");
    tienda.addOrder(conLineas("101", {WooCommerceOrders::line("WC-9", "10.00"), WooCommerceOrders::line("SKU-2", "50.00")}));
    EXPECT_EQ(directa().creados, 1);
    EXPECT_TRUE(registrada("  El artículo Artículo SKU-2 de WooCommerce se asigno correctamente al artículo Gorra de "
                           "Ordaxis."))
        << eventos();
    EXPECT_EQ(enlaces(), (std::vector<std::string>{std::to_string(art2) + " | SKU-2 | 0.00000",
                                                   std::to_string(otro) + " | WC-9 | 0.00000"}));
    EXPECT_EQ(filas("SELECT ARTICULO_ID FROM DOCTOS_PV_DET ORDER BY ARTICULO_ID"),
              (std::vector<std::string>{std::to_string(art2), std::to_string(otro)}));

    // The next run maps the SKU through its link, even once the key is gone.
    ejecuta("UPDATE CLAVES_ARTICULOS SET CLAVE_ARTICULO = 'SKU-2X' WHERE CLAVE_ARTICULO = 'SKU-2'");
    tienda.clearOrders();
    tienda.addOrder(conLineas("102", {WooCommerceOrders::line("SKU-2", "50.00")}));
    ctx.mEventos.clear();
    EXPECT_EQ(directa().creados, 1);
    EXPECT_FALSE(contiene("se asigno correctamente"));
}

TEST_F(WooCommerceOrder, UnmatchedLinesRejectTheOrderAndUndoItsLinks) {
    tienda.addOrder(conLineas("101", {WooCommerceOrders::line("SKU-2", "50.00"), WooCommerceOrders::line(" NADA ", "5.00")}));
    tienda.addOrder(conLineas("102", Json::array()));
    const auto antes = conteos();
    EXPECT_EQ(directa().creados, 0);
    const auto& l = ctx.mEventos.lines();
    const auto i = std::find(l.begin(), l.end(), "  artículo no encontrado en Ordaxis: ");
    ASSERT_NE(i, l.end()) << eventos();
    EXPECT_EQ(std::vector<std::string>(i, i + 4),
              (std::vector<std::string>{"  artículo no encontrado en Ordaxis: ", "    Nombre: Artículo  NADA",
                                        "    Clave:  NADA", kNota}));
    // The order without lines gets the hint alone.
    EXPECT_EQ(std::count(l.begin(), l.end(), kNota), 2);
    EXPECT_EQ(std::count(l.begin(), l.end(), "  artículo no encontrado en Ordaxis: "), 1);
    EXPECT_EQ(conteos(), antes);
}

TEST_F(WooCommerceOrder, LongSkuFailsAtStagingInEveryRun) {
    const std::string sku = "SKU-1-CON-VEINTICINCO-XX";
    ASSERT_EQ(sku.size(), 24u);
    const std::string sku25 = sku + "Y";
    ejecuta("UPDATE CLAVES_ARTICULOS SET CLAVE_ARTICULO = :C WHERE CLAVE_ARTICULO = 'SKU-1'", {{"C", sku25.substr(0, 20)}});
    tienda.addOrder(conLineas("101", {WooCommerceOrders::line(sku25, "100.00")}));
    for (int corrida = 0; corrida < 2; ++corrida) {
        ctx.mEventos.clear();
        EXPECT_EQ(directa().creados, 0);
        EXPECT_TRUE(contiene("Error al procesar documento 101: ")) << eventos();
        EXPECT_TRUE(contiene("se asigno correctamente"));
        EXPECT_EQ(cuantas("ZELTAR_ARTICULOS_ENVIADOS"), 0);
        EXPECT_EQ(cuantas("DOCTOS_PV"), 0);
    }
}

TEST_F(WooCommerceOrder, AmountsCarryTaxAndUnitPriceIsTheLineTotalOverUnits) {
    tienda.addOrder(conLineas("101", {WooCommerceOrders::line("SKU-1", "100.00", 2, "16.00")}));
    Json cero = conLineas("102", {WooCommerceOrders::line("SKU-1", "100.00", 0)});
    tienda.addOrder(cero);
    EXPECT_EQ(directa().creados, 1);
    EXPECT_EQ(uno("SELECT UNIDADES, PRECIO_UNITARIO, TOTAL_PARTIDA, COMISION_TIENDA, SKU_VENTA FROM "
                  "ZELTAR_DOCTOS_DET_TEMP WHERE ID_TIENDA = '101'"),
              "2.00000 | 66.000000 | 116.000000 | 116.000000 | SKU-1");
    // The row keeps the price without its 16 % tax: 58 with it; no discount.
    EXPECT_EQ(uno("SELECT D.UNIDADES, D.PRECIO_UNITARIO, D.PCTJE_DSCTO FROM DOCTOS_PV_DET D"),
              "2.00000 | 50.000000 | 0.000000");
    EXPECT_EQ(uno("SELECT IMPORTE_NETO + TOTAL_IMPUESTOS FROM DOCTOS_PV"), "116.00");
    EXPECT_TRUE(contiene("Error al procesar documento 102: ")) << eventos();
    EXPECT_THAT(marcas(), ElementsAre("101"));
}

TEST_F(WooCommerceOrder, ALineOfZeroOrFewerUnitsFailsItsOrderOnly) {
    struct Caso {
        int unidades;
        const char* mala;
        const char* buena;
        std::string texto;
    };
    const Caso casos[] = {
        {0, "102", "103",
         "Error al procesar documento 102: La partida del artículo SKU-1 tiene 0 unidades; no es posible calcular su "
         "precio unitario."},
        {-5, "104", "105",
         "Error al procesar documento 104: La partida del artículo SKU-1 tiene -5 unidades; no se escribió el pedido."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.unidades);
        tienda.clearOrders();
        ctx.mEventos.clear();
        tienda.addOrder(conLineas(c.mala, {WooCommerceOrders::line("SKU-2", "50.00"),
                                           WooCommerceOrders::line("SKU-1", "100.00", c.unidades)}));
        tienda.addOrder(conLineas(c.buena, {WooCommerceOrders::line("SKU-1", "100.00")}));
        EXPECT_EQ(directa().creados, 1);
        EXPECT_TRUE(contiene(c.texto)) << eventos();
        EXPECT_EQ(cuantas("DOCTOS_PV_DET WHERE UNIDADES <= 0"), 0);
        EXPECT_EQ(cuantas("ZELTAR_DOCTOS_DET_TEMP WHERE ID_TIENDA = '" + std::string(c.mala) + "'"), 0);
    }
    EXPECT_THAT(marcas(), ElementsAre("103", "105"));
}

TEST_F(WooCommerceOrder, BuyersCountryStateAndAccents) {
    struct Caso {
        const char *nombre, *pais, *estado, *paisEsperado, *estadoEsperado;
    };
    const Caso casos[] = {
        {"JosÃ©", "MX", "MX-JAL", "México", "Jalisco"},
        {"JOÃO", "mx", "JA", "mx", "Jalisco"},
        {"Niño", "Mexico", "MX-GUA", "Mexico", "MX-GUA"},
    };
    int id = 100;
    for (const Caso& c : casos) {
        Json o = WooCommerceOrders::order(std::to_string(++id));
        o["billing_address"]["first_name"] = c.nombre;
        o["billing_address"]["country"] = c.pais;
        o["billing_address"]["state"] = c.estado;
        tienda.addOrder(o);
    }
    EXPECT_EQ(directa().creados, 3) << eventos();
    EXPECT_TRUE(registrada("José Pérez"));
    EXPECT_TRUE(registrada("JOÃO Pérez"));
    EXPECT_TRUE(registrada("Niño Pérez"));
    for (const Caso& c : casos) {
        const std::string nombre = RepararUTF8LeidoComoANSI_SiAplica(c.nombre) + " Pérez";
        EXPECT_EQ(uno("SELECT UPPER(P.NOMBRE), UPPER(E.NOMBRE) FROM DIRS_CLIENTES D JOIN PAISES P ON P.PAIS_ID = "
                      "D.PAIS_ID JOIN ESTADOS E ON E.ESTADO_ID = D.ESTADO_ID WHERE D.NOMBRE_CONSIG = UPPER(CAST('" + nombre +
                      "' AS VARCHAR(50)))"),
                  uno("SELECT UPPER(CAST('" + std::string(c.paisEsperado) + "' AS VARCHAR(50))), UPPER(CAST('" +
                      c.estadoEsperado + "' AS VARCHAR(50))) FROM RDB$DATABASE"))
            << nombre;
    }
}

TEST_F(WooCommerceOrder, ConsigneeModes) {
    // A mode that creates nothing: no consignee, nothing left.
    cfg().TipoDocto = "P";
    cfg().NueCliConsig = "X";
    tienda.addOrder(WooCommerceOrders::order("101"));
    auto antes = conteos();
    EXPECT_EQ(directa().creados, 0);
    EXPECT_TRUE(registrada("No existe el consignatario: Juan Pérez")) << eventos();
    EXPECT_EQ(conteos(), antes);

    // 'N': each buyer gets a customer of its own with its main address.
    cfg().NueCliConsig = "N";
    cfg().ClienteID = 0;
    Json ana = WooCommerceOrders::order("102");
    ana["billing_address"]["first_name"] = "Ana";
    tienda.addOrder(ana);
    EXPECT_EQ(directa().creados, 2) << eventos();
    EXPECT_EQ(filas("SELECT C.NOMBRE, D.NOMBRE_CONSIG FROM DOCTOS_VE V JOIN CLIENTES C ON C.CLIENTE_ID = "
                    "V.CLIENTE_ID JOIN DIRS_CLIENTES D ON D.CLIENTE_ID = C.CLIENTE_ID ORDER BY V.DOCTO_VE_ID"),
              (std::vector<std::string>{"JUAN PÉREZ | Dirección principal", "ANA PÉREZ | Dirección principal"}));
}

TEST_F(WooCommerceOrder, SalesOrderCarriesTheOrderId) {
    cfg().TipoDocto = "P";
    tienda.addOrder(WooCommerceOrders::order("101"));
    EXPECT_EQ(directa().creados, 1) << eventos();
    // Delivery: the workstation's day (15/01/2026 in the tests) plus two.
    EXPECT_EQ(uno("SELECT TIPO_DOCTO, FOLIO, DESCRIPCION, ORDEN_COMPRA, CLIENTE_ID, ESTATUS, "
                  "CAST(FECHA_VIGENCIA_ENTREGA AS VARCHAR(10)) FROM DOCTOS_VE"),
              "P | PE0000001 | 101 | 101 | " + std::to_string(cliente) + " | P | 2026-01-17");
    EXPECT_THAT(filas("SELECT FOLIO_ORDAXIS, TIPO_DOCTO FROM ZELTAR_VENTAS_PROCESADAS"), ElementsAre("PE0000001 | P"));
}

TEST_F(WooCommerceOrder, OtherTypesWriteAndLogNothing) {
    tienda.addOrder(WooCommerceOrders::order("101"));
    for (const char* tipo : {"V", "R"}) {
        cfg().TipoDocto = tipo;
        ctx.mEventos.clear();
        EXPECT_EQ(directa().creados, 0);
        EXPECT_EQ(cuantas("DOCTOS_PV") + cuantas("DOCTOS_VE") + cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
        EXPECT_FALSE(contiene("Error")) << eventos();
    }
}

TEST_F(WooCommerceOrder, Freight) {
    Json o = WooCommerceOrders::order("101");
    o["total_shipping"] = "10.00";
    tienda.addOrder(o);
    EXPECT_EQ(directa().creados, 0);
    EXPECT_TRUE(registrada("Error al procesar documento 101: Para procesar este documento es requerido asignar un "
                           "artículo flete en el configurador. \rError: "))
        << eventos();

    flete();
    EXPECT_EQ(directa().creados, 1);
    EXPECT_EQ(uno("SELECT D.UNIDADES, D.PRECIO_UNITARIO FROM DOCTOS_PV_DET D WHERE D.ARTICULO_ID = " +
                  std::to_string(artFlete)),
              "1.00000 | 8.620700");  // 10 with its 16 % tax, to 4 decimals

    // Already written: ends silently, also without a freight article.
    ctx.stores.gArtFleteID = 0;
    ctx.mEventos.clear();
    EXPECT_EQ(directa().creados, 0);
    EXPECT_FALSE(contiene("Error al procesar")) << eventos();
}

TEST_F(WooCommerceOrder, FailedConsigneeDoesNotCarryToTheNextOrder) {
    ddl("CREATE EXCEPTION FX_CONSIGNATARIO 'Dirección rechazada'");
    ddl("CREATE TRIGGER FX_DIRS_FALLA FOR DIRS_CLIENTES BEFORE INSERT AS BEGIN "
        "IF (NEW.NOMBRE_CONSIG = 'FALLA UNO') THEN EXCEPTION FX_CONSIGNATARIO; END");
    Json falla = WooCommerceOrders::order("101");
    falla["billing_address"]["first_name"] = "Falla";
    falla["billing_address"]["last_name"] = "Uno";
    tienda.addOrder(falla);
    tienda.addOrder(WooCommerceOrders::order("102"));
    const int antes = cfg().ClienteID;
    EXPECT_EQ(directa().creados, 1);
    EXPECT_TRUE(contiene("Error al procesar documento 101: Consignatario: ")) << eventos();
    EXPECT_EQ(uno("SELECT CLIENTE_ID FROM DOCTOS_PV"), std::to_string(cliente));
    EXPECT_EQ(cfg().ClienteID, antes);
}

TEST_F(WooCommerceOrder, FailedRowOrMarkFailsTheOrder) {
    tienda.addOrder(WooCommerceOrders::order("101"));
    {
        auto c = database.connect();
        db::Transaction t(*c);
        t.start();
        seed::failProcedure(t, "PRECIO_CON_IMPTO", art1);
        t.commit();
    }
    auto antes = conteos();
    EXPECT_EQ(directa().creados, 0);
    EXPECT_TRUE(contiene("Error al procesar documento 101: Al insertar el detalle de la orden de venta.")) << eventos();
    EXPECT_EQ(conteos(), antes);

    ejecuta("DELETE FROM FX_FALLAS");
    ddl("CREATE EXCEPTION E_MARCA_PRUEBA 'marca rechazada'");
    ddl("CREATE TRIGGER MARCA_PRUEBA FOR ZELTAR_VENTAS_PROCESADAS BEFORE INSERT AS BEGIN EXCEPTION E_MARCA_PRUEBA; END");
    ctx.mEventos.clear();
    EXPECT_EQ(directa().creados, 0);
    EXPECT_THAT(eventos(), HasSubstr("marca rechazada"));
    EXPECT_EQ(conteos(), antes);
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
