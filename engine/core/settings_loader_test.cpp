#include "engine/core/settings_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/settings_test_support.h"
#include "tests/support/smtp_sink.h"

namespace sorvex::engine {
namespace {

using settings_test::Columns;
using settings_test::completeStore;
using settings_test::with;
using testkit::Reply;

// Logged right after the "Tiendas activas: " header when no enabled row exists.
const std::string kNoStores = "No se han seleccionado tiendas a sincronizar. Agréguelas desde el configurador.";
// Logged before the store header when the article schedule row is missing or its minute interval
// is not positive.
const std::string kArticleScheduleWarning =
    "El tiempo para la sincronización de artículos es incorrecto, verifique su información en el configurador en "
    "la pestaña General sección Artículos.";
// Same rule as the article warning, but for the document schedule.
const std::string kDocumentScheduleWarning =
    "El tiempo para la sincronización de documentos es incorrecto, verifique su información en el configurador "
    "en la pestaña General sección Pedidos.";
// The last line of a failed load when ctx.mail has no SMTP host, in place of the sent-mail line.
const std::string kNoSmtp = "No se ha configurado una cuenta para el envío de notificaciones.";
// The gap line for the first S account. The other S accounts use a differently worded line that
// ends with "cuenta N".
const std::string kShopifyCredentials =
    "     Error: Las credenciales de acceso son incorrectas. Agréguelas desde el configurador en la sección "
    "eCommerce Shopify.";

// Adds two log-reading helpers to the database fixture, plus default schedules so that a plain
// load logs nothing before the store header.
class LoaderTest : public settings_test::SettingsDbTest {
protected:
    // Minute intervals of 30 and 15 for articles and documents. ReadsTheScheduleIntervals depends
    // on these values, and without them every LoaderTest would start with both schedule warnings.
    void SetUp() override {
        schedule("A", "M", int64_t{30});
        schedule("P", "M", int64_t{15});
    }

    // The lines after "Tiendas activas: ".
    std::vector<std::string> storeLines() const {
        // Searches the whole log for the header line. If the log was not cleared between loads,
        // this finds the first load's header.
        const auto& all = lines();
        auto at = std::find(all.begin(), all.end(), "Tiendas activas: ");
        // An empty result means the loader stopped before the header, for example in a
        // schedule-only failure path.
        if (at == all.end()) return {};
        // Everything after the header, including any error or mail lines that a failed load
        // appends.
        return {at + 1, all.end()};
    }

