/*
 * Tests the settings checks in two groups. The required-setting tests call checkRequiredSettings
 * directly on rows built by completeRow and emptyRow. They compare the exact lines with strings
 * rebuilt by local helpers, so any wording change in the checks must be repeated here. The
 * price-list and warehouse tests run against a database through settings_test::SettingsDbTest:
 * each one starts ctx.trTrans, inserts a store row with store, calls Validaciones or
 * ValidacionesV2, and inspects the outputs and the event log through lines and logged. The outputs
 * start from sentinel values, so a test can tell which of them a call wrote.
 */
#include "engine/core/settings_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/settings_test_support.h"
#include "tests/support/store_rows.h"

namespace sorvex::engine {
namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Required settings

// A row of `code` that passes every check: a sales order of series "A" into warehouse 5.
StoreRow completeRow(const std::string& code) {
    // Every credential column is filled, so the row passes for any family; the family only decides
    // which columns are read.
    StoreRow r;
    r.TIENDA = code;
    r.ROL_CLAVE_ART_ID = 1;
    // Type P with a series and a warehouse passes the order checks, and OPCION_CLIENTE_PED N skips
    // the order-customer check.
    r.TIPO_DOCTO = "P";
    r.SERIE_PEDIDO = "A";
    r.ALMACEN_ID = 5;
    r.OPCION_CLIENTE_PED = "N";
    r.CLIENTE_IDENTIFICADOR = "id";
    r.SECRET = "secret";
    r.KEY = "key";
    r.URL = "url";
    r.TOKEN = "token";
    r.ACCESS_TOKEN = "token";
    // Access type T, together with a non-blank shopifyAccessToken in the input, passes the Shopify
    // token check.
    r.TIPO_ACCESO = "T";
    return r;
}

// A row of `code` with nothing set: no key role, no credentials, no document type, and the
// configured customer chosen without a customer.
StoreRow emptyRow(const std::string& code, const std::string& tipoAcceso = "") {
    StoreRow r;
    r.TIENDA = code;
    // OPCION_CLIENTE_PED C with CLIENTE_ID 0 forces the customer line, and the empty TIPO_DOCTO
    // forces the type line, for every known code.
    r.OPCION_CLIENTE_PED = "C";
    // Selects the Shopify access line: T gives the token line, and C or another value follows the
    // account's table entries.
    r.TIPO_ACCESO = tipoAcceso;
    r.URL = "   ";  // blanks count as empty
    return r;
}

// Five spaces; only the first Amazon link line starts with four.
const std::string kLead = "     Error: ";

// Rebuilds the key-role line, including its carriage return.
std::string rol(const std::string& store, const std::string& section) {
    return kLead + "No ha asignado el Rol de clave Ordaxis a utilizar en la tienda " + store +
           ".\r Agregue este valor desde el configurador en la sección " + section +
           " en el botón Rol y claves artículos.";
}
std::string customer(const std::string& suffix, const std::string& section) {
    return kLead + "Agregue el cliente sobre el cual se registrarón los documentos creados en Ordaxis" + suffix +
           ". Agréguelo desde el configurador en la sección " + section + ".";
}
std::string type(const std::string& section) {
    return kLead + "Seleccione el tipo de documento a generar. Agréguelo desde el configurador en la sección " +
           section + ".";
}

// The same three lines for every WooCommerce account.
const std::string kWcUrl =
    "     Error: Indique el URL de su tienda WooCommerce. Agréguelo desde el configurador en la sección eCommerce.";
const std::string kWcKey =
    "     Error: El valor del campo Key es incorrecto para WooCommerce. Agréguelo desde el configurador en la "
    "sección eCommerce.";
const std::string kWcSecret =
    "     Error: La clave Secret de WooCommerce es incorrecta. Agréguelo desde el configurador en la sección "
    "eCommerce.";

// One account with everything missing. input carries the Mercado Libre buyer-message settings
// where a case needs them.
struct EmptyCase {
    const char* name;
    StoreRow row;
    RequiredSettingsInput input;
    Lines expected;
};

class EverythingMissing : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EverythingMissing, GivesEveryLineOfTheAccountInOrder) {
    const EmptyCase& c = GetParam();
    // The row's own TIENDA is the code passed, so the row and the code cannot disagree.
    const RequiredSettingsResult result = checkRequiredSettings(c.row.TIENDA, c.row, c.input);
    EXPECT_EQ(result.lines, c.expected);
    EXPECT_FALSE(result.complete);
}

