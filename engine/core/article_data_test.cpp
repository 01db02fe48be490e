// The article data gatherers on Ordaxis data: texts, currency, customer discount, price with taxes,
// stock by warehouse option and kind of article, the final checks, the general error; the older
// gatherer and the variant gatherer.
#include "engine/core/article_data.h"

#include <gtest/gtest.h>

#include "engine/core/article_test_support.h"
#include "engine/core/store_settings.h"

namespace sorvex::engine::article_test {
namespace {

// Exercises the four article gatherers and opcionesCuentaArticulos against a seeded Ordaxis
// database provided by ArticleDbTest. Each test seeds articles, prices, stock, warehouse lists and
// store snapshot rows on tr(), calls a gatherer with ctx, and checks the result fields, the event
// log (logged, logText) and the statement and store-request counts. The constructor runs for every
// test and creates one price list and two warehouses. article() prices each article at 100 in that
// list, so the undiscounted price with 16 % VAT is 116 throughout. entrada() builds the default V2
// request on warehouse wh1, and the snapshot rows let the V2 gatherer find an article's store id
// without a request, which store.requestCount() staying 0 confirms.
class ArticleDataTest : public ArticleDbTest {
protected:
    // Ids of the price list and the two warehouses seeded for this test; article() and entrada()
    // use them as their defaults.
    int64_t list = 0;
    int64_t wh1 = 0;
    int64_t wh2 = 0;

    ArticleDataTest() {
        list = seed::priceList(tr(), "Precio de lista");
        wh1 = seed::warehouse(tr(), "Almacén 1");
        wh2 = seed::warehouse(tr(), "Almacén 2");
    }

    // An article with principal key `key`, price 100 (+16 % VAT) in the list.
    int64_t article(const std::string& key, seed::ArticleSpec params = {}) {
        params.key = key;
        // A price the caller sets is kept; only an unset one becomes 100, which is where the
        // tests' 116 (100 × 1.16) comes from.
        if (!params.price) params.price = dec("100");
        // The price always goes into the fixture's list, the same one entrada() passes as
        // PrecioID.
        params.priceListId = list;
        return seed::article(tr(), params);
    }

    // Default V2 request: single warehouse wh1 (option P), current units (TipoStock "A", not "D"),
    // the principal key role as the SKU role, snapshot run 1, and the article's name as both title
    // and description source. Each test changes only what it varies.
    DatosArticuloEntrada entrada(const std::string& code, int storeId, int64_t articleId) {
        DatosArticuloEntrada e;
        e.OpcionAlm = "P";
        e.Tienda = code;
        e.IdTienda = storeId;
        e.AlmacenId = static_cast<int>(wh1);
        e.PrecioID = static_cast<int>(list);
        e.ArticuloID = static_cast<int>(articleId);
        e.RolclaveID = static_cast<int>(seed::kPrincipalKeyRole);
        e.TipoStock = "A";
        e.gProceso = 1;
        e.cuenta.AgregaNotas = "NA";
        e.cuenta.SincTitulo = "NA";
        return e;
    }

