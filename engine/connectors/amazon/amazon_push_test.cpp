/*
 * Tests of the Amazon listing push. Each fixture test seeds articles and marks them as linked
 * (category rows), pending (stock-change rows) or already sent. It then scripts the fake relay's
 * replies and runs the article or variant push. Afterwards it checks the recorded patch documents,
 * the event and store logs, and the rows left behind; estado() snapshots the rows so a refused
 * push can be shown to change nothing. Parametrised suites cover the attribute switches, the
 * refused replies and names holding line breaks, while standalone tests call parcheAmazon
 * directly.
 */
#include <algorithm>

#include "engine/connectors/amazon/amazon_relay.h"
#include "engine/connectors/amazon/amazon_test_support.h"
#include "engine/connectors/amazon/amazon_worker.h"
#include "tests/support/stock_hold.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::amazon::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A start date earlier than any seeded change, so every pending article falls inside the period;
// compare the 2100 start that finds nothing.
const db::Timestamp kDesdeSiempre = db::Timestamp::date(1900, 1, 1);

class AmazonPushTest : public AmazonTest {
protected:
    int64_t taza = 0;

    AmazonPushTest() {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        // Each value probes one rule. The quote and backslash in the name check JSON escaping, the
        // price 1234.5 checks two-decimal writing, the stock -3 checks that a negative count goes
        // out as 0, and the newline and tab in the notes check text cleaning.
        taza = seed::article(tr, {.key = "TAZA-1", .name = "Taza \"roja\" 3\\4", .price = seed::dec("1234.5"),
                                  .priceListId = lista, .taxId = 0, .stock = seed::dec("-3"), .warehouseId = almacen,
                                  .salesNotes = "Línea 1\nLínea\t2"});
        tr.commit();
        // Gives the fake relay the listings it knows with their product types; "TAZA-1" comes back
        // as productType "MUG" in its patch, while a key never added here gets no update.
        relevo.addProduct("TAZA-1", "MUG");
        relevo.addProduct("SKU-1", "SHIRT");
    }

    // Links each article to the account through a category row; the article-push tests call it
    // before pushing.
    void enLista(const std::vector<int64_t>& articulos) {
        for (int64_t a : articulos)
            ejecuta("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                    "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)",
                    {{"A", a}, {"T", idTienda}});
    }
    // Adds one pending stock-change row. An accepted patch deletes it, so pendientes() drops to 0,
    // while a refused one leaves it.
    void pendiente(int64_t articulo) {
        ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)",
                {{"A", articulo}, {"T", idTienda}});
    }
    // Records the article as already sent under listing id `id`, with a fixed row id of -1 and a
    // sent stock of 1.
    void enviado(int64_t articulo, const std::string& id) {
        ejecuta("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, ID_TIENDA, "
                "STOCK_ENVIADO) VALUES (-1, :T, :A, :S, 1)",
                {{"T", idTienda}, {"A", articulo}, {"S", id}});
    }
    // The account's pending stock changes of the article.
    int64_t pendientes(int64_t articulo) {
        // The query is built only from the two numeric ids, so no quoting is involved.
        return std::stoll(uno("SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = " +
                              std::to_string(articulo) + " AND TIENDA_LINEA_ID = " + std::to_string(idTienda)));
    }
    // The state a refused patch must leave as it was.
    std::vector<std::string> estado() {
        // Rows of both tables, each ordered by its first column, so two snapshots compare equal
        // only when no row was added, removed or changed.
        auto f = filas("SELECT ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID FROM ZELTAR_ARTMOD_SALDOS_IN ORDER BY 1");
        for (auto& e : filas("SELECT ARTICULO_ENVIADO_ID, ARTICULO_ID, ID_TIENDA, STOCK_ENVIADO "
                             "FROM ZELTAR_ARTICULOS_ENVIADOS ORDER BY 1"))
            f.push_back(e);
        return f;
    }
    // Both pushes start from kDesdeSiempre, so every seeded pending change is in range.
    ResultadoPush empuja() { return ArticulosAmazon(ctx, kDesdeSiempre); }
    ResultadoPush variantes() { return VariantesAmazon(ctx, kDesdeSiempre); }

    // A variant group linked to Amazon listing "B0GRUPO" with product type "SHIRT" and the given
    // (article, AM_ID, ATRIBUTOS) rows.
    void grupo(const std::vector<std::tuple<int64_t, std::string, std::string>>& detalle) {
        // The header's AM_ID and LOGISTIC_TYPE are padded with spaces; the variant test expects
        // productType "SHIRT", which shows the push trims them.
        ejecuta("INSERT INTO ZELTAR_VARIANTES_AM_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, AM_ID, LOGISTIC_TYPE) "
                "VALUES (GEN_ID(ID_CATALOGOS, 1), 'Playera', :T, ' B0GRUPO ', ' SHIRT ')",
                {{"T", idTienda}});
        // Each detail row joins the newest header through MAX(VARIANTE_ENC_ID), so the rows attach
        // to the group this call just inserted.
        for (const auto& [articulo, amId, atributos] : detalle)
            ejecuta("INSERT INTO ZELTAR_VARIANTES_AM_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID, AM_ID, "
                    "CLAVE_ARTICULO, ATRIBUTOS) VALUES (GEN_ID(ID_CATALOGOS, 1), "
                    "(SELECT MAX(VARIANTE_ENC_ID) FROM ZELTAR_VARIANTES_AM_ENC), :A, :M, 'CLAVE', :N)",
                    {{"A", articulo}, {"M", amId}, {"N", atributos}});
    }
};

