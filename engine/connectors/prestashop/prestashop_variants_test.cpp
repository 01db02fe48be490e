/*
 * Tests the variant push against the fake relay and the fake shop. The fixture seeds three
 * articles priced 100, 120 and 90 with stocks -3, 2.5 and 1. Helpers insert groups and
 * combinations, start the push with an old cut-off, and read quantities and elements out of the
 * request bodies. Each test checks the requests the shop received, the event lines, and the
 * database rows before and after.
 */
#include "engine/connectors/prestashop/prestashop_test_support.h"
#include "engine/connectors/prestashop/prestashop_variants.h"
#include "shared/text_cleaning.h"
#include "tests/support/smtp_sink.h"

namespace sorvex::engine::prestashop::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class PrestaShopVariantsTest : public PrestaShopTest {
protected:
    // Ids of the three seeded articles.
    int64_t rojo = 0, azul = 0, verde = 0;

    PrestaShopVariantsTest() {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        // Seeds one article with its price in the fixture's price list, its stock in the fixture's
        // warehouse and tax id 0.
        auto art = [&](const char* clave, const char* precio, const char* stock) {
            return seed::article(tr, {.key = clave, .name = clave, .price = seed::dec(precio), .priceListId = lista,
                                      .taxId = 0, .stock = seed::dec(stock), .warehouseId = almacen});
        };
        // Its negative stock checks that the quantity sent is 0.
        rojo = art("CAM-R", "100", "-3");
        azul = art("CAM-A", "120", "2.5");
        verde = art("CAM-V", "90", "1");
        tr.commit();
    }

    // A group with its shop product id (NULL for none).
    void grupo(int id, const char* nombre, const std::optional<std::string>& psId) {
        // An empty optional stores PS_ID as NULL.
        ejecuta("INSERT INTO ZELTAR_VARIANTES_PS_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, PS_ID, FECHA_HORA_ULT_MODIF) "
                "VALUES (:V, :N, :T, :P, CURRENT_TIMESTAMP)",
                {{"V", id}, {"N", std::string(nombre)}, {"T", idTienda},
                 {"P", psId ? db::Value(*psId) : db::Value()}});
    }
    void combinacion(int grupoId, int detalle, int64_t articulo, const char* atributos, const char* psId,
                     const char* stockId) {
        // PS_DET_ID is the detail number as text, so the combination id in a request equals the
        // detail id: 12 for Azul.
        ejecuta("INSERT INTO ZELTAR_VARIANTES_PS_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID, CLAVE_ARTICULO, "
                "PS_ID, PS_DET_ID, PS_DET_STOCK_ID, ATRIBUTOS, FECHA_HORA_ULT_MODIF) "
                "VALUES (:D, :V, :A, '', :P, :PD, :PS, :AT, CURRENT_TIMESTAMP)",
                {{"D", detalle}, {"V", grupoId}, {"A", articulo}, {"P", std::string(psId)},
                 {"PD", std::to_string(detalle)}, {"PS", std::string(stockId)}, {"AT", std::string(atributos)}});
    }
    // Group 1 "Camisa" (shop product 99) with three combinations of product 20.
    void camisa(const std::optional<std::string>& psId = "99") {
        grupo(1, "Camisa", psId);
        combinacion(1, 11, rojo, "Rojo", "20", "31");
        combinacion(1, 12, azul, "Azul", "20", "32");
        combinacion(1, 13, verde, "Verde", "20", "33");
        // The description holds "<", "&" and ">" to check that the product rewrite escapes them.
        Json producto = FakePrestaShopShop::product("20", "CAMISA");
        producto.erase("type_cad");
        producto["description"] = "a<b & c>d";
        tienda.set("products", "20", producto);
    }
    ResultadoVariantesPS empuja() {
        // Starts the main transaction that the push commits or rolls back. The 1900 cut-off makes
        // every seeded group count as changed.
        ctx.trTrans->start();
        return VariantesPrestaShop(ctx, db::Timestamp::date(1900, 1, 1));
    }
    std::vector<std::string> cantidades() {
        std::vector<std::string> out;
        for (const auto& r : tienda.requestsOf("PUT stock_availables")) {
            // Takes the text between "<quantity>" and "</quantity>" (10 characters for the opening
            // tag), giving entries like "/api/stock_availables/31=0".
            const size_t i = r.body.find("<quantity>"), j = r.body.find("</quantity>");
            out.push_back(r.path() + "=" + r.body.substr(i + 10, j - i - 10));
        }
        return out;
    }
    std::string elemento(const std::string& cuerpo, const std::string& nombre) {
        const size_t i = cuerpo.find("<" + nombre + ">"), j = cuerpo.find("</" + nombre + ">");
        // Gives "<falta>" when the element is absent and "" when it is empty. The offset skips
        // "<", the name and ">".
        return i == std::string::npos ? "<falta>" : cuerpo.substr(i + nombre.size() + 2, j - i - nombre.size() - 2);
    }
};