    // A store account whose catalogue snapshot holds the article's key (no request is needed).
    int storeWithSnapshot(const std::string& code, const std::string& key) {
        const int id = store_row(code);
        // The snapshot row carries the key as its SKU, so the gatherer can take "900" as the
        // article's id in the store without asking the store.
        snapshot(id, {.sku = key, .idPrincipal = "900", .idSecundario = "901"});
        return id;
    }
};

TEST_F(ArticleDataTest, TitleAndDescriptionFollowTheirSources) {
    const int storeId = storeWithSnapshot("O", "T-1");
    const int64_t art = article("T-1", {.name = "Taladro", .salesNotes = "Notas de venta",
                                        .purchaseNotes = "Notas de compra"});
    struct Case {
        const char* source;
        const char* text;
        bool ok;  // an empty title fails unless the title source is 'NO'
    };
    // Title and description get the same source in each case, so both must show the same text. The
    // source "" is not 'NO', so its empty title fails the final check.
    const Case cases[] = {
        {"NV", "Notas de venta", true}, {"CO", "Notas de compra", true}, {"NA", "Taladro", true},
        {"NO", "", true},               {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        DatosArticuloEntrada e = entrada("O", storeId, art);
        e.cuenta.AgregaNotas = c.source;
        e.cuenta.SincTitulo = c.source;
        DatosArticuloResultado r;
        // Every case uses the same snapshot row. A successful call is expected to be an Update; a
        // failing one leaves TipoEnvio empty.
        EXPECT_EQ(DatosProcesarArtV2(ctx, e, r), c.ok);
        EXPECT_EQ(r.NotasArt, c.text);
        EXPECT_EQ(r.NombreArt, c.text);
        // NomArtOrdaxis is the article's own name, whatever the sources say.
        EXPECT_EQ(r.NomArtOrdaxis, "Taladro");
        EXPECT_EQ(r.TipoEnvio, c.ok ? "Update" : "");
    }
}

TEST_F(ArticleDataTest, EmptyTitleGivesItsLineAndFalse) {
    const int storeId = storeWithSnapshot("S", "T-2");
    // A name made only of blanks is expected to count as an empty title.
    const int64_t art = article("T-2", {.name = "   "});
    DatosArticuloEntrada e = entrada("S", storeId, art);
    DatosArticuloResultado r;
    EXPECT_FALSE(DatosProcesarArtV2(ctx, e, r));
    EXPECT_TRUE(logged("   *El título a enviar para el producto esté vacío, verifique su información."));
    // A failed check leaves no decision.
    EXPECT_EQ(r.TipoEnvio, "");
}

TEST_F(ArticleDataTest, PrestaShopTakesTheNameAsTitleAndNoDiscount) {
    const int storeId = storeWithSnapshot("PS", "P-1");
    const int64_t art = article("P-1", {.name = "Pinza", .salesNotes = "Para electricista"});
    // This policy has no customer. The million test shows such a policy applying to WooCommerce,
    // but PrestaShop is expected to leave both prices at 116.
    seed::discountPolicy(tr(), {.articleId = art, .discount = dec("15")});
    for (const char* source : {"NV", "CO"}) {
        SCOPED_TRACE(source);
        DatosArticuloEntrada e = entrada("PS", storeId, art);
        e.cuenta.AgregaNotas = source;
        // Even with title source 'NO', PrestaShop is expected to publish the name as the title.
        e.cuenta.SincTitulo = "NO";
        DatosArticuloResultado r;
        ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
        EXPECT_EQ(r.NombreArt, "Pinza");
        // With "CO" the expected description is the name; this article has no purchase notes.
        EXPECT_EQ(r.NotasArt, std::string(source) == "NV" ? "Para electricista" : "Pinza");
        EXPECT_EQ(r.PrecioArt, dec("116"));
        EXPECT_EQ(r.PrecioSinDescto, dec("116"));
    }
}

TEST_F(ArticleDataTest, FifteenPercentOfTheCustomersPoliciesOnAHundred) {
    const int64_t type = seed::customerType(tr(), "Tienda en línea");
    const seed::Customer customer = seed::customer(tr(), {.typeId = type});
    const int storeId = storeWithSnapshot("O", "D-1");
    const int64_t art = article("D-1");
    // The policy belongs to the one customer of the type, the customer that TipoClienteID selects.
    seed::discountPolicy(tr(), {.articleId = art, .customerId = customer.id, .discount = dec("15")});

    DatosArticuloEntrada e = entrada("O", storeId, art);
    e.cuenta.TipoClienteID = static_cast<int>(type);
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
    EXPECT_EQ(r.PrecioSinDescto, dec("116"));
    // 116 × 0.85 = 98.6, which is the same as taking 15 % off the 100 before VAT (85 × 1.16).
    EXPECT_EQ(r.PrecioArt, dec("98.6"));

    // Without the customer type the customer is 0 and that customer's policy does not count.
    e.cuenta.TipoClienteID = 0;
    // r is reused, and the second call overwrites PrecioArt.
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r));
    EXPECT_EQ(r.PrecioArt, dec("116"));
}

TEST_F(ArticleDataTest, PriceOfAMillionWithADiscountDoesNotOverflow) {
    const int storeId = storeWithSnapshot("O", "G-1");
    const int64_t art = article("G-1", {.price = dec("1234567.891234")});
    seed::discountPolicy(tr(), {.articleId = art, .discount = dec("12.5")});
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, entrada("O", storeId, art), r)) << logText();
    // 1234567.891234 × 1.16 = 1432098.75383144, expected to six decimals as 1432098.753831.
    EXPECT_EQ(r.PrecioSinDescto, dec("1432098.753831"));
    // With 12.5 % off, 1234567.891234 × 0.875 × 1.16 = 1253086.4096025…, expected as
    // 1253086.409603. A policy without a customer applies even though TipoClienteID is 0.
    EXPECT_EQ(r.PrecioArt, dec("1253086.409603"));
}

TEST_F(ArticleDataTest, StoreCurrencyOrPriceListCurrency) {
    // Gives the article a price per currency, so the price shows which currency was asked. A
    // currency with no price in the list gives 0, as GET_PRECIO_ART does.
    priceByCurrency();
    struct Case {
        const char* code;
        const char* precioEnTienda;
        const char* clave;    // ClaveMoneda
        const char* precio;   // 100 x the currency id asked, with VAT
    };
    // Store accounts in pesos; the article's price in the list is in dollars (currency 2).
    const Case cases[] = {
        {"AM", "S", "MXN", "0"},   {"AM", "N", "USD", "232"}, {"M", "S", "MXN", "0"},
        {"M2", "N", "USD", "232"}, {"O", "S", "USD", "232"},  {"O2", "S", "EUR", "0"},
        {"S", "N", "EUR", "0"},
    };
    // Gives each case its own key, article and store account, so no case sees another's rows.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.precioEnTienda);
        const std::string key = "C-" + std::to_string(++n);
        const int storeId = store_row(c.code, {{"MONEDA_ID", seed::kNationalCurrency}});
        snapshot(storeId, {.sku = key, .idPrincipal = "1", .idSecundario = "2"});
        const int64_t art = seed::article(tr(), {.key = key, .name = "Moneda"});
        seed::price(tr(), art, list, dec("1"), seed::kDollar);
        DatosArticuloEntrada e = entrada(c.code, storeId, art);
        e.cuenta.PrecioEnTienda = c.precioEnTienda;
        // ClaveMoneda starts as EUR, so the cases that expect EUR are the ones that keep the
        // caller's value.
        e.ClaveMoneda = "EUR";
        e.ClaveArticulos = "";
        e.RolclaveID = 99;  // Amazon and Mercado Libre without a key ask nothing
        // The other stores use the principal key, which their snapshot row holds, so they need no
        // request either.
        if (std::string(c.code)[0] != 'A' && std::string(c.code)[0] != 'M')
            e.RolclaveID = static_cast<int>(seed::kPrincipalKeyRole);
        DatosArticuloResultado r;
        // The return value is not checked; only the currency and the price without discount are
        // compared.
        DatosProcesarArtV2(ctx, e, r);
        EXPECT_EQ(r.ClaveMoneda, c.clave);
        EXPECT_EQ(r.PrecioSinDescto, dec(c.precio));
    }
    // No case reached a store, Amazon and Mercado Libre included.
    EXPECT_EQ(store.requestCount(), 0u);
}

