// The seller-list download and the article push against the fake eBay Trading API.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/ebay/ebay_test_support.h"

namespace sorvex::engine::ebay::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testkit::EbayCall;
using testkit::FakeEbay;
using testkit::Reply;

// Fixture for the push tests: seeds articles tied to the fixture's store, price list and
// warehouse, and drives the worker's seller-list download and article push against the fake eBay.
class EbayPushTest : public EbayDbTest {
protected:
    // One article to seed; the defaults give a priced, stocked article with one image, and an
    // empty key seeds no article key.
    struct Art {
        std::string key;
        std::string name = "Taladro";
        const char* price = "100";
        const char* stock = "5";
        int images = 1;
        std::string notes{};
    };
    // Seeds the article, its key when given, one category row for the store and one image row per
    // requested image, and returns the article id; with key TAL-1 the first image ends in
    // TAL-1-1.jpg, which the listing tests read back as the picture sent.
    int64_t articulo(const Art& a) {
        seed::ArticleSpec datos;
        datos.name = a.name;
        datos.price = D(a.price);
        datos.priceListId = lista;
        datos.stock = D(a.stock);
        datos.warehouseId = almacen;
        datos.salesNotes = a.notes;
        const int64_t id = seed::article(tr(), datos);
        if (!a.key.empty()) seed::articleKey(tr(), id, a.key, 0);
        run("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
            "VALUES (:ID, :A, :T)",
            {{"ID", seed::newId(tr())}, {"A", id}, {"T", tienda}});
        for (int i = 1; i <= a.images; ++i)
            run("INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, IMAGEN) "
                "VALUES (:ID, :A, :T, :I)",
                {{"ID", seed::newId(tr())}, {"A", id}, {"T", tienda},
                 {"I", "https://img.example.com/" + a.key + "-" + std::to_string(i) + ".jpg"}});
        return id;
    }
    // Seeds, commits and pushes.
    bool push() {
        // The seeded rows are committed first and a new transaction is started for the push, so a
        // test may call push() whether or not a transaction is open.
        if (tr().isActive()) tr().commit();
        tr().start();
        return worker.ArticuloseBay();
    }
    // The links the push has stored, in insertion order, each formatted as "store | article | item
    // | units".
    std::vector<std::string> links() {
        return rows("SELECT TIENDA_LINEA_ID, ARTICULO_ID, ID_TIENDA, STOCK_ENVIADO FROM ZELTAR_ARTICULOS_ENVIADOS "
                    "ORDER BY ARTICULO_ENVIADO_ID");
    }
    // Builds a row in the same shape as links(); units are written as the database renders them,
    // for example "5.00000".
    std::string link(int64_t art, const std::string& item, const char* units) {
        return std::to_string(tienda) + " | " + std::to_string(art) + " | " + item + " | " + units;
    }
};

// ---- Seller list --------------------------------------------------------------------------------

TEST_F(EbayPushTest, SellerListReadsEveryPageAfterTheFirstRequestUnderOneProcess) {
    // 120 listings at 50 entries per page make 3 pages, so the download needs the first request
    // plus pages 1 to 3: 4 calls.
    for (int i = 1; i <= 120; ++i) ebay.addListing("SKU-" + std::to_string(i));
    ASSERT_TRUE(worker.TempArteBay(tienda));
    tr().commit();

    const auto calls = ebay.calls("GetSellerList");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(FakeEbay::field(calls[0], "Pagination/PageNumber"), std::nullopt);
    EXPECT_EQ(FakeEbay::field(calls[0], "Pagination/EntriesPerPage"), "50");
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(FakeEbay::field(calls[static_cast<size_t>(p)], "Pagination/PageNumber"), std::to_string(p));
    EXPECT_TRUE(ebay.problems().empty()) << ::testing::PrintToString(ebay.problems());

    // All 120 rows carry the single process id of the run and the store, one row per distinct item
    // id.
    EXPECT_THAT(rows("SELECT COUNT(*), COUNT(DISTINCT PROCESO), MIN(PROCESO), COUNT(DISTINCT ID_PRINCIPAL), "
                   "MIN(TIENDA), MAX(TIENDA) FROM ZELTAR_PRODUCTOS_TEMP"),
              ElementsAre("120 | 1 | " + std::to_string(ctx.gProceso) + " | 120 | " + std::to_string(tienda) + " | " +
                          std::to_string(tienda)));
    EXPECT_THAT(rows("SELECT SKU FROM ZELTAR_PRODUCTOS_TEMP WHERE ID_PRINCIPAL = '110000000120'"), ElementsAre("SKU-120"));
    // The seller list fills only the primary id; the secondary id stays null on every row.
    EXPECT_THAT(rows("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE ID_SECUNDARIO IS NOT NULL"), ElementsAre("0"));
}