TEST_F(PrestaShopVariantsTest, SendsEachCombinationsStockThenTheHighestPrice) {
    camisa();
    const ResultadoVariantesPS r = empuja();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.modificadas, 1) << eventos();
    // Rojo's -3 is sent as 0, and Azul and Verde keep 2.5 and 1.
    EXPECT_THAT(cantidades(), ElementsAre("/api/stock_availables/31=0", "/api/stock_availables/32=2.5",
                                          "/api/stock_availables/33=1"));
    const auto stock = tienda.requestsOf("PUT stock_availables").at(1).body;
    EXPECT_THAT(stock, HasSubstr("<stock_available><id>32</id><id_product>20</id_product><id_product_attribute>12"
                                 "</id_product_attribute><id_shop>1</id_shop><id_shop_group>0</id_shop_group>"));
    // The price goes to the product of the last combination, not to the group's 99.
    const auto puts = tienda.requestsOf("PUT products");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].path(), "/api/products/20");
    // The highest of 100, 120 and 90, with four decimals.
    EXPECT_EQ(elemento(puts[0].body, "price"), "120.0000");
    EXPECT_EQ(elemento(puts[0].body, "type"), "");
    EXPECT_EQ(elemento(puts[0].body, "description"), "a&lt;b &amp; c&gt;d");
    EXPECT_EQ(tienda.get("products", "20")->at("price"), "120.0000");
    for (const char* linea : {"Enviado variante: Camisa", " Atributo: Rojo", "El atributo se actualizo correctamente.",
                              "  -Se actualizaron 3 para la variante",
                              "El precio de la variante se actualizo correctamente.", "Variantes procesadas 1.",
                              "Se modificaron 1 variantes."})
        EXPECT_TRUE(registrada(linea)) << linea << "\n" << eventos();
}

TEST_F(PrestaShopVariantsTest, AGroupOfUnlinkedCombinationsSendsNothing) {
    grupo(1, "Camisa", "99");
    // Article 0 marks the combination unlinked. Nothing is sent, not even a price, because the
    // highest price stays zero.
    combinacion(1, 11, 0, "Rojo", "20", "31");
    empuja();
    EXPECT_TRUE(registrada("  -Sin artículos configurados")) << eventos();
    EXPECT_TRUE(tienda.store().requests().empty());
}

TEST_F(PrestaShopVariantsTest, AGroupWithoutProductIdStillSendsStockAndItsFailuresLeaveNoLine) {
    camisa(std::nullopt);
    // One 500 reply for each of the three stock PUTs.
    tienda.script("PUT stock_availables", {Reply::json(500, ""), Reply::json(500, ""), Reply::json(500, "")});
    const auto saldos = filas("SELECT * FROM ZELTAR_ARTMOD_SALDOS_IN");
    const auto enlaces = filas("SELECT * FROM ZELTAR_ARTICULOS_ENVIADOS");
    const ResultadoVariantesPS r = empuja();
    EXPECT_EQ(cantidades().size(), 3u);
    // No line is written, because the group has no shop product id.
    EXPECT_FALSE(registrada("El atributo no se encuentra o esta inactivo.")) << eventos();
    EXPECT_TRUE(registrada("  -Se actualizaron 0 para la variante"));
    EXPECT_EQ(r.modificadas, 0);
    // The variant push changes neither table, even when its requests fail.
    EXPECT_EQ(filas("SELECT * FROM ZELTAR_ARTMOD_SALDOS_IN"), saldos);
    EXPECT_EQ(filas("SELECT * FROM ZELTAR_ARTICULOS_ENVIADOS"), enlaces);
}