TEST_F(ArticleDataTest, StockByWarehouseOption) {
    const int storeId = storeWithSnapshot("O", "W-1");
    const int64_t wh3 = seed::warehouse(tr(), "Almacén 3");
    const int64_t art = article("W-1");
    seed::stock(tr(), art, wh1, dec("5"));
    seed::stock(tr(), art, wh2, dec("3"));
    // wh3 is not in the list, so only option T (all warehouses) counts its 40 units: 5 + 3 + 40 =
    // 48.
    seed::stock(tr(), art, wh3, dec("40"));
    storeWarehouse(storeId, wh1);
    storeWarehouse(storeId, std::nullopt);  // a row without a warehouse counts for nothing,
    storeWarehouse(storeId, 0);             // nor does one of warehouse 0 (the procedures' "all of them")
    storeWarehouse(storeId, wh2);
    struct Case {
        const char* option;
        int64_t warehouse;
        const char* units;
        int stockCalls;
    };
    const Case cases[] = {
        {"P", wh2, "3", 1},   // the single warehouse
        {"T", 0, "48", 1},    // once, with warehouse 0 (all of them)
        {"L", 0, "8", 2},     // one call per listed warehouse, summed; never warehouse 0 (all of them)
    };
    // Baseline call with the default request (option P on wh1, one stock statement); each case's
    // statement count is compared against it.
    DatosArticuloResultado base;
    {
        DatosArticuloEntrada e = entrada("O", storeId, art);
        ASSERT_TRUE(DatosProcesarArtV2(ctx, e, base));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        DatosArticuloEntrada e = entrada("O", storeId, art);
        e.OpcionAlm = c.option;
        e.AlmacenId = static_cast<int>(c.warehouse);
        DatosArticuloResultado r;
        ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
        // Statement differences from the baseline: P 0 and T 0 (one stock call each, like the
        // baseline); L adds one more stock call plus the warehouse-list query, 1 + 1 = 2. For L
        // the units are 5 + 3 = 8.
        EXPECT_EQ(r.UnidadesArt, dec(c.units));
        // Option 'L' adds the warehouse list's query to its calls.
        EXPECT_EQ(r.Sentencias - base.Sentencias, c.stockCalls - 1 + (std::string(c.option) == "L" ? 1 : 0));
    }
}

TEST_F(ArticleDataTest, AvailableUnitsWithStockTypeD) {
    const int storeId = storeWithSnapshot("O", "W-2");
    const int64_t art = article("W-2");
    seed::stock(tr(), art, wh1, dec("5"));
    // An applied sales order ('P') in wh1 whose detail commits 2 of the article's 5 units.
    run("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLIENTE_ID, ALMACEN_ID, ESTATUS, APLICADO) "
        "VALUES (77001, 'P', 'P0001', CURRENT_DATE, 0, " + std::to_string(wh1) + ", 'P', 'S')");
    run("INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, ARTICULO_ID, UNIDADES, UNIDADES_COMPROM) "
        "VALUES (77002, 77001, " + std::to_string(art) + ", 2, 2)");
    DatosArticuloEntrada e = entrada("O", storeId, art);
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
    // Current units ignore the committed ones.
    EXPECT_EQ(r.UnidadesArt, dec("5"));
    e.TipoStock = "D";
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r));
    // Available units: 5 − 2 = 3.
    EXPECT_EQ(r.UnidadesArt, dec("3"));
}

TEST_F(ArticleDataTest, KitReportsCompleteKitsAndAServiceKeepsTheCallersValue) {
    const int storeId = store_row("O");
    const int64_t part = article("K-PARTE");
    seed::stock(tr(), part, wh1, dec("7"));
    const int64_t kit = article("K-1", {.kit = true, .weight = dec("1.5")});
    // Each kit takes 2 parts, so the 7 parts make 3 complete kits (7 / 2 with the remainder
    // dropped).
    seed::kitComponent(tr(), kit, part, dec("2"));
    const int64_t service = article("K-2", {.stocked = false});
    snapshot(storeId, {.sku = "K-1", .idPrincipal = "1", .idSecundario = "2"});
    snapshot(storeId, {.sku = "K-2", .idPrincipal = "3", .idSecundario = "4"});

    DatosArticuloEntrada e = entrada("O", storeId, kit);
    // A kit's computed kits replace the caller's 99.
    e.UnidadesArt = dec("99");
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
    EXPECT_EQ(r.UnidadesArt, dec("3"));
    // The kit's own weight is reported.
    EXPECT_EQ(r.PesoArt, dec("1.5"));

    // r is reused. The service is neither stocked nor a kit, so the caller's 4 must come back
    // unchanged.
    e = entrada("O", storeId, service);
    e.UnidadesArt = dec("4");
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r));
    EXPECT_EQ(r.UnidadesArt, dec("4"));
}