TEST_F(EbayPushTest, SellerListWithoutPagesRequestsNothingMore) {
    // With no listings the first request is the only one, and it stores no row and writes no line.
    EXPECT_TRUE(worker.TempArteBay(tienda));
    EXPECT_EQ(ebay.calls("GetSellerList").size(), 1u);
    EXPECT_EQ(count("ZELTAR_PRODUCTOS_TEMP"), 0);
    EXPECT_TRUE(lines().empty()) << ::testing::PrintToString(lines());
}

TEST_F(EbayPushTest, SellerListItemWithoutIdIsOneLineAndTheOthersAreStored) {
    // Three items: the first has a SKU padded with spaces, the second has no ItemID, the third has
    // a padded ItemID and no SKU.
    const std::string page =
        "<?xml version=\"1.0\"?><GetSellerListResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
        "<PaginationResult><TotalNumberOfPages>1</TotalNumberOfPages><TotalNumberOfEntries>3</TotalNumberOfEntries>"
        "</PaginationResult><ItemArray><Item><ItemID>1</ItemID><SKU> A </SKU></Item><Item><SKU>B</SKU></Item>"
        "<Item><ItemID> 3 </ItemID></Item></ItemArray></GetSellerListResponse>";
    ebay.intercept([&](const EbayCall&) -> std::optional<Reply> { return Reply{200, page}; });
    EXPECT_TRUE(worker.TempArteBay(tienda));
    tr().commit();
    // Ids and SKUs are stored trimmed, a missing SKU is stored empty, and the item without an
    // ItemID, whose ItemID read raises, is skipped while the other two are kept.
    EXPECT_THAT(rows("SELECT ID_PRINCIPAL, SKU FROM ZELTAR_PRODUCTOS_TEMP ORDER BY ID_PRINCIPAL"), ElementsAre("1 | A", "3 | "));
    // The skipped item gives exactly one line and nothing in the event log, and the download still
    // reports success.
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_THAT(lines()[0], HasSubstr("Error en tabla temporal: "));
    EXPECT_EQ(ctx.gLogEvento, "");
}