// A combination whose stock cannot be read is passed over: no stock 0 for it, and its price does not count.
TEST_F(PrestaShopVariantsTest, ACombinationThatCannotBeReadIsPassedOver) {
    camisa();
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        // Azul's stock calculation fails, so Azul is skipped and the highest price comes from
        // Rojo's 100 over Verde's 90.
        seed::failProcedure(tr, "CALC_DISP_ARTALM", azul);
        tr.commit();
    }
    empuja();
    EXPECT_TRUE(registrada("  No fue posible leer las existencias y el precio de la combinación Azul, no se envió."))
        << eventos();
    EXPECT_THAT(cantidades(), ElementsAre("/api/stock_availables/31=0", "/api/stock_availables/33=1"));
    EXPECT_EQ(elemento(tienda.requestsOf("PUT products").at(0).body, "price"), "100.0000");
}

TEST_F(PrestaShopVariantsTest, WithoutChangedGroupsTheRunsSnapshotIsStillDeleted) {
    // This run's process is 77. The row of process 78 must survive the deletion.
    ctx.gProceso = 77;
    for (int proceso : {77, 78})
        ejecuta("INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, SKU, TIENDA, PROCESO) "
                "VALUES (-1, '1', 'A', :T, :P)",
                {{"T", idTienda}, {"P", proceso}});
    const ResultadoVariantesPS r = empuja();
    EXPECT_TRUE(r.ok);
    EXPECT_THAT(filas("SELECT PROCESO FROM ZELTAR_PRODUCTOS_TEMP"), ElementsAre("78"));
    EXPECT_TRUE(registrada("No se encontraron variantes con cambios en el periodo indicado."));
}

TEST_F(PrestaShopVariantsTest, AProductThatCannotBeReadIsReportedByThePriceRequest) {
    camisa();
    tienda.script("GET products", {Reply::json(404, "")});
    empuja();
    EXPECT_TRUE(registrada("El atributo no se encuentra o esta inactivo.")) << eventos();
    EXPECT_TRUE(registrada("El atributo no se encuentra o esta inactivo. cod:2015_2"));
    // The product could not be read, so its stored price stays at the fake product's value.
    EXPECT_EQ(tienda.get("products", "20")->at("price"), "10.000000");
}

TEST_F(PrestaShopVariantsTest, AFailureEndsThePushWithItsStepAndTheFailureNotice) {
    camisa();
    ctx.gProceso = 77;
    ejecuta("INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, SKU, TIENDA, PROCESO) "
            "VALUES (-1, '1', 'A', :T, 77)",
            {{"T", idTienda}});
    // The first stock PUT gets the default reply and the second loses its connection, so the
    // exception leaves while the step marker is 2006.
    tienda.script("PUT stock_availables", {std::nullopt, Reply::dropped()});
    const ResultadoVariantesPS r = empuja();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(contiene("Error al sincronizar artículos variantes: COD: 2006 - Connection lost")) << eventos();
    // With no mail account configured, the failure notice ends in this line.
    EXPECT_TRUE(registrada("No se ha configurado una cuenta para el envío de notificaciones."));
    // The rollback keeps process 77's row, because its deletion is never committed.
    EXPECT_EQ(filas("SELECT PROCESO FROM ZELTAR_PRODUCTOS_TEMP").size(), 1u);  // nothing committed
    // The key must not reach any event line.
    EXPECT_THAT(eventos(), Not(HasSubstr(kClave)));
}

TEST_F(PrestaShopVariantsTest, WithAMailAccountTheFailureIsMailed) {
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mailer.setTimeoutMs(10000);
    camisa();
    tienda.script("PUT stock_availables", {Reply::dropped()});
    empuja();
    ASSERT_EQ(sink.messages().size(), 1u) << eventos();
    const std::string correo = sink.messages()[0].data;
    EXPECT_THAT(correo, HasSubstr("RXJyb3IgZGUgc2luY3Jvbml6YWNpw7Nu"));  // "Error de sincronización"
    // The first 12 Base64 characters encode only the first 9 bytes, so they match however the rest
    // of the encoded message continues.
    EXPECT_THAT(correo, HasSubstr(cifraBase64("Connection lost").substr(0, 12)));
    EXPECT_THAT(correo, Not(HasSubstr(kClave)));
    // Neither the key nor its Base64 may appear in the mail.
    EXPECT_THAT(correo, Not(HasSubstr(cifraBase64(kClave))));
}

}  // namespace
}  // namespace sorvex::engine::prestashop::test