// Each expected list follows the check order: buyer message, key role, credentials, Shopify
// access, order customer, then the type line. The type-specific checks never run because
// TIPO_DOCTO is empty. Magento, eBay, Linio and PrestaShop have no key-role line. The first
// Mercado Libre case fails the buyer message with a blank message, and the second with an empty
// subject.
INSTANTIATE_TEST_SUITE_P(
    Accounts, EverythingMissing,
    ::testing::Values(
        EmptyCase{"Amazon", emptyRow("AM"), {},
                  {rol("Amazon", "Amazon"),
                   "    Error: No se ha completado la vinculación con Amazon. Complete este paso desde el "
                   "configurador en la sección Amazon.",
                   "     Error: No se ha completado la vinculación con Amazon. Complete este paso desde el "
                   "configurador en la sección Amazon.",
                   customer("", "Amazon"), type("Amazon")}},
        EmptyCase{"MercadoLibre2", emptyRow("M2"), {.notPushML = "S", .asuntoPushML = "Gracias", .mensajePushML = " "},
                  {"     Error: Ingrese un asunto y mensaje a enviar desde el configurador Sorvex en la sección de "
                   "generales.",
                   rol("Mecado Libre Cuenta 2", "Mecado Libre Cuenta 2"),
                   "     Error: El Cliente ID de Mercado Libre es incorrecto. Agréguelo desde el configurador en la "
                   "sección Multi cuentas  Mercado libre cuenta 2.",
                   "     Error: La clave Secret de Mercado Libre es incorrecta. Agréguelo desde el configurador en la "
                   "sección Multi cuentas  Mercado libre cuenta 2.",
                   customer("", "Multi cuentas Mercado libre cuenta 2"), type("Multi cuentas Mercado libre cuenta 2")}},
        EmptyCase{"MercadoLibre1", emptyRow("M"), {.notPushML = "S", .asuntoPushML = "", .mensajePushML = "Hola"},
                  {"     Error: Ingrese un asunto y mensaje a enviar desde el configurador Sorvex en la sección de "
                   "generales.",
                   rol("Mecado Libre", "Mecado Libre"),
                   "     Error: El Cliente ID de Mercado Libre es incorrecto. Agréguelo desde el configurador en la "
                   "sección Mercado libre.",
                   "     Error: La clave Secret de Mercado Libre es incorrecta. Agréguelo desde el configurador en la "
                   "sección Mercado libre.",
                   customer("", "Mercado libre"), type("Mercado libre")}},
        EmptyCase{"WooCommerce3", emptyRow("O3"), {},
                  {rol("Woocommerce cuenta 3", "Woocommerce"),
                   kWcUrl, kWcKey, kWcSecret,
                   customer(" para WooCommerce cuenta 3", "eCommerce"), type("eCommerce")}},
        EmptyCase{"WooCommerce1", emptyRow("O"), {},
                  {rol("Woocommerce", "Woocommerce"),
                   kWcUrl, kWcKey, kWcSecret,
                   customer(" para WooCommerce", "eCommerce"), type("eCommerce")}},
        EmptyCase{"Shopify1Credentials", emptyRow("S", "C"), {},
                  {rol("Shopify", "Shopify"),
                   "     Error: Indique el URL de su tienda Shopify. Agréguelo desde el configurador en la sección "
                   "eCommerce Shopify.",
                   "     Error: Las credenciales de acceso son incorrectas. Agréguelas desde el configurador en la "
                   "sección eCommerce Shopify.",
                   customer("", "Shopify"), type("Shopify")}},
        EmptyCase{"Shopify1Token", emptyRow("S", "T"), {},
                  {rol("Shopify", "Shopify"),
                   "     Error: Indique el URL de su tienda Shopify. Agréguelo desde el configurador en la sección "
                   "eCommerce Shopify.",
                   "     Error: El token de acceso es incorrecto. Agréguelo desde el configurador en la sección "
                   "eCommerce Shopify.",
                   customer("", "Shopify"), type("Shopify")}},
        EmptyCase{"Shopify2Credentials", emptyRow("S2", "C"), {},
                  {rol("Shopify cuenta 2", "Multicuentas Shopify cuenta 2"),
                   "     Error: Indique el URL de su tienda Shopify. Agréguelo desde el configurador en la sección "
                   "eCommerce Shopify cuenta 2.",
                   "     Error: El token de acceso es incorrecto. Agréguelo desde el configurador en la sección "
                   "eCommerce Shopify cuenta 2.",
                   customer("", "Shopify cuenta 2"), type("Shopify cuenta 2")}},
        EmptyCase{"Shopify3OtherAccessType", emptyRow("S3", "X"), {},
                  {rol("Shopify cuenta 3", "Multicuentas Shopify cuenta 3"),
                   "     Error: Indique el URL de su tienda Shopify. Agréguelo desde el configurador en la sección "
                   "eCommerce Shopify cuenta 3.",
                   "     Error: El token de acceso es incorrecto. Agréguelo desde el configurador en la sección "
                   "eCommerce Shopify cuenta 3.",
                   customer("", "Shopify cuenta 3"), type("Shopify cuenta 3")}},
        EmptyCase{"Magento", emptyRow("G"), {},
                  {"     Error: Indique el URL de su tienda Magento. Agréguelo desde el configurador en la sección "
                   "eCommerce.",
                   "     Error: El valor del campo Usuario es incorrecto para Magento. Agréguelo desde el "
                   "configurador en la sección eCommerce.",
                   "     Error: La contraseña de Magento es incorrecta. Agréguelo desde el configurador en la "
                   "sección eCommerce.",
                   customer(" para Magento", "eCommerce"), type("eCommerce")}},
        EmptyCase{"Ebay", emptyRow("E"), {},
                  {"     Error: El Cliente ID de eBay es incorrecto. Agréguelo desde el configurador en la sección "
                   "eBay.",
                   customer("", "eBay"), type("eBay")}},
        EmptyCase{"Linio", emptyRow("L"), {},
                  {"     Error: El Cliente ID de Linio es incorrecto. Agréguelo desde el configurador en la sección "
                   "Linio.",
                   "     Error: Indique el URL de su tienda Linio. Agréguelo desde el configurador en la sección "
                   "Linio.",
                   "     Error: La API Key de Linio es incorrecta. Agréguelo desde el configurador en la sección "
                   "Linio.",
                   customer("", "Linio"), type("Linio")}},
        EmptyCase{"PrestaShop", emptyRow("PS"), {},
                  {"     Error: Indique el URL de su tienda PrestaShop. Agréguelo desde el configurador en la "
                   "sección eCommerce.",
                   "     Error: El Token de PrestaShop es incorrecto. Agréguelo desde el configurador en la sección "
                   "eCommerce.",
                   customer(" para PrestaShop", "eCommerce"), type("eCommerce")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that depend on the document type, on an otherwise complete account.
struct TypeCase {
    const char* name;
    const char* code;
    // Applied to a fresh completeRow before the check, so each case states only what it breaks.
    std::function<void(StoreRow&)> change;
    Lines expected;
};

std::string cash(const std::string& store, const std::string& section) {
    return kLead + "Seleccione una caja para generar las ordenes de venta de " + store +
           ". Agréguelo desde el configurador en la sección " + section + ".";
}
std::string cashier(const std::string& store, const std::string& section) {
    return kLead + "Seleccione un cajero para generar las ordenes de venta de " + store +
           ". Agréguelo desde el configurador en la sección " + section + ".";
}
// The configurator tail shared by the messages that end in a section name.
std::string addIn(const std::string& section) {
    return ". Agréguelo desde el configurador en la sección " + section + ".";
}

class DocumentTypeChecks : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DocumentTypeChecks, CheckWhatTheTypeNeeds) {
    const TypeCase& c = GetParam();
    StoreRow row = completeRow(c.code);
    c.change(row);
    // A non-blank access token keeps the Shopify token check quiet, so only the type-related lines
    // remain.
    const RequiredSettingsResult result = checkRequiredSettings(c.code, row, {.shopifyAccessToken = "tok"});
    EXPECT_EQ(result.lines, c.expected);
    // Here an account stays on exactly when no line was given; the Shopify case that goes off
    // without a line is tested separately below.
    EXPECT_EQ(result.complete, c.expected.empty());
}

// Each case starts from a complete row, with type P, series A and warehouse 5, and changes only
// what its name says.
INSTANTIATE_TEST_SUITE_P(
    Types, DocumentTypeChecks,
    ::testing::Values(
        TypeCase{"AmazonSaleWithoutRegisterCashierOrCustomer", "AM",
                 [](StoreRow& r) {
                     // V is a point-of-sale type for Amazon. Cash register and cashier are 0, and
                     // OPCION_CLIENTE_VM C with CLIENTE_ID_VM 0 gives the customer line; Amazon
                     // asks for no payment form.
                     r.TIPO_DOCTO = "V";
                     r.OPCION_CLIENTE_VM = "C";
                 },
                 {cash("Amazon", "Amazon"), cashier("Amazon", "Amazon"), customer("", "Amazon")}},
        TypeCase{"AmazonDeliveryNoteReadsItsOwnSeries", "AM",
                 [](StoreRow& r) {
                     // SERIE_PEDIDO is set and SERIE_REM is blank, so only the delivery-note
                     // series line appears; ALMACEN_ID 5 satisfies the warehouse check.
                     r.TIPO_DOCTO = "R";
                     r.SERIE_PEDIDO = "A";
                     r.SERIE_REM = " ";
                 },
                 {kLead + "Indique la serie con la que se generará la Remisión en Ordaxis" + addIn("Amazon")}},
        TypeCase{"MercadoLibre3DeliveryNote", "M3",
                 [](StoreRow& r) {
                     // SERIE_REM is empty by default, so both R lines appear.
                     r.TIPO_DOCTO = "R";
                     r.ALMACEN_ID = 0;
                 },
                 {kLead + "Indique la serie con la que se generará la Remisión en Ordaxis" +
                      addIn("Multi cuentas Mercado libre cuenta 3"),
                  kLead + "No se indicado un almacén para la creación de remisiones" +
                      addIn("Multi cuentas Mercado libre cuenta 3")}},
        TypeCase{"MercadoLibreOrderTwoCustomerLines", "M",
                 [](StoreRow& r) {
                     // The register is set, so the two lines come from the order customer and the
                     // point-of-sale customer, which share one text.
                     r.TIPO_DOCTO = "O";
                     r.CAJA_ID = 3;
                     r.CAJERO_ID = 4;
                     r.OPCION_CLIENTE_PED = "C";
                     r.OPCION_CLIENTE_VM = "C";
                 },
                 {customer("", "Mercado libre"), customer("", "Mercado libre")}},
        TypeCase{"WooCommerce2SalesOrder", "O2",
                 [](StoreRow& r) {
                     // The type stays P from completeRow, so both order lines appear.
                     r.SERIE_PEDIDO = "";
                     r.ALMACEN_ID = 0;
                 },
                 {kLead + "Indique la serie con la que se generará el Pedido en Ordaxis" + addIn("eCommerce"),
                  kLead + "No se indicado un almacén para la creación de pedidos" + addIn("eCommerce")}},
        TypeCase{"WooCommerce4PointOfSaleOrder", "O4", [](StoreRow& r) { r.TIPO_DOCTO = "O"; },
                 {cash("WooCommerce cuenta 4", "eCommerce"), cashier("WooCommerce cuenta 4", "eCommerce")}},
        TypeCase{"WooCommerceSaleStaysOn", "O",
                 [](StoreRow& r) {
                     // V is not a point-of-sale type for WooCommerce, and the order checks need P,
                     // so nothing is checked and the account stays on.
                     r.TIPO_DOCTO = "V";
                     r.ALMACEN_ID = 0;
                     r.SERIE_PEDIDO = "";
                 },
                 {}},
        TypeCase{"WooCommerceDeliveryNoteStaysOn", "O3", [](StoreRow& r) { r.TIPO_DOCTO = "R"; }, {}},
        TypeCase{"Shopify2SaleNeedsAPaymentForm", "S2", [](StoreRow& r) { r.TIPO_DOCTO = "V"; },
                 {cash("Shopify cuenta 2", "Shopify cuenta 2"), cashier("Shopify cuenta 2", "Shopify cuenta 2"),
                  kLead + "Seleccione una forma de cobro valida" + addIn("Shopify cuenta 2")}},
        TypeCase{"ShopifyOrderNeedsNoPaymentForm", "S",
                 [](StoreRow& r) {
                     // Type O with the register set needs no payment form; only V does.
                     r.TIPO_DOCTO = "O";
                     r.CAJA_ID = 3;
                     r.CAJERO_ID = 4;
                 },
                 {}},
        TypeCase{"MagentoPointOfSaleOrder", "G",
                 [](StoreRow& r) {
                     // Only the cashier is set, so only the cash line appears; Magento has no
                     // point-of-sale customer check.
                     r.TIPO_DOCTO = "O";
                     r.CAJERO_ID = 4;
                 },
                 {cash("Magento", "eCommerce")}},
        TypeCase{"PrestaShopWithoutKeyRoleIsComplete", "PS", [](StoreRow& r) { r.ROL_CLAVE_ART_ID = 0; }, {}},
        TypeCase{"ClaroShopHasNoChecks", "C", [](StoreRow& r) { r = StoreRow{}; }, {}},
        TypeCase{"UnknownCodeHasNoChecks", "X", [](StoreRow& r) { r = StoreRow{}; }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// "N" skips the check entirely, while "S" needs both texts non-blank; here a missing message is
// enough to switch the account off.
TEST(RequiredSettings, MercadoLibreBuyerMessageIsCheckedOnlyWhenSwitchedOn) {
    const StoreRow row = completeRow("M");
    EXPECT_TRUE(checkRequiredSettings("M", row, {.notPushML = "N"}).complete);
    EXPECT_TRUE(
        checkRequiredSettings("M", row, {.notPushML = "S", .asuntoPushML = "a", .mensajePushML = "b"}).complete);
    EXPECT_FALSE(checkRequiredSettings("M", row, {.notPushML = "S", .asuntoPushML = "a"}).complete);
}

TEST(RequiredSettings, Shopify1WithAnotherAccessTypeAndNoTokenIsOffWithoutALine) {
    StoreRow row = completeRow("S");
    row.TIPO_ACCESO = "X";
    // A blank token " " counts as missing, and S maps access types other than T and C to None, so
    // the account goes off with no line.
    const RequiredSettingsResult result = checkRequiredSettings("S", row, {.shopifyAccessToken = " "});
    EXPECT_TRUE(result.lines.empty());
    EXPECT_FALSE(result.complete);
}

// ---------------------------------------------------------------------------------------------
// Price list and warehouses

using PriceAndWarehouses = settings_test::SettingsDbTest;

class ValidacionesTest : public PriceAndWarehouses {
protected:
    // Sentinel values show whether a call wrote each output; error2 must keep its text, because
    // Validaciones never touches it.
    int precio = -1, idTienda = -1, almacen = -1;
    std::string opcion = "?", error = "?", error2 = "del llamador";

    // The readings go through the main transaction, so each test opens it first.
    void SetUp() override { ctx.trTrans->start(); }

    bool validaciones(const std::string& code) {
        return Validaciones(ctx, code, precio, idTienda, almacen, opcion, error, error2);
    }
    bool validacionesV2(const std::string& code) {
        // Passes no Error pointer, so ValidacionesV2 runs without the flag.
        return ValidacionesV2(ctx, code, precio, idTienda, almacen, opcion);
    }
};

TEST_F(ValidacionesTest, MarksTheStartAndReadsACompleteAccount) {
    // The row is stored disabled; the reading takes it anyway, and its id must come back as
    // IdTienda.
    const int64_t id = store("S", {{"PRECIO_EMPRESA_ID", int64_t{42}}, {"OPCION_ALMACEN", std::string("P")},
                                   {"ALMACEN_ID", int64_t{7}}}, /*enabled=*/false);
    // Pre-filled to show that the reading clears it.
    ctx.requests.gRespuesta = "respuesta anterior";
    EXPECT_TRUE(validaciones("S"));
    EXPECT_EQ(idTienda, id);
    EXPECT_EQ(precio, 42);
    EXPECT_EQ(opcion, "P");
    EXPECT_EQ(almacen, 7);
    EXPECT_EQ(error, "");
    EXPECT_EQ(error2, "del llamador");
    EXPECT_EQ(ctx.requests.gRespuesta, "");
    // A complete account logs only its start line, which ends in the local date and time.
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_THAT(lines()[0], ::testing::MatchesRegex(
                                "Inicia sincronización con Shopify cuenta 1\\. [0-9]{2}/[0-9]{2}/[0-9]{4} "
                                "[0-9]{2}:[0-9]{2}:[0-9]{2}"));
}

TEST_F(ValidacionesTest, WithoutAPriceListLogsItsLineAndSetsTheErrorFlag) {
    // With option T, the row's ALMACEN_ID 7 is not read, so only the missing price list is
    // reported.
    store("AM", {{"OPCION_ALMACEN", std::string("T")}, {"ALMACEN_ID", int64_t{7}}});
    EXPECT_TRUE(validaciones("AM"));
    EXPECT_EQ(error, "S");
    EXPECT_EQ(error2, "del llamador");
    EXPECT_EQ(precio, 0);
    EXPECT_EQ(almacen, 0);  // option 'T' takes no single warehouse
    EXPECT_EQ(opcion, "T");
    EXPECT_TRUE(lines()[0].starts_with("Inicia sincronización con Amazon. "));
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_TRUE(logged("El precio de lista utilizar no se ha configurado."));
}

TEST_F(ValidacionesTest, ACodeWithoutARowGivesZerosAndThePriceLine) {
    // There is no row for O3, so every number is 0 and the option is empty. That empty option
    // skips the listed-warehouse check, so only the price line follows the start line.
    EXPECT_TRUE(validaciones("O3"));
    EXPECT_EQ(idTienda, 0);
    EXPECT_EQ(precio, 0);
    EXPECT_EQ(almacen, 0);
    EXPECT_EQ(opcion, "");
    EXPECT_EQ(error, "S");
    EXPECT_TRUE(lines()[0].starts_with("Inicia sincronización con WooCommerce cuenta 3. "));
    EXPECT_EQ(lines().back(), "El precio de lista utilizar no se ha configurado.");
}

TEST_F(ValidacionesTest, AStoreGivesItsOwnStartAndPriceListTexts) {
    // Option P with no ALMACEN_ID gives the warehouse line besides the price line.
    store("G", {{"OPCION_ALMACEN", std::string("P")}});
    // Magento has no entry in the start-name table, so its start line comes from these texts.
    const TextosValidacion textos{.inicio = "Inicia sincronización con Magento. ",
                                  .sinPrecio = "El precio de lista a utilizar no se ha configurado."};
    EXPECT_TRUE(Validaciones(ctx, "G", textos, precio, idTienda, almacen, opcion, error));
    EXPECT_EQ(error, "S");
    EXPECT_THAT(lines()[0], ::testing::MatchesRegex("Inicia sincronización con Magento\\. [0-9]{2}/[0-9]{2}/[0-9]{4} "
                                                    "[0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_TRUE(logged("El precio de lista a utilizar no se ha configurado."));
    EXPECT_TRUE(logged("Seleccione un almacén para el calculo de existencias."));
}

struct WarehouseCase {
    const char* name;
    const char* opcion;
    // The row's ALMACEN_ID, which only option P reads.
    int64_t almacenId;
    // Whether a row with warehouse 9 is inserted into ZELTAR_TIENDAS_ALMACENES for the store.
    bool listedWarehouse;
    int expectedAlmacen;
    const char* expectedLine;  // empty: none
    // The list also holds a row without a warehouse: its ALMACEN_ID NULL, or 0 (which the stock
    // procedures read as every warehouse).
    enum class Vacia { Ninguna, Nula, Cero } rowWithoutWarehouse = Vacia::Ninguna;
};

class WarehouseOptions : public ValidacionesTest, public ::testing::WithParamInterface<WarehouseCase> {};

TEST_P(WarehouseOptions, NeedTheirWarehouses) {
    const WarehouseCase& c = GetParam();
    // A price list of 1 keeps the price line out, so any second log line comes from the warehouse
    // checks.
    const int64_t id = store("E", {{"PRECIO_EMPRESA_ID", int64_t{1}}, {"OPCION_ALMACEN", std::string(c.opcion)},
                                   {"ALMACEN_ID", c.almacenId}});
    if (c.listedWarehouse) {
        write([&](db::Transaction& tr) {
            db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID, ALMACEN_ID) "
                            "VALUES (:ID, :TIENDA, 9)");
            q.setParam("ID", testkit::seed::newId(tr));
            q.setParam("TIENDA", id);
            q.execute();
        });
    }
    if (c.rowWithoutWarehouse != WarehouseCase::Vacia::Ninguna)
        write([&](db::Transaction& tr) {
            // Adds a list row whose ALMACEN_ID is 0 or NULL; the cases expect such rows alone not
            // to satisfy option L.
            testkit::storeWarehouse(tr, static_cast<int>(id),
                                    c.rowWithoutWarehouse == WarehouseCase::Vacia::Cero ? std::optional<int64_t>(0)
                                                                                        : std::nullopt);
        });
    EXPECT_TRUE(validaciones("E"));
    EXPECT_EQ(almacen, c.expectedAlmacen);
    const std::string line = c.expectedLine;
    EXPECT_EQ(error, line.empty() ? "" : "S");
    // One line is the start line, and a gap adds exactly one more.
    EXPECT_EQ(lines().size(), line.empty() ? 1u : 2u);
    if (!line.empty()) {
        EXPECT_EQ(lines().back(), line);
    }
}

// ListWithoutWarehouses shows that option L ignores the row's ALMACEN_ID 7, and AllWarehouses
// shows that T reads no warehouse at all.
INSTANTIATE_TEST_SUITE_P(
    Options, WarehouseOptions,
    ::testing::Values(
        WarehouseCase{"OrderWarehouse", "P", 7, false, 7, ""},
        WarehouseCase{"OrderWarehouseMissing", "P", 0, false, 0,
                      "Seleccione un almacén para el calculo de existencias."},
        WarehouseCase{"ListWithoutWarehouses", "L", 7, false, 0,
                      "Seleccione los almacenes para el calculo de existencias."},
        WarehouseCase{"ListWithAWarehouse", "L", 0, true, 0, ""},
        WarehouseCase{"ListWithAWarehouseAndARowWithout", "L", 0, true, 0, "", WarehouseCase::Vacia::Nula},
        WarehouseCase{"ListWithOnlyARowWithout", "L", 0, false, 0,
                      "Seleccione los almacenes para el calculo de existencias.", WarehouseCase::Vacia::Nula},
        WarehouseCase{"ListWithOnlyARowOfWarehouse0", "L", 0, false, 0,
                      "Seleccione los almacenes para el calculo de existencias.", WarehouseCase::Vacia::Cero},
        WarehouseCase{"AllWarehouses", "T", 7, false, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValidacionesTest, V2UsesItsOwnNamesAndOnlyLogs) {
    // Option L with no price list and no listed warehouse gives both lines after the start line.
    store("O", {{"OPCION_ALMACEN", std::string("L")}});
    EXPECT_TRUE(validacionesV2("O"));
    EXPECT_TRUE(lines()[0].starts_with("Inicia sincronización con WooCommerce. "));
    EXPECT_EQ(lines().size(), 3u);
    EXPECT_EQ(lines()[1], "El precio de lista utilizar no se ha configurado.");
    EXPECT_EQ(lines()[2], "Seleccione los almacenes para el calculo de existencias.");
    EXPECT_EQ(error, "?");  // V2 has no error flag

    ctx.mEventos.clear();
    EXPECT_TRUE(validacionesV2("O2"));  // accounts 2-4 of WooCommerce have no V2 name
    // The empty v2 name leaves nothing between "con" and ". ".
    EXPECT_TRUE(lines()[0].starts_with("Inicia sincronización con . "));
}

TEST_F(ValidacionesTest, AFailureInsideGivesItsLineAndFalse) {
    store("PS", {{"PRECIO_EMPRESA_ID", int64_t{3}}, {"OPCION_ALMACEN", std::string("P")}, {"ALMACEN_ID", int64_t{8}}});
    // A first call inside the open transaction succeeds and sets precio to 3.
    EXPECT_TRUE(validaciones("PS"));
    EXPECT_EQ(precio, 3);
    ctx.trTrans->commit();  // the checks run in the main transaction: without one the query fails

    ctx.mEventos.clear();
    // The start line is written before the query, so the log holds it and then the failure line.
    EXPECT_FALSE(validaciones("PS"));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_TRUE(lines()[1].starts_with("Error al verificar permisos: ")) << lines()[1];
    EXPECT_EQ(precio, 3);  // what was set before keeps its value
    // ValidacionesV2 shares the same reading, so it fails in the same way.
    EXPECT_FALSE(validacionesV2("PS"));
    EXPECT_TRUE(lines().back().starts_with("Error al verificar permisos: "));
}

}  // namespace
}  // namespace sorvex::engine