TEST_F(EbayPushTest, SellerListWhoseFirstReplyIsNotXmlEndsTheDownload) {
    struct Case {
        const char* name;
        Reply reply;
    };
    // Each reply leaves the first request unusable: a server error, a body that is not XML, a root
    // lacking the eBay namespace, and a connection dropped with no reply.
    const Case cases[] = {{"500", FakeEbay::xmlError(500)},
                          {"no XML", Reply{200, "Service Unavailable"}},
                          {"raíz sin espacio de nombres", Reply{200, "<GetSellerListResponse/>"}},
                          {"sin respuesta", Reply::dropped()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty event list, and a transaction is restarted when an
        // earlier case left none open.
        ctx.mEventos.clear();
        ebay.intercept([&](const EbayCall&) -> std::optional<Reply> { return c.reply; });
        if (!tr().isActive()) tr().start();
        // Every case makes the download fail with one line that starts with "Error: ".
        EXPECT_FALSE(worker.TempArteBay(tienda));
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_THAT(lines()[0], ::testing::StartsWith("Error: "));
    }
}

// ---- Article push -------------------------------------------------------------------------------

TEST_F(EbayPushTest, NoArticleGivesOneLineAndNoSummary) {
    // With no article to push the push still succeeds, writes only the one line and never a
    // "procesados" summary.
    EXPECT_TRUE(push());
    EXPECT_TRUE(logged("No se encontraron artículos con cambios en el periodo indicado."));
    for (const std::string& l : lines()) EXPECT_THAT(l, ::testing::Not(HasSubstr("procesados")));
    // The event log gets one row of type A for the store and process 4242, its text ending in a
    // carriage return.
    EXPECT_THAT(rows("SELECT TIPO, TIENDA_ID, PROCESO_ID, LOG FROM ZELTAR_LOG_EVENTOS"),
                ElementsAre("A | " + std::to_string(tienda) + " | 4242 | No se encontraron artículos con cambios en el periodo "
                            "indicado.\r"));
}

TEST_F(EbayPushTest, CreatesThenRevisesOnTheNextRunWithOneLink) {
    // The article's sales notes are sent only because the store's AgregaNotas setting is set just
    // below.
    const int64_t art = articulo({.key = "TAL-1", .notes = "Notas de venta"});
    ctx.stores.ebay.AgregaNotas = "NV";
    EXPECT_TRUE(push());
    ASSERT_EQ(ebay.listings().size(), 1u);
    const auto l = ebay.listings()[0];
    EXPECT_EQ(l.sku, "TAL-1");
    EXPECT_EQ(l.title, "Taladro");
    // A list price of 100 is sent as 116.00.
    EXPECT_EQ(l.price, "116.00");
    EXPECT_EQ(l.quantity, "5");
    // The notes reach the description padded with spaces on both sides.
    EXPECT_EQ(l.description, "      Notas de venta    ");
    EXPECT_EQ(l.pictures, std::vector<std::string>{"https://img.example.com/TAL-1-1.jpg"});
    EXPECT_TRUE(logged("  El artículo Taladro se creó correctamente."));
    EXPECT_TRUE(logged("Se crearon 1 artículos"));
    EXPECT_THAT(links(), ElementsAre(link(art, l.itemId, "5.00000")));

    // Renaming the article and setting its stock to 8 entries and 0 exits makes the second run
    // revise the same listing.
    run("UPDATE ARTICULOS SET NOMBRE = 'Taladro 2' WHERE ARTICULO_ID = :A", {{"A", art}});
    run("UPDATE SALDOS_IN SET ENTRADAS_UNIDADES = 8, SALIDAS_UNIDADES = 0 WHERE ARTICULO_ID = :A", {{"A", art}});
    ctx.mEventos.clear();
    EXPECT_TRUE(push());
    // Over both runs there is one AddItem and one ReviseItem: the second run finds the listing and
    // never creates another.
    EXPECT_EQ(ebay.calls("AddItem").size(), 1u);
    EXPECT_EQ(ebay.calls("ReviseItem").size(), 1u);
    ASSERT_EQ(ebay.listings().size(), 1u);
    EXPECT_EQ(ebay.listings()[0].title, "Taladro 2");
    EXPECT_EQ(ebay.listings()[0].quantity, "8");
    EXPECT_EQ(ebay.listings()[0].revisions, 1);
    EXPECT_TRUE(logged("  El artículo Taladro 2 se actualizo correctamente."));
    EXPECT_TRUE(logged("Se crearon 0 artículos"));
    EXPECT_TRUE(logged("Se modificaron 1 artículos ."));
    EXPECT_TRUE(logged("artículos procesados 1."));
    // The link keeps its one row, now recording 8 units sent.
    EXPECT_THAT(links(), ElementsAre(link(art, l.itemId, "8.00000")));
    EXPECT_TRUE(ebay.problems().empty()) << ::testing::PrintToString(ebay.problems());
}

// A listing is found again only by the article's key: without one it is never listed, at any run.
TEST_F(EbayPushTest, AnArticleWithoutAKeyIsNeverListed) {
    const std::string linea = "  El artículo Sin clave no cuenta con una clave principal.";
    const int64_t sinClave = articulo({.key = "", .name = "Sin clave"});
    // Two runs, so the refusal is shown to repeat: the keyless article is counted as processed,
    // logged once per run, never created and never linked.
    for (int corrida = 1; corrida <= 2; ++corrida) {
        SCOPED_TRACE(corrida);
        ctx.mEventos.clear();
        EXPECT_TRUE(push());
        EXPECT_TRUE(ebay.calls("AddItem").empty());
        EXPECT_EQ(times(linea), 1) << ::testing::PrintToString(lines());
        EXPECT_TRUE(logged("artículos procesados 1."));
        EXPECT_TRUE(logged("Se crearon 0 artículos"));
        EXPECT_TRUE(links().empty());
        // The newest event-log row holds the refusal line followed by a carriage return.
        const auto log = rows("SELECT FIRST 1 LOG FROM ZELTAR_LOG_EVENTOS ORDER BY LOG_EVENTO_ID DESC");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_THAT(log[0], HasSubstr(linea + "\r"));
    }

    tr().start();
    // A keyed article added later is created, while the keyless one keeps its refusal line in the
    // same run, which is why two articles are processed.
    const int64_t conClave = articulo({.key = "TAL-1"});
    ctx.mEventos.clear();
    EXPECT_TRUE(push());
    ASSERT_EQ(ebay.calls("AddItem").size(), 1u);
    EXPECT_EQ(FakeEbay::field(ebay.calls("AddItem")[0], "Item/SKU"), "TAL-1");
    EXPECT_TRUE(logged(linea));
    EXPECT_TRUE(logged("artículos procesados 2."));
    ASSERT_EQ(ebay.listings().size(), 1u);
    EXPECT_THAT(links(), ElementsAre(link(conClave, ebay.listings()[0].itemId, "5.00000")));
    EXPECT_NE(conClave, sinClave);
}

TEST_F(EbayPushTest, AKeyMatchingAListingInAnotherLetterCaseIsRevised) {
    // The listing's SKU is lower case and the article's key upper case; the match still finds it,
    // so it is revised and no new listing is created.
    const std::string item = ebay.addListing("tal-1");
    const int64_t art = articulo({.key = "TAL-1"});
    EXPECT_TRUE(push());
    EXPECT_EQ(ebay.calls("AddItem").size(), 0u);
    ASSERT_EQ(ebay.calls("ReviseItem").size(), 1u);
    EXPECT_EQ(FakeEbay::field(ebay.calls("ReviseItem")[0], "Item/ItemID"), item);
    EXPECT_THAT(links(), ElementsAre(link(art, item, "5.00000")));
}

TEST_F(EbayPushTest, ImagesRuleByTheAccountsSetting) {
    // Without images and with the default setting the article is refused and counted, but no
    // AddItem is sent.
    articulo({.key = "SIN-IMG", .images = 0});
    EXPECT_TRUE(push());
    EXPECT_TRUE(logged("  Debe asignar al menos una imagen al artículo."));
    EXPECT_TRUE(logged("artículos procesados 1."));
    EXPECT_EQ(ebay.calls("AddItem").size(), 0u);

    // With NoSincImg set to S the same article is created with a gallery type and no picture URL.
    ctx.stores.ebay.NoSincImg = "S";
    ctx.mEventos.clear();
    EXPECT_TRUE(push());
    ASSERT_EQ(ebay.calls("AddItem").size(), 1u);
    const auto add = ebay.calls("AddItem")[0];
    EXPECT_EQ(FakeEbay::field(add, "Item/PictureDetails/GalleryType"), "Gallery");
    EXPECT_EQ(FakeEbay::field(add, "Item/PictureDetails/PictureURL"), std::nullopt);

    ctx.mEventos.clear();
    // On the next run the revision sends no PictureDetails element at all.
    EXPECT_TRUE(push());
    ASSERT_EQ(ebay.calls("ReviseItem").size(), 1u);
    EXPECT_EQ(FakeEbay::field(ebay.calls("ReviseItem")[0], "Item/PictureDetails"), std::nullopt);
}

TEST_F(EbayPushTest, NegativeStockIsPublishedAsNoUnits) {
    // A stock of -3 is published as 0 units, never as a negative quantity.
    articulo({.key = "NEG", .stock = "-3"});
    EXPECT_TRUE(push());
    ASSERT_EQ(ebay.listings().size(), 1u);
    EXPECT_EQ(ebay.listings()[0].quantity, "0");
}

TEST_F(EbayPushTest, ARevisionAnsweredWithAnErrorIsNotListedAgainInTheSameRun) {
    ebay.addListing("TAL-1");
    articulo({.key = "TAL-1"});
    ebay.intercept([](const EbayCall& c) -> std::optional<Reply> {
        // Only ReviseItem is refused; every other call gets the fake's normal reply.
        if (c.name == "ReviseItem") return FakeEbay::errorReply("ReviseItem", {"La publicación ha finalizado."});
        return std::nullopt;
    });
    EXPECT_TRUE(push());
    // The failure line joins the article name and eBay's message with a carriage return.
    EXPECT_TRUE(logged("  Error en el artículo Taladro\rLa publicación ha finalizado."));
    // The refused revision still counts as modified, it is not retried as a new listing, and it
    // stores no link.
    EXPECT_TRUE(logged("Se modificaron 1 artículos ."));
    EXPECT_TRUE(logged("Se crearon 0 artículos"));
    EXPECT_EQ(ebay.calls("AddItem").size(), 0u);
    EXPECT_TRUE(links().empty());
}

TEST_F(EbayPushTest, MissingSettingsEndThePushBeforeAnyRequest) {
    // Clearing the store's price list makes the settings incomplete.
    run("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = NULL WHERE TIENDA_LINEA_ID = :T", {{"T", tienda}});
    articulo({.key = "TAL-1"});
    EXPECT_FALSE(push());
    EXPECT_TRUE(logged("Error al sincronizar artículos: S"));
    // The push fails before any request reaches the store, leaving one event-log row with the
    // error text.
    EXPECT_EQ(store.requestCount(), 0u);
    const auto log = rows("SELECT TIPO, LOG FROM ZELTAR_LOG_EVENTOS");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "A | Error al sincronizar artículos: S\r");
}