TEST_F(ArticleDataTest, NegativeAndFractionalStockPerStoreKind) {
    struct Case {
        const char* code;
        const char* stock;
        const char* units;
    };
    // Shopify, WooCommerce and Amazon are expected to raise a negative figure to 0 and drop the
    // fraction (7.9 → 7). Mercado Libre and PrestaShop publish the units as computed.
    const Case cases[] = {
        {"S", "-3.7", "0"},     {"S", "7.9", "7"},     {"O3", "-3.7", "0"},   {"O", "7.9", "7"},
        {"AM", "-3.7", "0"},    {"AM", "7.9", "7"},    {"M", "-3.7", "-3.7"}, {"M3", "7.9", "7.9"},
        {"PS", "-3.7", "-3.7"}, {"PS", "7.9", "7.9"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.stock);
        const std::string key = "N-" + std::to_string(++n);
        // Each case gets its own account, key and snapshot row.
        const int storeId = storeWithSnapshot(c.code, key);
        const int64_t art = article(key);
        seed::stock(tr(), art, wh1, dec(c.stock));
        DatosArticuloEntrada e = entrada(c.code, storeId, art);
        if (e.Tienda == "AM" || e.Tienda[0] == 'M') e.RolclaveID = 99;  // no key: no request
        DatosArticuloResultado r;
        ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
        EXPECT_EQ(r.UnidadesArt, dec(c.units));
    }
    // The Mercado Libre and Amazon cases made no store request.
    EXPECT_EQ(store.requestCount(), 0u);
}

TEST_F(ArticleDataTest, ShopifyWithStockPerLocationReportsNoUnits) {
    const int storeId = store_row("S");
    // The variant's snapshot row holds the shop's values: opcion1 comes back as CategoriaArt,
    // opcion2 is a weight padded with blanks, and opcion3 and opcion4 are the shop's two prices.
    snapshot(storeId, {.sku = "U-1", .idPrincipal = "10", .idSecundario = "20", .opcion1 = "deny",
                       .opcion2 = " 2.5 ", .opcion3 = "199.00", .opcion4 = "250.00"});
    const int64_t art = article("U-1", {.weight = dec("9")});
    seed::stock(tr(), art, wh1, dec("12"));
    DatosArticuloEntrada e = entrada("S", storeId, art);
    e.cuenta.StockAlmacenSep = "S";
    e.cuenta.PrecioEnTienda = "S";
    e.UnidadesArt = dec("6");
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
    // With stock per location the result is 0 units, neither the 12 in stock nor the caller's 6.
    EXPECT_EQ(r.UnidadesArt, dec("0"));
    // The shop's own values of the variant.
    EXPECT_EQ(r.PesoArt, dec("2.5"));
    EXPECT_EQ(r.CategoriaArt, "deny");
    // ParamAdicional comes back as the variant id, the row's idSecundario.
    EXPECT_EQ(r.ParamAdicional, "20");
    // With PrecioEnTienda "S" the shop's prices come back as the row's text, "199.00" and
    // "250.00", not as decimals.
    EXPECT_EQ(r.gPrecioEspShopify, "199.00");
    EXPECT_EQ(r.gPrecioDescEspShopify, "250.00");
    EXPECT_EQ(r.TipoEnvio, "Update");
    // The row's idPrincipal becomes the article's id in the store, and the existing listing makes
    // this an Update.
    EXPECT_EQ(r.IDProdEnTienda, "10");
}

TEST_F(ArticleDataTest, ShopifyVendorAndProductTypeFromTheListOrTheLine) {
    const int storeId = store_row("S");
    const int64_t line = seed::line(tr(), "Herramientas");
    const int64_t art = article("V-1", {.lineId = line});
    snapshot(storeId, {.sku = "V-1", .idPrincipal = "10", .idSecundario = "20"});
    // The article's category row for this account holds the vendor in PARAMETRO1, padded with
    // blanks, and a CLASIFICADOR made only of blanks.
    run("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
        "PARAMETRO1, CLASIFICADOR) VALUES (88001, " + std::to_string(art) + ", " + std::to_string(storeId) +
        ", '  Truper  ', '  ')");
    // The line's category row for the same account holds INFO_ADICIONAL_1.
    run("INSERT INTO ZELTAR_CATEGORIAS_LINEAS (ZELTAR_CATEGORIA_LINEA_ID, LINEA_ARTICULO_ID, INFO_ADICIONAL_1, "
        "TIENDA_LINEA_ID) VALUES (88002, " + std::to_string(line) + ", 'Ferretería', " + std::to_string(storeId) + ")");
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, entrada("S", storeId, art), r)) << logText();
    // The vendor is expected trimmed.
    EXPECT_EQ(r.Proveedor, "Truper");
    // With a blank classifier, the product type is expected to come from the line's text.
    EXPECT_EQ(r.TipoProd, "Ferretería");
}