    // Walks kStoreCodes rather than the rows, so the result is always in code order and can be
    // compared directly with the expected vectors.
    std::vector<std::string> enabledCodes() const {
        std::vector<std::string> codes;
        for (std::string_view code : kStoreCodes)
            if (ctx.stores.enabled(code)) codes.emplace_back(code);
        return codes;
    }
};

TEST_F(LoaderTest, WithoutAnEnabledRowReportsItAndClearsEveryFlag) {
    // The only row is disabled, and every flag is set true beforehand. The test then proves the
    // loader clears the flags of accounts it finds no enabled row for.
    store("S", completeStore("S"), /*enabled=*/false);
    for (std::string_view code : kStoreCodes) ctx.stores.setEnabled(code, true);

    EXPECT_FALSE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Tiendas activas: ", kNoStores}));
    EXPECT_TRUE(enabledCodes().empty());
    // The restart happens before the empty-row check, so even a false result leaves an active
    // transaction.
    EXPECT_TRUE(ctx.trTrans->isActive());  // restarted for the run
}

TEST_F(LoaderTest, OnlyClaroShopEnabledLoadsAndRunsNothing) {
    // Default columns leave C with no gap lines, so the log shows only its activation.
    store("C");
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(storeLines(), (std::vector<std::string>{"Tienda: CLARO SHOP activada."}));
    EXPECT_EQ(enabledCodes(), (std::vector<std::string>{"C"}));
}

TEST_F(LoaderTest, RestartsTheMainTransactionDroppingItsUncommittedWork) {
    // Uncommitted work in ctx.trTrans. The loader's restart must discard it, so the count on the
    // same transaction afterwards is 0.
    ctx.trTrans->start();
    ctx.trTrans->executeImmediate("INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, VALOR) VALUES (-5, 'X', 'Y')");
    store("C");
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    db::Query q(*ctx.trTrans, "SELECT COUNT(*) N FROM ZELTAR_CONFIG WHERE ELEM_ID = -5");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("N").asInt(), 0);
}

TEST_F(LoaderTest, StoreRowsLoadInCodeOrder) {
    // Reversing and then rotating by five gives an insertion order that differs from kStoreCodes
    // order. The expected lines still follow code order, which shows the query sorts by code
    // rather than by insertion.
    std::vector<std::string> codes(kStoreCodes.begin(), kStoreCodes.end());
    std::reverse(codes.begin(), codes.end());
    std::rotate(codes.begin(), codes.begin() + 5, codes.end());
    // C gets empty columns because it needs no required settings. Every other account gets a
    // complete set, so all sixteen load without gap lines.
    for (const std::string& code : codes) store(code, code == "C" ? Columns{} : completeStore(code));

    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(storeLines(), (std::vector<std::string>{
                                "Tienda: AMAZON activada.", "Tienda: CLARO SHOP activada.", "Tienda: EBAY activada.",
                                "Tienda: MAGENTO activada.", "Tienda: LINIO activada.",
                                "Tienda: MERCADO LIBRE activada.", "Tienda: MERCADO LIBRE CUENTA 2 activada.",
                                "Tienda: MERCADO LIBRE CUENTA 3 activada.", "Tienda: WOOCOMMERCE activada.",
                                "Tienda: WOOCOMMERCE CUENTA 2 activada.", "Tienda: WOOCOMMERCE CUENTA 3 activada.",
                                "Tienda: WOOCOMMERCE CUENTA 4 activada.", "Tienda: PRESTASHOP activada.",
                                "Tienda: SHOPIFY activada.", "Tienda: SHOPIFY CUENTA 2 activada.",
                                "Tienda: SHOPIFY CUENTA 3 activada."}));
    EXPECT_EQ(enabledCodes(), std::vector<std::string>(kStoreCodes.begin(), kStoreCodes.end()));
}

TEST_F(LoaderTest, AnAccountWithGapsIsSwitchedOffAloneWithALinePerGap) {
    // Only the key role is set, so E logs one line for each missing setting: the client id, then
    // the document type. The gap lines come directly under E's activation line.
    store("E", {{"ROL_CLAVE_ART_ID", int64_t{1}}});  // no token, no document type
    // A complete PS row after the broken E row shows that E's gaps switch off E alone.
    store("PS", completeStore("PS"));

    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(storeLines(),
              (std::vector<std::string>{
                  "Tienda: EBAY activada.",
                  "     Error: El Cliente ID de eBay es incorrecto. Agréguelo desde el configurador en la sección eBay.",
                  "     Error: Seleccione el tipo de documento a generar. Agréguelo desde el configurador en la "
                  "sección eBay.",
                  "Tienda: PRESTASHOP activada."}));
    EXPECT_EQ(enabledCodes(), (std::vector<std::string>{"PS"}));
}

TEST_F(LoaderTest, EveryAccountSwitchedOffStillLoads) {
    // G and L have default columns and fail their checks. The result is still true because both
    // rows loaded to their end.
    store("G");
    store("L");
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_TRUE(enabledCodes().empty());
}

// ---------------------------------------------------------------------------------------------
// Run-wide values

struct FreightCase {
    // Used as the generated test name by the instantiation's name lambda.
    const char* name;
    // Writes what the case needs; returns the article id the value should give.
    std::function<int64_t(settings_test::SettingsDbTest&)> arrange;
    // The principal key expected in gArtFleteCla. An empty string means the loader stored none.
    const char* expectedKey;
};

class FreightArticle : public LoaderTest, public ::testing::WithParamInterface<FreightCase> {};

TEST_P(FreightArticle, TakesTheNumberAndItsPrincipalKey) {
    // Sentinel values from an earlier load. Each case expects them replaced, including by 0 and ""
    // when nothing usable is found.
    ctx.stores.gArtFleteID = 99;
    ctx.stores.gArtFleteCla = "ANTERIOR";
    const int64_t expectedId = GetParam().arrange(*this);
    store("C");
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(ctx.stores.gArtFleteID, expectedId);
    EXPECT_EQ(ctx.stores.gArtFleteCla, GetParam().expectedKey);
    // The freight value never adds a line of its own, whatever the case.
    EXPECT_EQ(storeLines(), (std::vector<std::string>{"Tienda: CLARO SHOP activada."}));
}

INSTANTIATE_TEST_SUITE_P(
    Values, FreightArticle,
    ::testing::Values(
        FreightCase{"NotANumber",
                    [](auto& t) {
                        // A value that does not parse as a number gives id 0 and an empty key, the
                        // same as a missing row.
                        t.config("FLETE_ARTICULO_ID", "x");
                        return int64_t{0};
                    },
                    ""},
        FreightCase{"NoRow", [](auto&) { return int64_t{0}; }, ""},
        FreightCase{"ArticleWithPrincipalKey",
                    [](auto& t) {
                        const int64_t id = t.write([](db::Transaction& tr) {
                            return testkit::seed::article(tr, {.key = "FLETE-01", .name = "Flete"});
                        });
                        // Spaces around the number are accepted, so the value is trimmed before it
                        // is parsed.
                        t.config("FLETE_ARTICULO_ID", " " + std::to_string(id) + " ");
                        return id;
                    },
                    "FLETE-01"},
        FreightCase{"ArticleWithoutPrincipalKey",
                    [](auto& t) {
                        const int64_t id = t.write([](db::Transaction& tr) {
                            const int64_t article = testkit::seed::article(tr, {.name = "Flete"});
                            // The article's only key has the store-key role. The loader's key
                            // stays empty, so it reads the principal-role key and no other.
                            testkit::seed::articleKey(tr, article, "SKU-FLETE", testkit::seed::kStoreKeyRole);
                            return article;
                        });
                        t.config("FLETE_ARTICULO_ID", std::to_string(id));
                        return id;
                    },
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case writes the two schedule rows it needs, then states the warnings expected in front of
// the store header.
struct ScheduleCase {
    const char* name;
    // nullptr means the schedule row is not written at all. The same applies to opcionPed.
    const char* opcionArt;  // nullptr: no row
    db::Value tiempoArt;
    const char* opcionPed;
    db::Value tiempoPed;
    // In log order: the article warning before the document warning.
    std::vector<std::string> warnings;
};

// Derives from the base fixture and not from LoaderTest, so no default schedules exist and each
// case writes only its own rows.
class Schedules : public settings_test::SettingsDbTest, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(Schedules, WarnAboutAnUnusableInterval) {
    const ScheduleCase& c = GetParam();
    if (c.opcionArt) schedule("A", c.opcionArt, c.tiempoArt);
    if (c.opcionPed) schedule("P", c.opcionPed, c.tiempoPed);
    // Sentinels from an earlier load. A missing row must reset the option to "", so earlier values
    // do not survive.
    ctx.stores.gTiempoArt = 77;
    ctx.stores.gOpcionArt = "Z";
    store("C");

    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    std::vector<std::string> expected = c.warnings;
    expected.insert(expected.end(), {"Tiendas activas: ", "Tienda: CLARO SHOP activada."});
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(ctx.stores.gOpcionArt, c.opcionArt ? c.opcionArt : "");
    EXPECT_EQ(ctx.stores.gOpcionPed, c.opcionPed ? c.opcionPed : "");
    // A frequency id is set exactly when the article row exists, whether or not its interval is
    // usable.
    EXPECT_EQ(ctx.stores.gFrecIDArt != 0, c.opcionArt != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Schedules,
    ::testing::Values(
        ScheduleCase{"Minutes", "M", int64_t{30}, "M", int64_t{15}, {}},
        ScheduleCase{"DocumentMinutesZero", "M", int64_t{30}, "M", int64_t{0}, {kDocumentScheduleWarning}},
        ScheduleCase{"FixedHoursWithZero", "H", int64_t{0}, "H", std::monostate{}, {}},
        ScheduleCase{"ArticleMinutesNegativeOrNull", "M", int64_t{-5}, "M", std::monostate{},
                     {kArticleScheduleWarning, kDocumentScheduleWarning}},
        ScheduleCase{"NoRows", nullptr, {}, nullptr, {}, {kArticleScheduleWarning, kDocumentScheduleWarning}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, ReadsTheScheduleIntervals) {
    store("C");
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(ctx.stores.gTiempoArt, 30);
    EXPECT_EQ(ctx.stores.gTiempoPed, 15);
    EXPECT_EQ(ctx.stores.gOpcionPed, "M");
    // The two schedules are separate rows, so their frequency ids must differ.
    EXPECT_NE(ctx.stores.gFrecIDPed, ctx.stores.gFrecIDArt);
}

// ---------------------------------------------------------------------------------------------
// Derived settings

TEST_F(LoaderTest, MercadoLibreSaleKeepsTheOrderCustomerAndDropsThePointOfSaleOne) {
    // Document type V: the order-customer choice C keeps ClienteID 70, but the point-of-sale
    // customer 80 is dropped to 0 with type "N". SERIE_REM is ignored here. Cash register and
    // cashier pass through unchanged.
    store("M", with(completeStore("M"), {{"TIPO_DOCTO", std::string("V")}, {"CAJA_ID", int64_t{3}},
                                         {"CAJERO_ID", int64_t{4}}, {"OPCION_CLIENTE_PED", std::string("C")},
                                         {"CLIENTE_ID", int64_t{70}}, {"OPCION_CLIENTE_VM", std::string("N")},
                                         {"CLIENTE_ID_VM", int64_t{80}}, {"SERIE_REM", std::string("R")}}));
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    const MercadoLibreSettings& m = ctx.stores.mercadoLibre[0];
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.ClienteID, 70);
    EXPECT_EQ(m.NueCliConsig, "N");
    EXPECT_EQ(m.ClienteIDVM, 0);
    EXPECT_EQ(m.TipoClienteVM, "N");
    EXPECT_EQ(m.Serie, "");  // no series for point-of-sale documents
    EXPECT_EQ(m.CajaID, 3);
    EXPECT_EQ(m.CajeroID, 4);
}

TEST_F(LoaderTest, MercadoLibreDeliveryNoteKeepsItsPointOfSaleCustomerAsStored) {
    // Seeding a customer type of that name is what gives a nonzero TipoClienteID. Without it the
    // id stays 0, as the O2 case shows.
    write([](db::Transaction& tr) { testkit::seed::customerType(tr, "MERCADOLIBRE"); });
    // Document type R: SERIE_REM becomes the series, and both customers are kept as stored.
    // INDICAR_DESCRIPCION becomes AgregaNotas, while SincTitulo falls back to "NA". IdenClienteID
    // and Secret come from completeStore's values.
    store("M2", with(completeStore("M2"),
                     {{"TIPO_DOCTO", std::string("R")}, {"SERIE_REM", std::string("REM")},
                      {"OPCION_CLIENTE_PED", std::string("C")}, {"CLIENTE_ID", int64_t{70}},
                      {"CLIENTE_ID_VM", int64_t{80}}, {"USA_MERCADO_FULL", std::string("S")},
                      {"ALMACEN_ID_FULL", int64_t{11}}, {"CLIENTE_ID_FULL", int64_t{12}},
                      {"NO_SINC_DESCRI_ART", std::string("N")}, {"INDICAR_DESCRIPCION", std::string("NV")},
                      {"CREAR_PRODUCTOS_TIENDA", std::string("S")}}));
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    const MercadoLibreSettings& m = ctx.stores.mercadoLibre[1];
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.Serie, "REM");
    EXPECT_EQ(m.NueCliConsig, "C");
    EXPECT_EQ(m.ClienteID, 70);
    EXPECT_EQ(m.ClienteIDVM, 80);
    EXPECT_EQ(m.UsaMercadoFull, "S");
    EXPECT_EQ(m.AlmacenFullID, 11);
    EXPECT_EQ(m.ClienteFullID, 12);
    EXPECT_EQ(m.AgregaNotas, "NV");
    EXPECT_EQ(m.SincTitulo, "NA");
    EXPECT_EQ(m.CrearArtEnTienda, "S");
    EXPECT_EQ(m.IdenClienteID, "123456");
    EXPECT_EQ(m.Secret, "ml-secret");
    EXPECT_NE(m.TipoClienteID, 0);
}

TEST_F(LoaderTest, MercadoLibreBuyerMessageTextsAreSharedByTheAccounts) {
    // The notify flag and the subject are shared by all accounts and trimmed. The message is left
    // missing, so each enabled account of this kind fails the same check.
    config("NOTIFICA_DOCTOS_ML", " S ");
    config("ASUNTO_DOCTOS_ML", "  Gracias por tu compra ", /*blob=*/true);
    store("M", completeStore("M"));
    store("M3", completeStore("M3"));

    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    const std::string line =
        "     Error: Ingrese un asunto y mensaje a enviar desde el configurador Sorvex en la sección de generales.";
    // One gap line per account, M and M3, and both are switched off.
    EXPECT_EQ(std::count(lines().begin(), lines().end(), line), 2);
    EXPECT_TRUE(enabledCodes().empty());
    // Even though the check switches M3 off, its trimmed subject is still stored. This shows the
    // shared texts are copied into every account.
    EXPECT_EQ(ctx.stores.mercadoLibre[2].AsuntoPushML, "Gracias por tu compra");

    // With a message as well, both accounts pass. The trailing newline is trimmed off the stored
    // message.
    config("MENSAJE_DOCTOS_ML", "Tu pedido [FOLIO] va en camino.\n", /*blob=*/true);
    // Clearing the log makes lines() show only the second load's output.
    ctx.mEventos.clear();
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(enabledCodes(), (std::vector<std::string>{"M", "M3"}));
    EXPECT_EQ(ctx.stores.mercadoLibre[0].NotPushML, "S");
    EXPECT_EQ(ctx.stores.mercadoLibre[0].MensajePushML, "Tu pedido [FOLIO] va en camino.");
}

TEST_F(LoaderTest, MercadoLibreCredentialsAreEmptiedAtEveryLoadAndADisabledAccountKeepsTheRest) {
    store("M", completeStore("M"));
    store("S", completeStore("S"));
    // M2 has no row, yet its credentials are still emptied. The clearing applies to every account,
    // not only the loaded ones.
    ctx.stores.mercadoLibre[1].IdenClienteID = "de antes";
    ctx.stores.mercadoLibre[1].Secret = "de antes";
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(ctx.stores.mercadoLibre[0].IdenClienteID, "123456");
    EXPECT_EQ(ctx.stores.mercadoLibre[1].IdenClienteID, "");
    EXPECT_EQ(ctx.stores.mercadoLibre[1].Secret, "");

    update("M", {{"HABILITAR", std::string("N")}});
    update("S", {{"HABILITAR", std::string("N")}});
    // False, because no enabled row remains. M keeps its earlier series and key role with the flag
    // off, but its credentials are emptied again. S keeps its stored token.
    EXPECT_FALSE(ObtenerDatosTienda(ctx));
    const MercadoLibreSettings& m = ctx.stores.mercadoLibre[0];
    EXPECT_FALSE(m.enabled);
    EXPECT_EQ(m.IdenClienteID, "");
    EXPECT_EQ(m.Secret, "");
    EXPECT_EQ(m.Serie, "A");  // the previous load's value
    EXPECT_EQ(m.RolClaveID, 1);
    EXPECT_FALSE(ctx.stores.shopify[0].enabled);
    EXPECT_EQ(ctx.stores.shopify[0].Access_token, "shpat_guardado");
}

TEST_F(LoaderTest, AmazonDerivesDescriptionTitleSeriesAndCustomerType) {
    write([](db::Transaction& tr) { testkit::seed::customerType(tr, "AMAZON"); });
    // NO_SINC_DESCRI_ART S makes AgregaNotas "NO" and overrides INDICAR_DESCRIPCION.
    // OPCION_CLIENTE_PED N drops the stored customer, so ClienteID becomes 0.
    store("AM", with(completeStore("AM"),
                     {{"TIPO_DOCTO", std::string("R")}, {"SERIE_REM", std::string("RA")},
                      {"NO_SINC_DESCRI_ART", std::string("S")}, {"INDICAR_DESCRIPCION", std::string("NV")},
                      {"NO_SINC_IMAGEN_ART", std::string("N")}, {"OPCION_CLIENTE_PED", std::string("N")},
                      {"CLIENTE_ID", int64_t{70}}, {"FORMA_COBRO_ID", int64_t{6}}}));
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    const AmazonSettings& a = ctx.stores.amazon;
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.Serie, "RA");
    EXPECT_EQ(a.AgregaNotas, "NO");
    EXPECT_EQ(a.SincTitulo, "NA");
    EXPECT_EQ(a.NoSincImg, "S");
    EXPECT_EQ(a.ClienteID, 0);  // each order's consignee
    EXPECT_EQ(a.IdenClienteID, "A1SELLER");
    EXPECT_EQ(a.RefreschToken, "Atzr|refresh");
    EXPECT_EQ(a.FormaCobro, 6);
    EXPECT_NE(a.TipoClienteID, 0);
}

TEST_F(LoaderTest, WooCommerceTrimsItsCredentialsAndTakesItsParticularFields) {
    // store returns the row id. The particular-field row below links to the account through this
    // id.
    const int64_t id = store(
        "O2", with(completeStore("O2"),
                   {{"URL", std::string(" https://tienda-wc.mx ")}, {"KEY", std::string(" ck_1 ")},
                    {"SECRET", std::string("cs_1  ")}, {"TIPO_DOCTO", std::string("O")}, {"CAJA_ID", int64_t{3}},
                    {"CAJERO_ID", int64_t{4}}, {"OPCION_CLIENTE_PED", std::string("C")}, {"CLIENTE_ID", int64_t{70}},
                    {"INDICAR_DESCRIPCION", std::string("CO")}, {"NO_SINC_DESCRI_ART", std::string("S")},
                    {"ES_OAUTH", std::string("S")}, {"TITULO_ARTICULO", std::string("NV")}}));
    // The RFC particular field links to this account's row. Its web name ends up in CPRFC, and the
    // unlinked colonia field stays "".
    write([&](db::Transaction& tr) {
        db::Query q(tr, "INSERT INTO ZELTAR_CAMPOS_PARTICULARES_WC (CAMPO_PARTICULAR_ID, TIENDA_LINEA_ID, CAMPO, "
                        "NOMBRE_WEB) VALUES (:ID, :TIENDA, 'RFC', 'billing_rfc')");
        q.setParam("ID", testkit::seed::newId(tr));
        q.setParam("TIENDA", id);
        q.execute();
    });
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    const WooCommerceSettings& w = ctx.stores.wooCommerce[1];
    EXPECT_TRUE(w.enabled);
    EXPECT_EQ(w.URL, "https://tienda-wc.mx");
    EXPECT_EQ(w.Key, "ck_1");
    EXPECT_EQ(w.Secret, "cs_1");
    EXPECT_EQ(w.NueCliConsig, "N");
    // Document type O with choice C still gives consignee "N" and customer 0, unlike the same
    // choice under type V.
    EXPECT_EQ(w.ClienteID, 0);
    EXPECT_EQ(w.Serie, "A");  // whatever the type
    // Here INDICAR_DESCRIPCION wins even with NO_SINC_DESCRI_ART set to S, the reverse of the AM
    // rule. SincTitulo comes from TITULO_ARTICULO.
    EXPECT_EQ(w.AgregaNotas, "CO");
    EXPECT_EQ(w.SincTitulo, "NV");
    EXPECT_EQ(w.EsOauth, "S");
    EXPECT_EQ(w.CPRFC, "billing_rfc");
    EXPECT_EQ(w.CPColonia, "");
    EXPECT_EQ(w.TipoClienteID, 0);  // no customer type of that name
}

TEST_F(LoaderTest, MagentoLinioEbayAndPrestaShopTakeTheirCredentialColumns) {
    write([](db::Transaction& tr) { testkit::seed::customerType(tr, "PrestaShop"); });
    store("G", with(completeStore("G"), {{"FORMA_COBRO_ID", int64_t{6}}, {"STOCK_EN_TIENDA", std::string("S")}}));
    store("L", completeStore("L"));
    // Type O for E drops the stored customer, so ClienteID reads 0.
    store("E", with(completeStore("E"), {{"TIPO_DOCTO", std::string("O")}, {"CAJA_ID", int64_t{3}},
                                         {"CAJERO_ID", int64_t{4}}, {"OPCION_CLIENTE_PED", std::string("C")},
                                         {"CLIENTE_ID", int64_t{70}}}));
    store("PS", with(completeStore("PS"), {{"ROL_CLAVE_ART_ID", int64_t{17}}}));
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    // All four pass their checks and are listed in code order.
    EXPECT_EQ(enabledCodes(), (std::vector<std::string>{"E", "G", "L", "PS"}));

    EXPECT_EQ(ctx.stores.magento.Usuario, "usuario");
    EXPECT_EQ(ctx.stores.magento.Contrasena, "contrasena");
    EXPECT_EQ(ctx.stores.magento.FormaCobro, 6);
    EXPECT_EQ(ctx.stores.magento.StockTienda, "S");
    EXPECT_EQ(ctx.stores.magento.NueCliConsigPed, "N");
    EXPECT_EQ(ctx.stores.linio.CliIden, "linio@x.mx");
    EXPECT_EQ(ctx.stores.linio.Key, "linio-key");
    EXPECT_EQ(ctx.stores.ebay.Access_token, "ebay-token");
    EXPECT_EQ(ctx.stores.ebay.NueCliConsig, "N");
    EXPECT_EQ(ctx.stores.ebay.ClienteID, 0);
    EXPECT_EQ(ctx.stores.prestaShop.Token, "PSTOKEN");
    EXPECT_EQ(ctx.stores.prestaShop.RolClaveID, 17);
    EXPECT_EQ(ctx.stores.prestaShop.SincTitulo, "");  // as stored, no default
    EXPECT_NE(ctx.stores.prestaShop.TipoClienteID, 0);
}

TEST_F(LoaderTest, TheCustomerTypeIsResetWhenTheChecksSwitchTheAccountOff) {
    write([](db::Transaction& tr) { testkit::seed::customerType(tr, "PrestaShop"); });
    store("PS", completeStore("PS"));
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_NE(ctx.stores.prestaShop.TipoClienteID, 0);

    // An empty token makes PS fail its check. Its customer type must go back to 0 even though the
    // type still exists.
    update("PS", {{"ACCESS_TOKEN", std::string("")}});
    // Still true, because the row loaded to its end.
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_FALSE(ctx.stores.prestaShop.enabled);
    EXPECT_EQ(ctx.stores.prestaShop.TipoClienteID, 0);
}

// ---------------------------------------------------------------------------------------------
// Shopify

TEST_F(LoaderTest, ShopifyStoredTokenAccountDerivesItsAdminAddressAndFields) {
    // The default access type uses the stored token, so the first S account makes no request.
    const int64_t id = store("S", with(completeStore("S"), {{"NO_SINC_IMAGEN_ART", std::string("S")},
                                                             {"FORMA_COBRO_ID", int64_t{6}},
                                                             {"VARIANTES_PARCIALES", std::string("S")}}));
    // A delivery-date particular field whose web name has spaces around it. FechaEntregaDP holds
    // the trimmed name, and the unlinked branch field stays "".
    write([&](db::Transaction& tr) {
        db::Query q(tr, "INSERT INTO ZELTAR_CAMPOS_PARTICULARES_SH (CAMPO_PARTICULAR_ID, TIENDA_LINEA_ID, CAMPO, "
                        "NOMBRE_WEB) VALUES (:ID, :TIENDA, 'FECHA ENTREGA', '  Fecha de entrega ')");
        q.setParam("ID", testkit::seed::newId(tr));
        q.setParam("TIENDA", id);
        q.execute();
    });
    store("S3", with(completeStore("S3"), {{"URL", std::string("otra")}}));
    // Preset to S. The load must set it to N.
    ctx.stores.gConservarDirPrin = "S";

    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    const ShopifySettings& s = ctx.stores.shopify[0];
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.Access_token, "shpat_guardado");
    EXPECT_EQ(s.URLAcceso, "https://tienda.myshopify.com/admin/api/2023-01");
    EXPECT_EQ(ctx.stores.shopify[2].URLAcceso, "https://otra.myshopify.com/admin/api/2023-01");
    // NO_SINC_IMAGEN_ART S is stored as NoSincImg "S" and gives SincImg "N".
    EXPECT_EQ(s.SincImg, "N");
    EXPECT_EQ(s.NoSincImg, "S");
    EXPECT_EQ(s.FormaCobro, 6);
    EXPECT_EQ(s.VariablesPar, "S");
    EXPECT_EQ(s.AgregaNotas, "NA");
    EXPECT_EQ(s.FechaEntregaDP, "Fecha de entrega");
    EXPECT_EQ(s.SucursalDP, "");
    EXPECT_EQ(ctx.stores.gConservarDirPrin, "N");
    // Stored-token accounts send no request to the shop.
    EXPECT_EQ(shop.requestCount(), 0u);
}

TEST_F(LoaderTest, ShopifyClientCredentialsGetTheTokenFromTheShopAtEveryLoad) {
    // Every token request gets the same answer, so both accounts end with that token.
    shop.on("POST", "/admin/oauth/access_token", Reply::json(200, R"({"access_token":"shpat_nuevo"})"));
    store("S", with(completeStore("S"), {{"TIPO_ACCESO", std::string("C")}, {"ACCESS_TOKEN", std::string("")},
                                         {"KEY", std::string("client-1")}, {"SECRET", std::string("shpss_oculto")}}));
    // A full domain is used as it is, with its letter case kept in both the Host header and
    // URLAcceso.
    store("S2", with(completeStore("S2"), {{"URL", std::string("tienda2.MyShopify.com")},
                                           {"TIPO_ACCESO", std::string("C")}, {"KEY", std::string("client-2")},
                                           {"SECRET", std::string("shpss_oculto2")}}));

    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(enabledCodes(), (std::vector<std::string>{"S", "S2"}));
    EXPECT_EQ(ctx.stores.shopify[0].Access_token, "shpat_nuevo");
    EXPECT_EQ(ctx.stores.shopify[1].Access_token, "shpat_nuevo");
    EXPECT_EQ(ctx.stores.shopify[1].URLAcceso, "https://tienda2.MyShopify.com/admin/api/2023-01");
    // The status of the last request is left in ctx.requests.
    EXPECT_EQ(ctx.requests.gRespuestaPost, 200);

    const auto requests = shop.requestsTo("POST", "/admin/oauth/access_token");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Host"), "tienda.myshopify.com");
    EXPECT_EQ(requests[0].formParam("client_id"), "client-1");
    EXPECT_EQ(requests[0].formParam("client_secret"), "shpss_oculto");
    EXPECT_EQ(requests[1].header("Host"), "tienda2.MyShopify.com");
    EXPECT_EQ(requests[1].formParam("client_id"), "client-2");
    // The client secret must never be written to the log.
    for (const std::string& line : lines()) EXPECT_EQ(line.find("shpss_oculto"), std::string::npos) << line;

    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    // A second load asks again: two more requests, four in all. Tokens obtained this way are never
    // reused across loads.
    EXPECT_EQ(shop.requestsTo("POST", "/admin/oauth/access_token").size(), 4u);
}

TEST_F(LoaderTest, ARefusedShopifyTokenSwitchesTheAccountOffWithItsLine) {
    // A 401 answer refuses the token for every account that sends a request.
    shop.on("POST", "/admin/oauth/access_token", Reply::json(401, R"({"error":"invalid_client"})"));
    // Both the stored token and the previous load's value are dropped, and the refused account
    // ends with an empty token.
    store("S", with(completeStore("S"), {{"TIPO_ACCESO", std::string("C")}, {"ACCESS_TOKEN", std::string("viejo")},
                                         {"KEY", std::string("client-1")}, {"SECRET", std::string("shpss_oculto")}}));
    store("S2", with(completeStore("S2"), {{"TIPO_ACCESO", std::string("C")}, {"KEY", std::string("client-2")},
                                           {"SECRET", std::string("shpss_oculto2")}}));
    // A blank client id counts as missing, so this account sends no request but still fails with
    // its access line.
    store("S3", with(completeStore("S3"), {{"TIPO_ACCESO", std::string("C")}, {"KEY", std::string(" ")},
                                           {"SECRET", std::string("shpss_oculto3")}}));
    ctx.stores.shopify[0].Access_token = "de la carga anterior";

    bool result = false;
    // A refusal must not throw. Each account gets its own line, and the load still returns true.
    EXPECT_NO_THROW(result = ObtenerDatosTienda(ctx));
    EXPECT_TRUE(result);
    EXPECT_TRUE(enabledCodes().empty());
    EXPECT_EQ(ctx.stores.shopify[0].Access_token, "");
    // The admin address is built even for an account that ends up switched off.
    EXPECT_EQ(ctx.stores.shopify[0].URLAcceso, "https://tienda.myshopify.com/admin/api/2023-01");
    EXPECT_EQ(storeLines(),
              (std::vector<std::string>{
                  "Tienda: SHOPIFY activada.", kShopifyCredentials, "Tienda: SHOPIFY CUENTA 2 activada.",
                  "     Error: El token de acceso es incorrecto. Agréguelo desde el configurador en la sección "
                  "eCommerce Shopify cuenta 2.",
                  "Tienda: SHOPIFY CUENTA 3 activada.",
                  "     Error: El token de acceso es incorrecto. Agréguelo desde el configurador en la sección "
                  "eCommerce Shopify cuenta 3."}));
    EXPECT_EQ(shop.requestCount(), 2u);  // account 3 has no client id: no request
}

// No answer to the token request: the transport's words come first, then the access line as for a
// refused token; neither the secret nor a token shows.
TEST_F(LoaderTest, AShopifyTokenRequestWithoutAnswerSaysWhyBeforeTheAccessLine) {
    // The server drops the connection without answering, so the error comes from the transport.
    shop.on("POST", "/admin/oauth/access_token", Reply::dropped());
    store("S", with(completeStore("S"), {{"TIPO_ACCESO", std::string("C")}, {"KEY", std::string("client-1")},
                                         {"SECRET", std::string("shpss_oculto")}}));
    store("S2", with(completeStore("S2"), {{"TIPO_ACCESO", std::string("C")}, {"KEY", std::string("client-2")},
                                           {"SECRET", std::string("shpss_oculto2")}}));

    EXPECT_TRUE(ObtenerDatosTienda(ctx));

    EXPECT_TRUE(enabledCodes().empty());
    const std::vector<std::string> lineas = storeLines();
    // Two lines per account: activation, then the transport reason, then the access line. The
    // access lines use the same wording as for a refused token.
    ASSERT_EQ(lineas.size(), 6u) << ::testing::PrintToString(lineas);
    for (const size_t i : {size_t{1}, size_t{4}}) {
        EXPECT_TRUE(
            lineas[i].starts_with("No fue posible solicitar el token de acceso a Shopify: Connection lost due to "))
            << lineas[i];
        // The reason line ends with the transport's message followed by a period.
        EXPECT_TRUE(lineas[i].ends_with(".")) << lineas[i];
    }
    EXPECT_EQ(lineas[0], "Tienda: SHOPIFY activada.");
    EXPECT_EQ(lineas[2], kShopifyCredentials);
    EXPECT_EQ(lineas[3], "Tienda: SHOPIFY CUENTA 2 activada.");
    EXPECT_EQ(lineas[5],
              "     Error: El token de acceso es incorrecto. Agréguelo desde el configurador en la sección eCommerce "
              "Shopify cuenta 2.");
    for (const std::string& line : lines()) EXPECT_EQ(line.find("shpss_oculto"), std::string::npos) << line;
}

TEST_F(LoaderTest, AnotherShopifyAccessTypeNeverKeepsAnEarlierToken) {
    // With the default access type, all three accounts load with their stored token.
    store("S", completeStore("S"));
    store("S2", completeStore("S2"));
    store("S3", completeStore("S3"));
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(enabledCodes(), (std::vector<std::string>{"S", "S2", "S3"}));

    // An unknown access type for all three. Each account's token is emptied, except the third
    // account's, which still uses its stored token.
    for (const char* code : {"S", "S2", "S3"}) update(code, {{"TIPO_ACCESO", std::string("X")}});
    // Clearing the log lets storeLines see only the second load.
    ctx.mEventos.clear();
    EXPECT_TRUE(ObtenerDatosTienda(ctx));
    EXPECT_EQ(ctx.stores.shopify[0].Access_token, "");
    EXPECT_EQ(ctx.stores.shopify[1].Access_token, "");
    EXPECT_EQ(ctx.stores.shopify[2].Access_token, "shpat_guardado");  // account 3 uses the stored token
    EXPECT_EQ(enabledCodes(), (std::vector<std::string>{"S3"}));
    // Account 1 is switched off without any gap line, account 2 gets its access line, and account
    // 3 stays enabled.
    EXPECT_EQ(storeLines(),
              (std::vector<std::string>{
                  "Tienda: SHOPIFY activada.", "Tienda: SHOPIFY CUENTA 2 activada.",
                  "     Error: El token de acceso es incorrecto. Agréguelo desde el configurador en la sección "
                  "eCommerce Shopify cuenta 2.",
                  "Tienda: SHOPIFY CUENTA 3 activada."}));
}

// ---------------------------------------------------------------------------------------------
// A failed load

class FailedLoad : public LoaderTest {
protected:
    void SetUp() override {
        // The LoaderTest schedules are kept so the failure is the only unusual line.
        LoaderTest::SetUp();
        store("C");
        store("G", completeStore("G"));
        // O comes third in code order after C and G. The failure happens during its row.
        store("O", completeStore("O"));
        // The third account's particular-field query can no longer run.
        write([](db::Transaction& tr) {
            // Dropping a column from this table makes O's particular-field query fail after O's
            // activation line has been logged.
            tr.executeImmediate("ALTER TABLE ZELTAR_CAMPOS_PARTICULARES_WC DROP NOMBRE_WEB");
        });
    }

    void expectFailedAtTheThirdRow() {
        // C and G loaded before the failure, so their flags stay set.
        EXPECT_EQ(enabledCodes(), (std::vector<std::string>{"C", "G"}));
        const auto& all = lines();
        const auto at = std::find_if(all.begin(), all.end(), [](const std::string& l) {
            // The step number 8 identifies where the load failed. The database message follows it
            // and names the missing column.
            return l.starts_with("8-Error al consultar datos de tienda: ");
        });
        ASSERT_NE(at, all.end());
        EXPECT_NE(at->find("NOMBRE_WEB"), std::string::npos) << *at;
        EXPECT_EQ(*(at - 1), "Tienda: WOOCOMMERCE activada.");
        // Exactly one line follows the error: either the no-SMTP line or the sent-mail line.
        EXPECT_EQ(all.end() - at, 2);  // then the mail's line
    }
};

TEST_F(FailedLoad, WithoutSmtpLogsTheStepAndTheNoAccountLine) {
    // The failure is reported as false, so the caller runs no store.
    EXPECT_FALSE(ObtenerDatosTienda(ctx));
    expectFailedAtTheThirdRow();
    EXPECT_EQ(lines().back(), kNoSmtp);
}

TEST_F(FailedLoad, MailsTheFailedRunNotice) {
    testkit::SmtpSink sink;
    // A local SMTP sink receives the notice. Its host and port replace any mail account.
    ctx.mail.gSMTP = sink.host();
    ctx.mail.gPUERTO = std::to_string(sink.port());
    ctx.mail.gCORREO = "sorvex@empresa.mx";
    ctx.mail.gMAILS_RECEPTOR = "sistemas@empresa.mx";
    // The timeout allows the mailer enough time to reach the sink.
    ctx.mailer.setTimeoutMs(10000);

    EXPECT_FALSE(ObtenerDatosTienda(ctx));
    expectFailedAtTheThirdRow();
    // The sent-mail line names the configured receiver.
    EXPECT_EQ(lines().back(), "Mensaje Enviado a sistemas@empresa.mx");
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].header("Subject"), "Error de sincronización");
    // The mail body carries the same database message as the log line.
    EXPECT_NE(sink.messages()[0].body.find("NOMBRE_WEB"), std::string::npos);
}

}  // namespace
}  // namespace sorvex::engine