// Without the whole seller list an article's listing may be missing from the snapshot: nothing is
// listed anew in that run, so no article is listed twice.
TEST_F(EbayPushTest, AnIncompleteSellerListCreatesNoListing) {
    struct Case {
        const char* name;
        // Page 0 stands for the first request, which carries no page number.
        int page;  // the page that fails; 0 the first request
        Reply reply;
        bool ends;  // the download ends with an "Error: " line
    };
    const Case cases[] = {{"primera solicitud 500", 0, FakeEbay::xmlError(500), true},
                          {"página 1 con error", 1, FakeEbay::errorReply("GetSellerList", {"Error interno."}), false},
                          {"página 1 cortada", 1, Reply::dropped(), true}};
    articulo({.key = "TAL-1"});
    ebay.addListing("TAL-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ebay.intercept([&](const EbayCall& call) -> std::optional<Reply> {
            // Only the chosen seller-list request fails; every other call, including AddItem and
            // ReviseItem, gets the fake's normal reply.
            if (call.name == "GetSellerList" && call.page == c.page) return c.reply;
            return std::nullopt;
        });
        ctx.mEventos.clear();
        // The push's result is not checked here: the cases differ in whether the download fails,
        // but none may create or revise.
        push();
        EXPECT_EQ(ebay.calls("AddItem").size(), 0u);
        EXPECT_EQ(ebay.calls("ReviseItem").size(), 0u);
        EXPECT_EQ(ebay.listings().size(), 1u);
        EXPECT_TRUE(links().empty());
        EXPECT_TRUE(logged("  El artículo Taladro no se publicó: no fue posible leer las publicaciones de eBay, se "
                           "intentará en la siguiente sincronización."))
            << ::testing::PrintToString(lines());
        // Only the cases that end the download write an "Error: " line; an error reply for page 1
        // does not.
        EXPECT_EQ(times("Error: ", false), c.ends ? 1 : 0);
    }
}