TEST_F(ArticleDataTest, LinkRowGivesItsKeyAndTheUnitsLastSent) {
    const int storeId = storeWithSnapshot("O", "L-1");
    const int64_t art = article("L-1");
    // A link row for this account and article, recording 4.5 units sent.
    run("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, ID_TIENDA, "
        "STOCK_ENVIADO) VALUES (55001, " + std::to_string(storeId) + ", " + std::to_string(art) + ", 'X', 4.5)");
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, entrada("O", storeId, art), r));
    // Both the link row's key and STOCK_ENVIADO come back.
    EXPECT_EQ(r.ARTICULO_ENVIADO_ID, 55001);
    EXPECT_EQ(r.UnidadesEnTienda, dec("4.5"));
}

TEST_F(ArticleDataTest, AFailingProcedureEndsWithTheGeneralErrorLine) {
    const int storeId = storeWithSnapshot("O", "E-1");
    const int64_t art = article("E-1");
    // CALC_DISP_ARTALM serves both stock types (EXIS_DISP or EXIS_ACTUAL), so failing it makes the
    // default request fail too.
    seed::failProcedure(tr(), "CALC_DISP_ARTALM", art, "Existencia no disponible");
    DatosArticuloResultado r;
    // The database error is caught: the result is false and nothing is thrown.
    EXPECT_FALSE(DatosProcesarArtV2(ctx, entrada("O", storeId, art), r));
    ASSERT_FALSE(ctx.mEventos.lines().empty());
    const std::string& line = ctx.mEventos.lines().back();
    // The last log line starts with the general error text and carries the procedure's own
    // message.
    EXPECT_EQ(line.rfind("   *Error general al consultar artículos.", 0), 0u) << line;
    EXPECT_NE(line.find("Existencia no disponible"), std::string::npos) << line;
    EXPECT_EQ(r.TipoEnvio, "");
}

// ---- Older gatherer ------------------------------------------------------------------------------

TEST_F(ArticleDataTest, OlderGathererTakesTheFirstKeyAndKeepsNegativeStock) {
    const int storeId = store_row("E");
    const int64_t art = article("A-PRIMERA");
    // A second key in the same role; the older gatherer is expected to report the first one.
    seed::articleKey(tr(), art, "A-SEGUNDA");
    // The older gatherer keeps negative and fractional stock as computed.
    seed::stock(tr(), art, wh1, dec("-2.25"));
    // The snapshot holds the key in lower case yet still matches. The row belongs to run 7, the
    // run the request names.
    snapshot(storeId, {.sku = "a-primera", .idPrincipal = "ITEM-1", .idSecundario = "P-1", .proceso = 7});
    DatosArtEntrada e{.OpcionAlm = "P", .Tienda = "E", .IdTienda = storeId, .AlmacenId = static_cast<int>(wh1),
                      .PrecioID = static_cast<int>(list), .ArticuloID = static_cast<int>(art),
                      .RolClaveID = static_cast<int>(seed::kPrincipalKeyRole), .TipoStock = "A", .gProceso = 7,
                      .ClaveMoneda = "MXN"};
    DatosArtResultado r;
    EXPECT_TRUE(DatosProcesarArt(ctx, e, r));
    EXPECT_EQ(r.ClaveArticulos, "A-PRIMERA");
    EXPECT_EQ(r.UnidadesArt, dec("-2.25"));
    // No discount applies, and 16 % VAT on 100 gives 116.
    EXPECT_EQ(r.PrecioSinDescto, dec("116"));
    EXPECT_EQ(r.IDProdEnTienda, "ITEM-1");
    EXPECT_EQ(r.gParent_id, "P-1");
    // ClaveMoneda is passed through from the request.
    EXPECT_EQ(r.ClaveMoneda, "MXN");
    // A successful older run writes no log line.
    EXPECT_TRUE(ctx.mEventos.lines().empty());

    // Rows of another run are not read.
    e.gProceso = 8;
    // With run 8 the run-7 row is not read, so the store id comes back empty.
    EXPECT_TRUE(DatosProcesarArt(ctx, e, r));
    EXPECT_EQ(r.IDProdEnTienda, "");
}

TEST_F(ArticleDataTest, OlderGathererReadsTheWooCommerceSnapshotToo) {
    const int storeId = store_row("O");
    const int64_t art = article("W-1");
    // WooCommerce rows also match a lower-case key: idPrincipal becomes the store id and
    // idSecundario becomes gParent_id.
    snapshot(storeId, {.sku = "w-1", .idPrincipal = "501", .idSecundario = "500", .proceso = 3});
    DatosArtEntrada e{.OpcionAlm = "P", .Tienda = "O", .IdTienda = storeId, .AlmacenId = static_cast<int>(wh1),
                      .PrecioID = static_cast<int>(list), .ArticuloID = static_cast<int>(art),
                      .RolClaveID = static_cast<int>(seed::kPrincipalKeyRole), .TipoStock = "A", .gProceso = 3};
    DatosArtResultado r;
    EXPECT_TRUE(DatosProcesarArt(ctx, e, r));
    EXPECT_EQ(r.IDProdEnTienda, "501");
    EXPECT_EQ(r.gParent_id, "500");
}