// ---- the patch --------------------------------------------------------------------------------

TEST_F(AmazonPushTest, ThePatchCarriesEveryAttributeAsAmazonReadsIt) {
    enLista({taza});
    // The event log is printed on failure to show why the article was not counted.
    EXPECT_EQ(empuja().modificados, 1) << eventos();
    const auto parches = relevo.patches();
    ASSERT_EQ(parches.size(), 1u);
    const auto& p = parches[0];
    EXPECT_EQ(p.sku, "TAZA-1");
    EXPECT_EQ(p.seller, "A3VENDEDOR");
    // Bare numbers: two decimals for the price, a whole count (never negative) for the stock.
    EXPECT_THAT(p.text, HasSubstr("\"value_with_tax\":1234.50"));
    // The seeded stock of -3 is sent as 0, and bare rather than quoted.
    EXPECT_THAT(p.text, HasSubstr("\"quantity\":0"));
    ASSERT_TRUE(p.json.is_object()) << p.text;
    EXPECT_EQ(p.json["productType"], "MUG");
    const Json& l = p.json["patches"];
    // The fixture's defaults (SincTitulo "NA", AgregaNotas "NV", PrecioEnTienda and StockTienda
    // "N") switch on all four attributes, in the order title, price, description, stock.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0]["path"], "/attributes/item_name");
    EXPECT_EQ(l[0]["op"], "replace");
    // The name's quote and backslash survive the JSON round trip exactly as stored.
    EXPECT_EQ(l[0]["value"][0], (Json{{"value", "Taza \"roja\" 3\\4"}, {"language_tag", "es_MX"},
                                      {"marketplace_id", "A1AM78C64UM0Y8"}}));
    EXPECT_EQ(l[1]["path"], "/attributes/purchasable_offer");
    EXPECT_EQ(l[1]["value"][0]["marketplace_id"], "A1AM78C64UM0Y8");
    EXPECT_EQ(l[1]["value"][0]["currency"], "MXN");
    EXPECT_EQ(l[2]["path"], "/attributes/product_description");
    // The newline and tab are dropped with no space put in their place: "Línea 1\nLínea\t2"
    // becomes "Línea 1Línea2".
    EXPECT_EQ(l[2]["value"][0]["value"], "Línea 1Línea2");
    EXPECT_EQ(l[2]["value"][0]["language_tag"], "es_MX");
    EXPECT_EQ(l[3]["path"], "/attributes/fulfillment_availability");
    EXPECT_EQ(l[3]["value"][0]["fulfillment_channel_code"], "DEFAULT");
    // The form values arrived as sent.
    const auto pedido = relevo.requestsOf(R::Update).at(0);
    // The token holds "|", "+", "/" and "=", so reading it back intact shows the form was
    // percent-encoded.
    EXPECT_EQ(pedido.formParam("TK"), kToken);
    EXPECT_EQ(pedido.header("Content-Type"), "application/x-www-form-urlencoded");
}