// An error reply in place of page 2 of 3 yields no row; pages 1 and 3 are still read and their
// listings revised, but the list is incomplete, so nothing is listed anew.
TEST_F(EbayPushTest, ASellerListPageWithoutItemsIsPassedOver) {
    for (int i = 1; i <= 120; ++i) ebay.addListing("SKU-" + std::to_string(i));
    ebay.intercept([](const EbayCall& c) -> std::optional<Reply> {
        // Page 2 of 3 is answered with an error reply and every other request with the normal one.
        if (c.name == "GetSellerList" && c.page == 2) return FakeEbay::errorReply("GetSellerList", {"Error interno."});
        return std::nullopt;
    });
    // The download still requests all 4 pages and writes no line, yet reports failure because a
    // page was missing.
    EXPECT_FALSE(worker.TempArteBay(tienda));
    EXPECT_EQ(ebay.calls("GetSellerList").size(), 4u);
    EXPECT_TRUE(lines().empty()) << ::testing::PrintToString(lines());
    tr().commit();
    // Page 2 holds entries 51 to 100, so 120 - 50 = 70 rows are stored, from the first and last
    // item ids.
    EXPECT_THAT(rows("SELECT COUNT(*), MIN(ID_PRINCIPAL), MAX(ID_PRINCIPAL) FROM ZELTAR_PRODUCTOS_TEMP"),
                ElementsAre("70 | 110000000001 | 110000000120"));
    EXPECT_TRUE(rows("SELECT SKU FROM ZELTAR_PRODUCTOS_TEMP WHERE SKU IN ('SKU-51', 'SKU-100')").empty());

    // Emptying the temporary table leaves the push with no rows from the earlier download.
    run("DELETE FROM ZELTAR_PRODUCTOS_TEMP");
    const int64_t enPagina3 = articulo({.key = "SKU-110", .name = "Martillo"});
    articulo({.key = "NUEVO-1", .name = "Nuevo"});
    ctx.mEventos.clear();
    push();
    ASSERT_EQ(ebay.calls("ReviseItem").size(), 1u);
    // The article whose key is on page 3 is found and revised under item 110000000110.
    EXPECT_EQ(FakeEbay::field(ebay.calls("ReviseItem")[0], "Item/ItemID"), "110000000110");
    EXPECT_TRUE(logged("  El artículo Martillo se actualizo correctamente.")) << ::testing::PrintToString(lines());
    // The article absent from every read page is not created, because the list is incomplete.
    EXPECT_TRUE(ebay.calls("AddItem").empty());
    EXPECT_TRUE(logged("  El artículo Nuevo no se publicó: no fue posible leer las publicaciones de eBay, se intentará "
                       "en la siguiente sincronización."));
    EXPECT_THAT(links(), ElementsAre(link(enPagina3, "110000000110", "5.00000")));
}