TEST_F(ArticleDataTest, OlderGathererEmptyKeyMatchesNothing) {
    const int storeId = store_row("E");
    const int64_t art = article("");
    // A snapshot row with an empty SKU exists, yet an article with an empty key must not match it.
    snapshot(storeId, {.sku = "", .idPrincipal = "AJENO", .idSecundario = "X"});
    DatosArtEntrada e{.OpcionAlm = "P", .Tienda = "E", .IdTienda = storeId, .AlmacenId = static_cast<int>(wh1),
                      .PrecioID = static_cast<int>(list), .ArticuloID = static_cast<int>(art),
                      .RolClaveID = static_cast<int>(seed::kPrincipalKeyRole), .TipoStock = "A", .gProceso = 1};
    DatosArtResultado r;
    // The return value is unchecked; only the fields left empty matter.
    DatosProcesarArt(ctx, e, r);
    EXPECT_EQ(r.ClaveArticulos, "");
    EXPECT_EQ(r.IDProdEnTienda, "");
    EXPECT_EQ(r.gParent_id, "");
}

TEST_F(ArticleDataTest, OlderGathererFailureRaisesToThePush) {
    const int storeId = store_row("L");
    const int64_t art = article("F-1");
    // The tax procedure fails. The older gatherer lets the db::Error reach the caller instead of
    // logging it.
    seed::failProcedure(tr(), "PRECIO_CON_IMPTO", art);
    DatosArtEntrada e{.OpcionAlm = "P", .Tienda = "L", .IdTienda = storeId, .PrecioID = static_cast<int>(list),
                      .ArticuloID = static_cast<int>(art)};
    DatosArtResultado r;
    EXPECT_THROW(DatosProcesarArt(ctx, e, r), db::Error);
}

// ---- Variant gatherer ----------------------------------------------------------------------------

TEST_F(ArticleDataTest, VariantIdInAnotherCaseIsFound) {
    const int storeId = store_row("S");
    const int64_t art = article("VAR-1");
    seed::stock(tr(), art, wh1, dec("4.5"));
    // opcion3 and opcion4 carry the shop's prices for the variant.
    snapshot(storeId, {.sku = "VAR-1", .idPrincipal = "PROD-9", .idSecundario = "gid-ABC", .opcion3 = "120",
                       .opcion4 = "150"});
    // The variant id differs from the row's idSecundario only in letter case.
    DatosVarianteEntrada e{.OpcionAlm = "P", .Tienda = "S", .NomVar = "GID-abc", .IdTienda = storeId,
                           .AlmacenId = static_cast<int>(wh1), .PrecioID = static_cast<int>(list),
                           .ArticuloID = static_cast<int>(art), .TipoStock = "A"};
    DatosVarianteResultado r;
    EXPECT_TRUE(DatosProcesarVariante(ctx, e, r));
    // A match gives a nonzero PRODUCTO_TEMP_ID, the key of the snapshot row found.
    EXPECT_GT(r.PRODUCTO_TEMP_ID, 0);
    EXPECT_EQ(r.ID_PRINCIPAL, "PROD-9");
    EXPECT_EQ(r.ID_SECUNDARIO, "gid-ABC");
    EXPECT_EQ(r.gPrecioEspShopify, "120");
    EXPECT_EQ(r.gPrecioDescEspShopify, "150");
    EXPECT_EQ(r.UnidadesArt, dec("4.5"));  // no clamping or truncation
    EXPECT_EQ(r.PrecioArt, dec("116"));
    // The caller gives no customer type, so both prices are 116.
    EXPECT_EQ(r.PrecioDesctoArt, dec("116"));

    // With stock per location the variant reports 0 units; r is reused.
    e.StockAlmacenSep = "S";
    DatosProcesarVariante(ctx, e, r);
    EXPECT_EQ(r.UnidadesArt, dec("0"));
}

TEST_F(ArticleDataTest, VariantEmptyIdMatchesNothing) {
    const int storeId = store_row("O");
    const int64_t art = article("VAR-2");
    // This row's idSecundario is empty, and an empty NomVar must not match it.
    snapshot(storeId, {.sku = "OTRO", .idPrincipal = "AJENO", .idSecundario = ""});
    DatosVarianteEntrada e{.Tienda = "O", .NomVar = "", .IdTienda = storeId, .PrecioID = static_cast<int>(list),
                           .ArticuloID = static_cast<int>(art)};
    DatosVarianteResultado r;
    DatosProcesarVariante(ctx, e, r);
    // No match leaves the row key at 0 and the ids empty.
    EXPECT_EQ(r.PRODUCTO_TEMP_ID, 0);
    EXPECT_EQ(r.ID_PRINCIPAL, "");
}