// One switch case: its name, the four setting values, and the patch paths expected in order.
struct Interruptores {
    const char* nombre;
    std::string titulo, notas, precioEnTienda, stockEnTienda;
    std::vector<std::string> rutas;
};

class PatchSwitchesTest : public AmazonPushTest, public ::testing::WithParamInterface<Interruptores> {};

TEST_P(PatchSwitchesTest, OnlyTheSwitchedAttributesAreSent) {
    const Interruptores& c = GetParam();
    cfg().SincTitulo = c.titulo;
    cfg().AgregaNotas = c.notas;
    cfg().PrecioEnTienda = c.precioEnTienda;
    cfg().StockTienda = c.stockEnTienda;
    enLista({taza});
    empuja();
    const auto parches = relevo.patches();
    ASSERT_EQ(parches.size(), 1u) << eventos();
    std::vector<std::string> rutas;
    for (const Json& p : parches[0].json["patches"]) rutas.push_back(p["path"]);
    EXPECT_EQ(rutas, c.rutas) << parches[0].text;
}

// "S" in PrecioEnTienda or StockTienda keeps that attribute out, and "N" sends it. "NA" in
// SincTitulo sends the title, and "NO" in either text switch keeps that text out. For example,
// OnlyStock ("NO", "NO", "S", "N") sends just fulfillment_availability.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchSwitchesTest,
    ::testing::Values(Interruptores{"NothingSwitched", "NO", "NO", "S", "S", {}},
                      Interruptores{"OnlyStock", "NO", "NO", "S", "N", {"/attributes/fulfillment_availability"}},
                      Interruptores{"PriceAndTitle", "NA", "NO", "N", "S",
                                    {"/attributes/item_name", "/attributes/purchasable_offer"}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(AmazonPatch, AnEmptyPatchListIsStillADocument) {
    // With every optional empty, the document still carries an empty patches array, and the keys
    // keep their insertion order.
    EXPECT_EQ(parcheAmazon({.tipoProducto = "MUG"}), R"({"productType":"MUG","patches":[]})");
}

// "##0.00" rounds a half away from zero, as the eBay and Linio prices do.
TEST(AmazonPatch, ThePriceRoundsAHalfAwayFromZero) {
    // Pairs of input price and expected text: 8.925 → 8.93 and 0.125 → 0.13 round the half up,
    // while 1234.5 → 1234.50 and 10 → 10.00 pad to two decimals.
    const std::pair<const char*, const char*> casos[] = {
        {"8.925", "8.93"}, {"0.125", "0.13"}, {"1234.5", "1234.50"}, {"10", "10.00"}};
    // Runs each case with and without a title, so the price must be written correctly whether or
    // not item_name comes before it.
    for (const bool articulo : {true, false}) {
        for (const auto& [precio, texto] : casos) {
            SCOPED_TRACE(std::string(articulo ? "artículo " : "variante ") + precio);
            DatosParche d{.tipoProducto = "MUG", .precio = seed::dec(precio), .unidades = seed::dec("1")};
            if (articulo) d.titulo = "Taza";
            // The closing "}" proves the number ends right there, with no stray digits or quote.
            EXPECT_THAT(parcheAmazon(d), HasSubstr(std::string("\"value_with_tax\":") + texto + "}"));
        }
    }
}

// ---- outcomes ---------------------------------------------------------------------------------

TEST_F(AmazonPushTest, AnAcceptedPatchDropsThePendingChangeAndCounts) {
    enLista({taza});
    pendiente(taza);
    const auto r = empuja();
    EXPECT_TRUE(r.ok);
    // The success line begins with two spaces and names the article as stored.
    const std::string ok = "  El artículo Taza \"roja\" 3\\4 se actualizo correctamente.";
    EXPECT_TRUE(registrada(ok)) << eventos();
    // The store log ends each line with "\r".
    EXPECT_THAT(ctx.gLogEvento, HasSubstr(ok + "\r"));
    EXPECT_TRUE(registrada("artículos procesados 1."));
    EXPECT_TRUE(registrada("Se crearon 0 artículos"));
    EXPECT_TRUE(registrada("Se modificaron 1 artículos ."));
    // The accepted patch deleted the pending change.
    EXPECT_EQ(pendientes(taza), 0);
    sinToken(eventos());
    sinToken(ctx.gLogEvento);
}

TEST_F(AmazonPushTest, AListingAmazonDoesNotKnowIsLeftAlone) {
    // NUEVO-1 is never given to the relay with addProduct, so the relay does not know it.
    const int64_t nuevo = [&] {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t id = seed::article(tr, {.key = "NUEVO-1", .name = "Vaso", .price = seed::dec("10"),
                                              .priceListId = lista, .stock = seed::dec("1"), .warehouseId = almacen});
        tr.commit();
        return id;
    }();
    enLista({nuevo});
    pendiente(nuevo);
    const auto antes = estado();
    empuja();
    // The article is looked up once and no patch is sent.
    EXPECT_TRUE(relevo.requestsOf(R::Update).empty());
    EXPECT_EQ(relevo.requestsOf(R::Product).size(), 1u);
    std::vector<std::string> delArticulo;
    for (const auto& l : ctx.mEventos.lines())
        if (l.find("Vaso") != std::string::npos || l.find("NUEVO-1") != std::string::npos) delArticulo.push_back(l);
    // Only two lines mention the article, its processing header and its key, so no error or
    // success line is written for it.
    ASSERT_EQ(delArticulo.size(), 2u) << eventos();
    EXPECT_THAT(delArticulo[0], HasSubstr(": Procesando artículo Vaso"));
    EXPECT_EQ(delArticulo[1], " Clave: NUEVO-1");
    EXPECT_EQ(estado(), antes);
}

TEST_F(AmazonPushTest, NoChangedArticleSaysSoInBothLogs) {
    // A period starting in 2100 leaves no changed article to send.
    ArticulosAmazon(ctx, db::Timestamp::date(2100, 1, 1));
    EXPECT_TRUE(registrada("No se encontraron artículos modificados en el período seleccionado.")) << eventos();
    EXPECT_THAT(ctx.gLogEvento, HasSubstr("No se encontraron artículos modificados en el período seleccionado. \r"));
}

// One refused reply, with the log text it must produce.
struct Rechazo {
    const char* nombre;
    Reply respuesta;
    std::vector<std::string> lineas;      // event-log lines expected (each a part of one line)
    std::vector<std::string> bitacora;    // store-log parts expected
};

class RefusedPatchTest : public AmazonPushTest, public ::testing::WithParamInterface<Rechazo> {};

// A refused patch keeps the pending change and the listing link as they were; nothing is counted.
TEST_P(RefusedPatchTest, KeepsThePendingChange) {
    const Rechazo& c = GetParam();
    enLista({taza});
    pendiente(taza);
    enviado(taza, "TAZA-1");
    // Only this one reply is scripted for the update route.
    relevo.script(R::Update, {c.respuesta});
    const auto antes = estado();
    const auto r = empuja();
    EXPECT_EQ(r.modificados, 0);
    EXPECT_EQ(estado(), antes);
    for (const auto& l : c.lineas) EXPECT_TRUE(contiene(l)) << l << "\n" << eventos();
    for (const auto& l : c.bitacora) EXPECT_THAT(ctx.gLogEvento, HasSubstr(l));
    EXPECT_FALSE(contiene("se actualizo correctamente"));
    sinToken(eventos());
    sinToken(ctx.gLogEvento);
}

// The log text depends on the reply. A 429 gives a short line ending in the code. A 400 with
// "message" gives the detailed error with the message, listing id and start of the JSON, and a 500
// with a non-JSON body gives "Error 1001 - " followed by the body. A 200 whose body is not JSON
// logs a detail line, with the body in the store log.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPatchTest,
    ::testing::Values(
        Rechazo{"TooManyRequests", Reply::json(429, "{}"), {"  El artículo Taza \"roja\" 3\\4 no se actualizó. - 429"}, {}},
        Rechazo{"Message",
                Reply::json(400, R"({"message":"x"})"),
                {"--Error al solicitar el acceso a Amazon:   Código: 400.\r Problema:   Error en el artículo Taza "
                 "\"roja\" 3\\4\rx\r ID: TAZA-1\r JSon: {\"productType\":\"MUG\""},
                {"Error al solicitar el acceso a Amazon:   Código: 400.", "Error al solicitar el acceso: Código: 400."}},
        Rechazo{"ServerErrorWithoutMessage", Reply::json(500, "fallo"), {"\r  Error 1001 - fallo\r ID: TAZA-1"}, {}},
        Rechazo{"AcceptedButNotJson",
                Reply{.status = 200, .body = "<html>"},
                {"  Detalle al actualizar el artículo Taza \"roja\" 3\\4."},
                {"     Respuesta: <html>\r"}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(AmazonPushTest, ATimeOutOnEveryAttemptEndsThePushAndTheVariantsStillRun) {
    // Each attempt asks the relay about the article, then sends its patch: every patch times out.
    tiempoAgotadoEn([](int n) { return n % 2 == 0 && n <= 6; });
    enLista({taza});
    pendiente(taza);
    enviado(taza, "TAZA-1");
    grupo({{art1, "B0VAR-1", "Roja M"}});
    pendiente(art1);
    const auto antes = estado();
    const auto r = empuja();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.intentos, 3);
    // Three failed attempts still write a single summary line with the "M-" prefix.
    EXPECT_EQ(std::count_if(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(),
                            [](const std::string& l) { return l.starts_with("M-Error al sincronizar artículos: "); }),
              1)
        << eventos();
    EXPECT_THAT(ctx.gLogEvento, HasSubstr("Error al sincronizar artículos: "));
    // The failed push leaves the run's transaction active, and the variant step below goes on
    // using it.
    EXPECT_TRUE(ctx.trTrans->isActive());
    EXPECT_EQ(estado(), antes);

    // The driver goes on with the variants.
    AmazonWorker(ctx).Variantes(kDesdeSiempre);
    EXPECT_TRUE(registrada("Se modificaron 1 variantes.")) << eventos();
    EXPECT_EQ(pendientes(art1), 0);
}

// ---- variants ---------------------------------------------------------------------------------

TEST_F(AmazonPushTest, WithoutATokenTheVariantPushDoesNothing) {
    // A token made only of spaces counts as missing: no log line and no request at all.
    cfg().RefreschToken = "  ";
    grupo({{art1, "B0VAR-1", "Roja M"}});
    variantes();
    EXPECT_TRUE(ctx.mEventos.lines().empty()) << eventos();
    EXPECT_TRUE(ctx.gLogEvento.empty());
    EXPECT_TRUE(relevo.store().requests().empty());
}

TEST_F(AmazonPushTest, EachLinkedVariantGetsAPriceAndStockPatch) {
    // " B0VAR-1 " is sent trimmed, and the blank AM_ID of the third row leaves that variant out,
    // so only two patches go.
    grupo({{art1, " B0VAR-1 ", "Roja M"}, {art2, "B0VAR-2", "Azul G"}, {taza, "  ", "Sin liga"}});
    pendiente(art1);
    pendiente(art2);
    // A temporary product row of process 77; once the push has run, the table is expected to be
    // empty.
    ejecuta("INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA, PROCESO) VALUES (-1, 'X', :T, 77)",
            {{"T", idTienda}});
    ctx.gProceso = 77;
    const auto r = variantes();
    EXPECT_TRUE(r.ok) << eventos();
    const auto parches = relevo.patches();
    ASSERT_EQ(parches.size(), 2u);
    EXPECT_EQ(parches[0].sku, "B0VAR-1");
    EXPECT_EQ(parches[1].sku, "B0VAR-2");
    EXPECT_EQ(parches[0].json["productType"], "SHIRT");
    std::vector<std::string> rutas;
    for (const Json& p : parches[0].json["patches"]) rutas.push_back(p["path"]);
    // Variant patches carry only price and stock, even though the fixture switches the title and
    // description on.
    EXPECT_THAT(rutas, ElementsAre("/attributes/purchasable_offer", "/attributes/fulfillment_availability"));
    EXPECT_THAT(parches[0].text, HasSubstr("\"value_with_tax\":116.00"));
    EXPECT_THAT(parches[0].text, HasSubstr("\"quantity\":5"));
    // The group counts once as processed, while each accepted listing counts as modified.
    EXPECT_TRUE(registrada("Variantes procesadas 1."));
    EXPECT_TRUE(registrada("Se crearon 0 variantes."));
    EXPECT_TRUE(registrada("Se modificaron 2 variantes."));
    EXPECT_EQ(pendientes(art1) + pendientes(art2), 0);
    EXPECT_EQ(cuantas("ZELTAR_PRODUCTOS_TEMP"), 0);
}

TEST_F(AmazonPushTest, RefusedVariantPatchesKeepTheirState) {
    grupo({{art1, "B0VAR-1", "Roja M"}, {art2, "B0VAR-2", "Azul G"}});
    pendiente(art1);
    pendiente(art2);
    // The replies are used in order: 500 with a message for the first variant, 429 for the second.
    relevo.script(R::Update, {Reply::json(500, R"({"message":"caído"})"), Reply::json(429, "{}")});
    const auto antes = estado();
    variantes();
    EXPECT_EQ(estado(), antes);
    // The first variant fails before any succeeded: still reported with its listing id.
    EXPECT_TRUE(contiene("Error en el artículo Roja M\rcaído\r ID: B0VAR-1\r JSon: ")) << eventos();
    EXPECT_TRUE(registrada("  El artículo Azul G no se actualizó. - 429"));
    EXPECT_TRUE(registrada("Se modificaron 0 variantes."));
}

TEST_F(AmazonPushTest, AnUnreadableAcceptanceEndsTheVariantPush) {
    grupo({{art1, "B0VAR-1", "Roja M"}});
    // A 200 whose body is not JSON ends the variant push with an error line instead of being
    // counted.
    relevo.script(R::Update, {Reply{.status = 200, .body = "<html>"}});
    const auto r = variantes();
    EXPECT_FALSE(r.ok);
    const auto& l = ctx.mEventos.lines();
    auto i = std::find_if(l.begin(), l.end(), [](const std::string& s) {
        return s.starts_with("Error al sincronizar artículos variantes: COD: 2007 - ");
    });
    ASSERT_NE(i, l.end()) << eventos();
    ASSERT_NE(i + 1, l.end());
    // The line right after the error is the notice about the notification account.
    EXPECT_EQ(*(i + 1), "No se ha configurado una cuenta para el envío de notificaciones.");
}

// A variant push that raises halfway removes no pending change, even once the next account's push
// commits the run's transaction: the first variant, which Amazon took while Ordaxis changed its
// stock, stays pending and the next run sends the new stock once. The second patch is answered 200
// with a body that is no JSON object, or dropped.
TEST_F(AmazonPushTest, AVariantPushThatRaisesHalfwayLeavesEveryPendingChange) {
    testkit::sinPrisa(ctx.http);
    grupo({{art1, "B0VAR-1", "Roja M"}, {art2, "B0VAR-2", "Azul G"}});
    // Collects the quantity of every stock patch recorded so far, across all runs, so the counts
    // grow from one run to the next.
    auto existencias = [&] {
        std::vector<int64_t> out;
        for (const auto& p : relevo.patches())
            for (const Json& parche : p.json["patches"])
                if (parche["path"] == "/attributes/fulfillment_availability")
                    out.push_back(parche["value"][0]["quantity"].get<int64_t>());
        return out;
    };
    const Reply fallas[] = {Reply{.status = 200, .body = "<html>"}, Reply::dropped()};
    for (const Reply& falla : fallas) {
        SCOPED_TRACE(falla.drop ? "conexión cortada" : "200 sin objeto JSON");
        // The previous iteration's successful run cleared the pending rows, so each iteration
        // starts again from the rows added here.
        pendiente(art1);
        pendiente(art2);
        const int64_t pend1 = pendientes(art1), pend2 = pendientes(art2);
        // The first patch waits while Ordaxis adds 5 to its article's stock row and commits.
        int64_t primero = 0;
        relevo.store().setHold(testkit::cambiaStockDe(
            database, primero,
            [&](const testkit::RecordedRequest& r) -> int64_t {
                // Only patch requests trigger the stock change; the SKU picks which article gets
                // the extra 5.
                if (r.path() != "/amazon/update_precio_stock.php") return 0;
                return r.formParam("SKU") == "B0VAR-1" ? art1 : art2;
            },
            almacen, seed::dec("5")));
        // The first update gets the default reply and the second gets the failure.
        relevo.script(R::Update, {std::nullopt, falla});

        ctx.mEventos.clear();
        EXPECT_FALSE(variantes().ok) << eventos();
        // A non-zero id shows the hold ran and changed a stock row.
        ASSERT_NE(primero, 0);
        relevo.store().setHold(nullptr);
        ASSERT_TRUE(ctx.trTrans->isActive());
        // The failed run removed no pending change, even once its transaction commits.
        ctx.trTrans->commit();  // what the next account's push does with the run's transaction
        EXPECT_EQ(pendientes(art1), pend1);
        EXPECT_EQ(pendientes(art2), pend2);

        // The number of quantities recorded before the retry run.
        const size_t antes = existencias().size();
        ctx.mEventos.clear();
        EXPECT_TRUE(variantes().ok) << eventos();
        EXPECT_EQ(pendientes(art1) + pendientes(art2), 0);
        const auto hechas = existencias();
        // The retry sends one stock patch per variant.
        ASSERT_EQ(hechas.size(), antes + 2) << eventos();
        const int64_t nueva = testkit::existencia(database, primero);
        // Exactly one of the two new quantities equals the changed article's current stock, so the
        // raised stock is sent once.
        EXPECT_EQ(std::count(hechas.begin() + static_cast<std::ptrdiff_t>(antes), hechas.end(), nueva), 1);
    }
}

using connectors::test::Salto;

class AmazonPushStoreTexts : public AmazonPushTest, public ::testing::WithParamInterface<Salto> {};

// An article name and Amazon's message holding a line break or a tab stand in their lines with the
// break as spaces, through a refused and an accepted patch, in the event log and the store log.
TEST_P(AmazonPushStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    // The article name gets the parameter's break character.
    ejecuta("UPDATE ARTICULOS SET NOMBRE = :N WHERE ARTICULO_ID = :A", {{"N", conSalto("Taza", s)}, {"A", taza}});
    enLista({taza});
    enviado(taza, "TAZA-1");
    pendiente(taza);
    // The refusal message also holds the break.
    relevo.script(R::Update, {Reply::json(400, nlohmann::json{{"message", conSalto("Fallo", s)}}.dump())});
    empuja();
    // The refused push's logs are kept, because the next push adds to them.
    const std::string rechazo = eventos() + ctx.gLogEvento;
    // Only one update reply was scripted, so this second push is expected to be accepted and
    // counted.
    EXPECT_EQ(empuja().modificados, 1) << eventos();
    compruebaSinLineasAjenas({rechazo, eventos(), ctx.gLogEvento}, {aplanado("Taza", s), aplanado("Fallo", s)}, s);
}

// One instance per break kind in kSaltos, each named by nombreSalto.
INSTANTIATE_TEST_SUITE_P(Saltos, AmazonPushStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::amazon::test