TEST_F(EbayPushTest, TheEnginesCallKeepsTheLastBodyAndStatus) {
    const Reply error = FakeEbay::xmlError(500, "Fallo interno.");
    // Every call gets a 500 error whose body carries its own message.
    ebay.intercept([&](const EbayCall&) -> std::optional<Reply> { return error; });
    const RespuestaEbay r = worker.ConsumoAPIEbay("<?xml version=\"1.0\" encoding=\"utf-8\"?><GetTokenStatusRequest "
                                                  "xmlns=\"urn:ebay:apis:eBLBaseComponents\"><RequesterCredentials>"
                                                  "<eBayAuthToken>ebay-token</eBayAuthToken></RequesterCredentials>"
                                                  "<ErrorLanguage>es_ES</ErrorLanguage></GetTokenStatusRequest>",
                                                  "GetTokenStatus");
    // A failed call gives no result and a generic connection error, but the body and status of the
    // reply are kept in ctx.requests.
    EXPECT_EQ(r.resultado, "");
    EXPECT_EQ(r.error, "Ocurrió un error al conectarse con eBay inténtelo nuevamente mas tarde");
    EXPECT_EQ(ctx.requests.gRespuesta, error.body);
    EXPECT_EQ(ctx.requests.gRespuestaPost, 500);
}