TEST_F(ArticleDataTest, VariantWithoutDefaultCurrencyAsksCurrencyOne) {
    priceByCurrency();
    const int storeId = store_row("O");
    const int64_t art = article("VAR-3");
    DatosVarianteEntrada e{.Tienda = "O", .IdTienda = storeId, .PrecioID = static_cast<int>(list),
                           .ArticuloID = static_cast<int>(art)};
    DatosVarianteResultado r;
    // Only currency 2 is marked default, so its price with VAT is expected.
    run("UPDATE MONEDAS SET ES_PREDET = CASE WHEN MONEDA_ID = 2 THEN 'S' ELSE 'N' END");
    DatosProcesarVariante(ctx, e, r);
    EXPECT_EQ(r.PrecioDesctoArt, dec("232"));  // the default currency, 2
    // With no default currency left, the gatherer is expected to fall back to currency 1.
    run("UPDATE MONEDAS SET ES_PREDET = 'N'");
    DatosProcesarVariante(ctx, e, r);
    EXPECT_EQ(r.PrecioDesctoArt, dec("116"));  // none: currency 1
}

TEST_F(ArticleDataTest, AmazonVariantIsPricedWithoutCustomerPolicies) {
    const int64_t type = seed::customerType(tr(), "Amazon");
    const seed::Customer customer = seed::customer(tr(), {.typeId = type});
    const int64_t art = article("VAR-4");
    // A 10 % policy for the one customer of the Amazon type.
    seed::discountPolicy(tr(), {.articleId = art, .customerId = customer.id, .discount = dec("10")});
    struct Case {
        const char* code;
        const char* price;
    };
    // Amazon ignores the customer type and stays at 116. WooCommerce and Shopify take the 10 %
    // off: 116 × 0.9 = 104.4.
    for (const Case& c : {Case{"AM", "116"}, Case{"O2", "104.4"}, Case{"S3", "104.4"}}) {
        SCOPED_TRACE(c.code);
        const int storeId = store_row(c.code);
        DatosVarianteEntrada e{.Tienda = c.code, .IdTienda = storeId, .PrecioID = static_cast<int>(list),
                               .ArticuloID = static_cast<int>(art), .TipoClienteID = static_cast<int>(type)};
        DatosVarianteResultado r;
        DatosProcesarVariante(ctx, e, r);
        EXPECT_EQ(r.PrecioArt, dec(c.price));
        // In every store the price without discount stays at 116.
        EXPECT_EQ(r.PrecioDesctoArt, dec("116"));
    }
}

// ---- The Mercado Libre variant gatherer ----

TEST_F(ArticleDataTest, MercadoLibreVariantSumsTheListedWarehouses) {
    const int storeId = store_row("M");
    const int64_t art = article("VML-1");
    seed::stock(tr(), art, wh1, dec("5"));
    // Of wh1's 5 units, 2 are committed.
    seed::committedUnits(tr(), art, wh1, dec("2"));
    seed::stock(tr(), art, wh2, dec("4"));
    storeWarehouse(storeId, wh1);
    storeWarehouse(storeId, wh2);  // the schema's unique index keeps a warehouse listed once
    // Option L with no AlmacenId: the account's listed warehouses decide which stock is summed.
    DatosVarianteMLEntrada e{.OpcionAlm = "L", .IdTienda = storeId, .PrecioID = static_cast<int>(list),
                             .ArticuloID = static_cast<int>(art), .TipoStock = "D"};
    DatosVarianteMLResultado r;
    EXPECT_TRUE(DatosProcesarVarianteML(ctx, e, r));
    EXPECT_EQ(r.UnidadesArt, dec("7"));  // 3 available in A, 4 in B
    e.TipoStock = "E";
    DatosProcesarVarianteML(ctx, e, r);
    EXPECT_EQ(r.UnidadesArt, dec("9"));  // existing units: the committed ones count
    // The Mercado Libre variant gatherer writes no log line.
    EXPECT_EQ(logText(), "");
}

TEST_F(ArticleDataTest, MercadoLibreVariantKitServiceAndNegativeStock) {
    const int storeId = store_row("M");
    const int64_t part = article("VML-P");
    seed::stock(tr(), part, wh1, dec("7"));
    const int64_t kit = article("VML-K", {.kit = true});
    seed::kitComponent(tr(), kit, part, dec("2"));
    const int64_t service = article("VML-S", {.stocked = false});
    const int64_t short_ = article("VML-N");
    // An article short of stock, with −2 units in wh1.
    seed::stock(tr(), short_, wh1, dec("-2"));
    struct Case {
        int64_t article;
        const char* tipoStock;
        const char* units;
    };
    // The kit gives 3 complete kits with either stock type. The service keeps the request's
    // default 0. The −2 stays negative, with no clamping.
    for (const Case& c : {Case{kit, "D", "3"}, Case{kit, "E", "3"}, Case{service, "D", "0"},
                          Case{short_, "E", "-2"}}) {
        SCOPED_TRACE(std::to_string(c.article) + c.tipoStock);
        DatosVarianteMLEntrada e{.OpcionAlm = "P", .IdTienda = storeId, .AlmacenId = static_cast<int>(wh1),
                                 .PrecioID = static_cast<int>(list), .ArticuloID = static_cast<int>(c.article),
                                 .TipoStock = c.tipoStock};
        DatosVarianteMLResultado r;
        DatosProcesarVarianteML(ctx, e, r);
        EXPECT_EQ(r.UnidadesArt, dec(c.units));
    }
}