TEST_F(EbayPushTest, TheTokenCheckGivesTheTokenOrEbaysMessage) {
    std::string error;
    // A normal reply gives back the configured token and an empty error, and the token is sent in
    // the request's credentials.
    EXPECT_EQ(worker.ValidaTokenEbay(error), "ebay-token");
    EXPECT_EQ(error, "");
    EXPECT_EQ(FakeEbay::field(ebay.calls("GetTokenStatus").at(0), "RequesterCredentials/eBayAuthToken"), "ebay-token");

    ebay.intercept([](const EbayCall&) -> std::optional<Reply> {
        return FakeEbay::errorReply("GetTokenStatus", {"El token ha caducado."});
    });
    // An error reply gives an empty token and eBay's message in the error argument.
    EXPECT_EQ(worker.ValidaTokenEbay(error), "");
    EXPECT_EQ(error, "El token ha caducado.");

    ebay.intercept([](const EbayCall&) -> std::optional<Reply> { return Reply{200, "no es XML"}; });
    // With no active run a reply that is not XML is shown in the UI as one text, and that text
    // must not contain the token.
    ctx.gCorridaActiva = false;
    EXPECT_EQ(worker.ValidaTokenEbay(error), "");
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_THAT(ui.texts()[0], HasSubstr("Error: La respuesta de eBay no es un documento XML válido"));
    EXPECT_THAT(ui.texts()[0], ::testing::Not(HasSubstr("ebay-token")));
}

TEST_F(EbayPushTest, FailedCallsLeaveLinksAndQueuedStockAsTheyWereAndNeverLogTheToken) {
    using Answer = std::function<Reply(const std::string& call)>;
    struct Case {
        const char* name;
        Answer answer;
    };
    // A reply delayed by 20 seconds, used for the case with no answer.
    const Reply lenta{200, "", {}, std::chrono::seconds(20)};
    const Case cases[] = {
        {"500", [](const std::string&) { return FakeEbay::xmlError(500); }},
        {"429", [](const std::string&) { return FakeEbay::xmlError(429, "Demasiadas solicitudes."); }},
        {"200 con error", [](const std::string& call) { return FakeEbay::errorReply(call, {"Categoría no válida."}); }},
        {"sin respuesta", [&](const std::string&) { return lenta; }},
        {"Host-Header en 200",
         [](const std::string& call) {
             // A success body whose Host-Header header must still be taken as a failure.
             return Reply{200,
                          "<?xml version=\"1.0\"?><" + call + "Response xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
                          "<Ack>Success</Ack><ItemID>999</ItemID></" + call + "Response>",
                          {{"Host-Header", "Servicio en mantenimiento"}}};
         }},
    };
    articulo({.key = "NUEVO", .name = "Nuevo"});
    const int64_t existente = articulo({.key = "VIEJO", .name = "Viejo"});
    const std::string item = ebay.addListing("VIEJO");
    // An existing link for the old article with 2 units, so that ReviseItem is sent for it and
    // AddItem for the new one.
    run("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, ID_TIENDA, "
        "STOCK_ENVIADO) VALUES (-1, :T, :A, :I, 2)",
        {{"T", tienda}, {"A", existente}, {"I", item}});
    // Commits the setup and keeps a copy of the links and queued stock rows, so each case can be
    // compared against them.
    tr().commit();
    tr().start();
    const auto enlaces = links();
    const auto pendientes = rows("SELECT ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID FROM ZELTAR_ARTMOD_SALDOS_IN ORDER BY 1");
    ASSERT_FALSE(pendientes.empty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ebay.intercept([&](const EbayCall& call) -> std::optional<Reply> {
            // Only AddItem and ReviseItem get the case's reply; the seller list and other calls
            // work normally.
            if (call.name == "AddItem" || call.name == "ReviseItem") return c.answer(call.name);
            return std::nullopt;
        });
        ctx.mEventos.clear();
        const size_t addAntes = ebay.calls("AddItem").size(), reviseAntes = ebay.calls("ReviseItem").size();
        push();
        // Each case sends exactly one AddItem and one ReviseItem, and the existing listing is
        // never revised by the fake.
        EXPECT_EQ(ebay.calls("AddItem").size(), addAntes + 1);
        EXPECT_EQ(ebay.calls("ReviseItem").size(), reviseAntes + 1);
        EXPECT_EQ(ebay.listings().size(), 1u);
        EXPECT_EQ(ebay.listings()[0].revisions, 0);
        EXPECT_TRUE(logged("Se crearon 0 artículos"));
        // Only an error reply within a 200 response counts the revision as modified; the transport
        // failures count none.
        EXPECT_TRUE(logged("Se modificaron " + std::string(c.name == std::string("200 con error") ? "1" : "0") +
                           " artículos ."));
        if (c.name == std::string("200 con error")) {
            EXPECT_TRUE(logged("  Error en el artículo Nuevo\rCategoría no válida."));
            EXPECT_TRUE(logged("  Error en el artículo Viejo\rCategoría no válida."));
        } else {
            // The transport failures log both the access error with its code and the connection
            // error line.
            EXPECT_THAT(lines(), Contains(::testing::StartsWith("  Error al solicitar el acceso a eBay:   Código: ")));
            EXPECT_THAT(lines(), Contains(::testing::StartsWith(
                                     "  Ocurrió un error al conectarse con eBay inténtelo nuevamente mas tarde: ")));
        }
        // No failure may change the links or the queued stock rows, and the token must appear in
        // neither the events nor the event log.
        EXPECT_EQ(links(), enlaces);
        EXPECT_EQ(rows("SELECT ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID FROM ZELTAR_ARTMOD_SALDOS_IN ORDER BY 1"), pendientes);
        EXPECT_THAT(ctx.mEventos.text(), ::testing::Not(HasSubstr("ebay-token")));
        for (const std::string& log : rows("SELECT LOG FROM ZELTAR_LOG_EVENTOS"))
            EXPECT_THAT(log, ::testing::Not(HasSubstr("ebay-token")));
        EXPECT_TRUE(ebay.problems().empty());
    }
}

using connectors::test::Salto;

// Runs the push-text test once for each line-break kind in kSaltos.
class EbayPushStoreTexts : public EbayPushTest, public ::testing::WithParamInterface<Salto> {};

// An article name and eBay's message holding a line break or a tab stand in their lines with the break
// as spaces, through a listing and a refused revision, in the event log and the store log.
TEST_P(EbayPushStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    // The article's name holds the line break or tab of the case.
    articulo({.key = "TAL-1", .name = conSalto("Taladro", s)});
    EXPECT_TRUE(push());
    ASSERT_EQ(ebay.listings().size(), 1u) << ctx.mEventos.text();
    // Keeps the events and store log of the listing run before the revision run replaces them.
    const std::string alta = ctx.mEventos.text() + ctx.gLogEvento;
    ebay.intercept([&s](const EbayCall& c) -> std::optional<Reply> {
        // The second push's revision is refused with a message that holds the same break.
        if (c.name == "ReviseItem") return FakeEbay::errorReply("ReviseItem", {conSalto("Finalizada", s)});
        return std::nullopt;
    });
    EXPECT_TRUE(push());
    // The reply is XML: its reader takes a CR LF in a text as one LF.
    const Salto& leido = s.texto == "\r\n" ? kSaltos[1] : s;
    // Each text must show both strings flattened, with no line started by their own breaks.
    compruebaSinLineasAjenas({alta, ctx.mEventos.text(), ctx.gLogEvento},
                             {aplanado("Taladro", s), aplanado("Finalizada", leido)}, s);
}

// One instance per entry of kSaltos, each named by nombreSalto.
INSTANTIATE_TEST_SUITE_P(Saltos, EbayPushStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::ebay::test