TEST_F(ArticleDataTest, MercadoLibreVariantListPriceWithTaxNoDiscount) {
    const int storeId = store_row("M");
    const int64_t type = seed::customerType(tr(), "Mercado Libre");
    const seed::Customer customer = seed::customer(tr(), {.typeId = type});
    const int64_t art = article("VML-2");
    // The request carries no customer type, and this 15 % policy must not touch the list price.
    seed::discountPolicy(tr(), {.articleId = art, .customerId = customer.id, .discount = dec("15")});
    DatosVarianteMLEntrada e{.OpcionAlm = "P", .IdTienda = storeId, .PrecioID = static_cast<int>(list),
                             .ArticuloID = static_cast<int>(art)};
    DatosVarianteMLResultado r;
    DatosProcesarVarianteML(ctx, e, r);
    EXPECT_EQ(r.PrecioDesctoArt, dec("116"));

    // Price per currency again, so the figure shows which currency the default-currency lookup
    // chose.
    priceByCurrency();
    run("UPDATE MONEDAS SET ES_PREDET = CASE WHEN MONEDA_ID = 2 THEN 'S' ELSE 'N' END");
    DatosProcesarVarianteML(ctx, e, r);
    EXPECT_EQ(r.PrecioDesctoArt, dec("232"));  // the default currency, 2
    run("UPDATE MONEDAS SET ES_PREDET = 'N'");
    DatosProcesarVarianteML(ctx, e, r);
    EXPECT_EQ(r.PrecioDesctoArt, dec("116"));  // no default currency: currency 1
}

TEST_F(ArticleDataTest, MercadoLibreVariantDatabaseErrorRaises) {
    const int storeId = store_row("M");
    const int64_t art = article("VML-3");
    seed::failProcedure(tr(), "CALC_DISP_ARTALM", art);
    // The failing procedure is the stock one, reached for option P on wh1.
    DatosVarianteMLEntrada e{.OpcionAlm = "P", .IdTienda = storeId, .AlmacenId = static_cast<int>(wh1),
                             .PrecioID = static_cast<int>(list), .ArticuloID = static_cast<int>(art)};
    DatosVarianteMLResultado r;
    // Any std::exception is accepted here, not only db::Error.
    EXPECT_THROW(DatosProcesarVarianteML(ctx, e, r), std::exception);
}

TEST(ArticleAccountOptions, EachCodeReadsItsOwnAccount) {
    StoreSettings st;
    st.amazon.AgregaNotas = "NV";
    // Each store family has its own settings record; these Amazon values must all reach code "AM".
    st.amazon.RefreschToken = "Atzr|r";
    st.amazon.IdenClienteID = "A1";
    st.amazon.PrecioEnTienda = "S";
    // Index 1 is the second Mercado Libre account, code "M2"; the codes without a digit read index
    // 0.
    st.mercadoLibre[1].SincTitulo = "CO";
    st.mercadoLibre[1].UserID = "222";
    st.mercadoLibre[1].Access_token = "APP_USR-2";
    // Index 3 of wooCommerce is code "O4"; index 2 of shopify is code "S3".
    st.wooCommerce[3].TipoClienteID = 44;
    st.shopify[2].URL = "tienda3";
    st.shopify[2].Access_token = "shpat_3";
    st.shopify[2].StockAlmacenSep = "S";
    st.prestaShop.SincTitulo = "NA";

    EXPECT_EQ(opcionesCuentaArticulos(st, "AM").RefreschToken, "Atzr|r");
    EXPECT_EQ(opcionesCuentaArticulos(st, "AM").IdenClienteID, "A1");
    EXPECT_EQ(opcionesCuentaArticulos(st, "AM").PrecioEnTienda, "S");
    // RelayBase was never set, so it keeps the record's default kRelayBaseDefault.
    EXPECT_EQ(opcionesCuentaArticulos(st, "AM").RelayBase, kRelayBaseDefault);
    EXPECT_EQ(opcionesCuentaArticulos(st, "M2").SincTitulo, "CO");
    EXPECT_EQ(opcionesCuentaArticulos(st, "M2").UserID, "222");
    EXPECT_EQ(opcionesCuentaArticulos(st, "M2").Access_token, "APP_USR-2");
    // "M" reads index 0, which the test left empty, so its seller id is empty.
    EXPECT_EQ(opcionesCuentaArticulos(st, "M").UserID, "");
    EXPECT_EQ(opcionesCuentaArticulos(st, "O4").TipoClienteID, 44);
    // "O" reads index 0, whose customer type is still 0.
    EXPECT_EQ(opcionesCuentaArticulos(st, "O").TipoClienteID, 0);
    EXPECT_EQ(opcionesCuentaArticulos(st, "S3").URL, "tienda3");
    EXPECT_EQ(opcionesCuentaArticulos(st, "S3").Access_token, "shpat_3");
    EXPECT_EQ(opcionesCuentaArticulos(st, "S3").StockAlmacenSep, "S");
    EXPECT_EQ(opcionesCuentaArticulos(st, "PS").SincTitulo, "NA");
    // "S4" is outside the listed codes and "E" (eBay) has no account record, so both give the
    // empty record.
    EXPECT_EQ(opcionesCuentaArticulos(st, "S4").URL, "");
    EXPECT_EQ(opcionesCuentaArticulos(st, "E").AgregaNotas, "");
}

}  // namespace
}  // namespace sorvex::engine::article_test
