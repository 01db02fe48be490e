// The store side of the article data gatherer: key by role, catalogue snapshot, Shopify existence
// check, Mercado Libre search and item facts, Amazon through the relay; the create-or-update decision.
#include "engine/core/article_identity.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/article_test_support.h"

namespace sorvex::engine::article_test {
namespace {

using testkit::Reply;

// Must match the code's text exactly, with its three leading spaces and trailing space, because
// the test compares it with the logged line.
const char* const kTwoKeys =
    "   *El artículo cuenta con más de una clave configurada para el Rol indicado, coloque solo una clave en este Rol "
    "para este producto en Ordaxis. ";
const char* const kNoKey = "   *El artículo no cuenta con una clave en el Rol configurado.";

// The constructor seeds a price list, and articles created through article() use it with price 10.
class IdentityTest : public ArticleDbTest {
protected:
    int64_t list = 0;
    IdentityTest() { list = seed::priceList(tr(), "Precio de lista"); }

    int64_t article(const std::string& key, const std::string& name = "Martillo") {
        return seed::article(tr(), {.key = key, .name = name, .price = dec("10"), .priceListId = list});
    }

    // Builds an input for a store code, store row and article with the principal key role and
    // process 1. The account values feed the requests: URL "tienda" is the shop name, UserID 5551
    // the search path, and the refresh token's | & + = exercise form encoding.
    DatosArticuloEntrada entrada(const std::string& code, int storeId, int64_t articleId) {
        DatosArticuloEntrada e;
        e.OpcionAlm = "T";
        e.Tienda = code;
        e.IdTienda = storeId;
        e.PrecioID = static_cast<int>(list);
        e.ArticuloID = static_cast<int>(articleId);
        e.RolclaveID = static_cast<int>(seed::kPrincipalKeyRole);
        e.gProceso = 1;
        e.cuenta.AgregaNotas = "NA";
        e.cuenta.SincTitulo = "NA";
        e.cuenta.URL = "tienda";
        e.cuenta.Access_token = "tok-123";
        e.cuenta.UserID = "5551";
        e.cuenta.RefreschToken = "Atzr|a&b+c=d";
        e.cuenta.IdenClienteID = "A1SELLER";
        return e;
    }
};

// ---- Key by role and snapshot --------------------------------------------------------------------

TEST_F(IdentityTest, TwoKeysInTheRoleGiveTheLineAndFalse) {
    // Code "O" takes the snapshot path, which counts keys first; the second key K-1B triggers the
    // two-key line.
    const int storeId = store_row("O");
    const int64_t art = article("K-1");
    seed::articleKey(tr(), art, "K-1B");
    DatosArticuloEntrada e = entrada("O", storeId, art);
    // The caller's key must survive, because the two-key branch returns before reading the key.
    e.ClaveArticulos = "DEL-LLAMADOR";
    DatosArticuloResultado r;
    EXPECT_FALSE(DatosProcesarArtV2(ctx, e, r));
    EXPECT_TRUE(logged(kTwoKeys));
    EXPECT_EQ(r.ClaveArticulos, "DEL-LLAMADOR");
    EXPECT_EQ(r.TipoEnvio, "Create");  // the decision is still made
}

TEST_F(IdentityTest, NoKeyInTheRoleGivesItsLine) {
    // An article seeded with an empty key yields no key in the role, so the snapshot path logs the
    // no-key line and the article is skipped.
    const int storeId = store_row("PS");
    const int64_t art = article("");
    DatosArticuloResultado r;
    EXPECT_FALSE(DatosProcesarArtV2(ctx, entrada("PS", storeId, art), r));
    EXPECT_TRUE(logged(kNoKey));
}

TEST_F(IdentityTest, SnapshotSkuMatchesWithoutRegardToCaseAndOnlyForThisRun) {
    const int storeId = store_row("O2");
    const int64_t art = article("abc-1");
    // The row is saved in upper case for process 3, and the key abc-1 still matches through UPPER
    // on both sides.
    snapshot(storeId, {.sku = "ABC-1", .idPrincipal = "PROD-1", .idSecundario = "PADRE", .proceso = 3});
    DatosArticuloEntrada e = entrada("O2", storeId, art);
    e.gProceso = 3;
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
    EXPECT_EQ(r.ClaveArticulos, "abc-1");
    EXPECT_EQ(r.IDProdEnTienda, "PROD-1");
    EXPECT_EQ(r.gParent_id, "PADRE");
    EXPECT_EQ(r.TipoEnvio, "Update");

    // Same article in process 4: the process-3 row is not seen, so there is no id and the decision
    // is "Create".
    e.gProceso = 4;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r));
    EXPECT_EQ(r.IDProdEnTienda, "");
    EXPECT_EQ(r.TipoEnvio, "Create");
}

// ---- Shopify existence check ---------------------------------------------------------------------

std::string graphqlReply(const std::string& productId) {
    // An empty id gives an empty edges array, the reply for an unknown SKU.
    nlohmann::json edges = nlohmann::json::array();
    if (!productId.empty())
        edges.push_back({{"node", {{"id", "gid://shopify/Product/" + productId}, {"title", "Martillo"}}}});
    return nlohmann::json{{"data", {{"products", {{"edges", edges}}}}}}.dump();
}

// Variant ids are numbers, so the code reads them through textoDe as text, e.g. "501".
std::string productReply(const std::vector<std::pair<int64_t, std::string>>& variants) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [id, title] : variants) list.push_back({{"id", id}, {"title", title}});
    return nlohmann::json{{"product", {{"id", 77}, {"variants", list}}}}.dump();
}

// The snapshot row marks a product with options, so its id OTRO is discarded and the existence
// check runs. Its ID_SECUNDARIO V-9 stays as ParamAdicional unless a variant id replaces it.
TEST_F(IdentityTest, ShopifyVariantRowGoesToTheExistenceCheck) {
    struct Case {
        const char* name;
        Reply graphql;
        Reply product;
        const char* decision;
        const char* productId;
        const char* variantId;
    };
    // Simple: one Default Title variant gives Update, 77 and 501. Options: the last variant, Azul,
    // is not Default Title, so Create, while ParamAdicional becomes 502. Unknown SKU: no edges and
    // no detail request, so Create. GraphQL 500 or detail 503 set Error2 and give X.
    const Case cases[] = {
        {"simple product", Reply::json(200, graphqlReply("77")), Reply::json(200, productReply({{501, "Default Title"}})),
         "Update", "77", "501"},
        {"product with options", Reply::json(200, graphqlReply("77")),
         Reply::json(200, productReply({{501, "Rojo"}, {502, "Azul"}})), "Create", "", "502"},
        {"unknown SKU", Reply::json(200, graphqlReply("")), Reply::json(404, ""), "Create", "", ""},
        {"GraphQL refused", Reply::json(500, "{}"), Reply::json(404, ""), "X", "", ""},
        {"detail refused", Reply::json(200, graphqlReply("77")), Reply::json(503, ""), "X", "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared per case so that exactly one GraphQL POST is counted for each.
        store.clearRequests();
        store.on("POST", "/admin/api/2022-01/graphql.json", c.graphql);
        // The detail path carries the version the code takes from kShopifyApiVersion, and the
        // search path carries its fixed one.
        store.on("GET", "/admin/api/2023-01/products/77.json", c.product);
        // A fresh key and store row per case keep earlier snapshot rows out of the match.
        const std::string key = "SH-" + std::to_string(++n);
        const int storeId = store_row("S");
        snapshot(storeId, {.sku = key, .idPrincipal = "OTRO", .idSecundario = "V-9", .esVariante = "S"});
        DatosArticuloEntrada e = entrada("S", storeId, article(key));
        DatosArticuloResultado r;
        ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
        EXPECT_EQ(r.TipoEnvio, c.decision);
        EXPECT_EQ(r.IDProdEnTienda, c.productId);
        EXPECT_EQ(r.ParamAdicional, c.variantId[0] ? c.variantId : "V-9");

        const auto posts = store.requestsTo("POST", "/admin/api/2022-01/graphql.json");
        ASSERT_EQ(posts.size(), 1u);
        // The shop name "tienda" from entrada() becomes the myshopify.com host.
        EXPECT_EQ(posts[0].header("Host"), "tienda.myshopify.com");
        EXPECT_EQ(posts[0].header("X-Shopify-Access-Token"), "tok-123");
        const auto body = nlohmann::json::parse(posts[0].body);
        // The key must appear inside the query's sku: literal.
        EXPECT_NE(body.at("query").get<std::string>().find("query: \"sku:" + key + "\""), std::string::npos);
    }
    EXPECT_TRUE(logged("Error al solicitar el acceso a shopify- Recuperar datos: Código: 500."));
    EXPECT_TRUE(logged("Error al solicitar el acceso a shopify- Recuperar datos: Código: 503."));
}

TEST_F(IdentityTest, ShopifyUnreachableGivesXWithItsLines) {
    // A dropped connection makes the send throw: Error2 becomes "S", the GQ line is logged and the
    // decision is "X", yet the article itself is not rejected.
    store.on("POST", "/admin/api/2022-01/graphql.json", Reply::dropped());
    const int storeId = store_row("S3");
    DatosArticuloEntrada e = entrada("S3", storeId, article("SH-X"));
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r));
    EXPECT_EQ(r.TipoEnvio, "X");
    EXPECT_TRUE(logged("No fue posible conectarse con Shopify, verifique que la información capturada en el "
                       "configurador sea la correcta e intente nuevamente. GQ"));
}

TEST_F(IdentityTest, ShopifyEmptySkuAsksNothing) {
    std::string variant = "V", error = "previo";
    // An empty SKU returns before any request and clears the earlier error "previo".
    EXPECT_EQ(TempExistSucShopify(ctx, "", "tienda", "tok", variant, error), "");
    EXPECT_EQ(error, "");
    EXPECT_EQ(store.requestCount(), 0u);
}

TEST_F(IdentityTest, ShopifyProductIdThatIsNotAPlainIdIsNotRequested) {
    // After prefix removal the id is "77/../../orders", which fails esIdSimple, so no detail GET
    // is made and only the GraphQL request is counted.
    store.on("POST", "/admin/api/2022-01/graphql.json", Reply::json(200, graphqlReply("77/../../orders")));
    std::string variant, error;
    EXPECT_EQ(TempExistSucShopify(ctx, "SKU-1", "tienda", "tok", variant, error), "");
    EXPECT_EQ(error, "S");
    EXPECT_EQ(store.requestCount(), 1u);
}

// ---- Mercado Libre -------------------------------------------------------------------------------

std::string itemReply(const nlohmann::json& body) { return nlohmann::json::array({{{"code", 200}, {"body", body}}}).dump(); }

TEST_F(IdentityTest, MercadoLibreSearchEncodesTheSkuAndTheLastResultWins) {
    // Two results: the second, padded with spaces, is trimmed and wins.
    store.on("GET", "/users/5551/items/search", Reply::json(200, R"({"results":["MLM100"," MLM200 "]})"));
    store.on("GET", "/items", Reply::json(200, itemReply({{"title", "Martillo de uña"}, {"sold_quantity", 4},
                                                          {"status", "active"}, {"currency_id", "MXN"},
                                                          {"category_id", "MLM1234"},
                                                          {"shipping", {{"logistic_type", "fulfillment"}}}})));
    const int storeId = store_row("M2");
    // A key with + & = checks the percent-encoding of seller_sku.
    DatosArticuloEntrada e = entrada("M2", storeId, article("A+B&C=D"));
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();

    const auto searches = store.requestsTo("GET", "/users/5551/items/search");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].header("Host"), "api.mercadolibre.com");
    // The raw target holds the encoded form, and queryParam gives back the decoded one.
    EXPECT_NE(searches[0].target.find("seller_sku=A%2BB%26C%3DD&"), std::string::npos) << searches[0].target;
    EXPECT_EQ(searches[0].queryParam("seller_sku"), "A+B&C=D");
    EXPECT_EQ(searches[0].queryParam("access_token"), "tok-123");

    const auto items = store.requestsTo("GET", "/items");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].queryParam("ids"), "MLM200");
    EXPECT_EQ(r.IDProdEnTienda, "MLM200");
    EXPECT_EQ(r.TipoEnvio, "Update");
    EXPECT_EQ(r.gTittleOrigen, "Martillo de uña");
    // sold_quantity 4 reads "4", not "0", so sales are "S".
    EXPECT_EQ(r.gTieneVentasArt, "S");
    EXPECT_EQ(r.glogistic_type, "fulfillment");
    EXPECT_EQ(r.ClaveMoneda, "MXN");
    // category_id replaces the article's category.
    EXPECT_EQ(r.CategoriaArt, "MLM1234");
    EXPECT_EQ(r.gcategory_id, "MLM1234");
}

TEST_F(IdentityTest, MercadoLibreListingFacts) {
    struct Case {
        const char* name;
        nlohmann::json body;
        const char* ventas;
        const char* variante;
        const char* oferta;
        bool ok;
        const char* line;
    };
    // Numeric 0 reads "0", giving N; a missing quantity reads "", giving S. An empty deal_ids
    // falls back to the tags. Closed and under-review listings return false yet stay "Update", and
    // their lines match the code's texts exactly.
    const Case cases[] = {
        {"nothing sold", {{"sold_quantity", 0}}, "N", "N", "N", true, ""},
        {"sold quantity missing", {{"title", "x"}}, "S", "N", "N", true, ""},
        {"two variations", {{"sold_quantity", 3}, {"variations", {{{"id", 1}}, {{"id", 2}}}}}, "S", "S", "N", true, ""},
        {"deal", {{"sold_quantity", 3}, {"deal_ids", {"D1"}}}, "S", "N", "S", true, ""},
        {"lightning deal tag", {{"sold_quantity", 3}, {"deal_ids", nlohmann::json::array()},
                                {"tags", {"good_quality_thumbnail", "lightning_deal"}}}, "S", "N", "S", true, ""},
        {"closed", {{"sold_quantity", 3}, {"status", "closed"}}, "S", "N", "N", false,
         "  *El producto Martillo se encuentra en estatus cerrado."},
        {"under review", {{"sold_quantity", 3}, {"status", "under_review"}}, "S", "N", "N", false,
         "  *El producto Martillo se encuentra se encuentra en revisión."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own key ML-n and store row, so the search reply always yields MLM1.
        store.on("GET", "/users/5551/items/search", Reply::json(200, R"({"results":["MLM1"]})"));
        store.on("GET", "/items", Reply::json(200, itemReply(c.body)));
        const int storeId = store_row("M");
        DatosArticuloEntrada e = entrada("M", storeId, article("ML-" + std::to_string(++n)));
        DatosArticuloResultado r;
        EXPECT_EQ(DatosProcesarArtV2(ctx, e, r), c.ok);
        EXPECT_EQ(r.gTieneVentasArt, c.ventas);
        EXPECT_EQ(r.gEsVariante, c.variante);
        EXPECT_EQ(r.gTieneOferta, c.oferta);
        EXPECT_EQ(r.TipoEnvio, "Update");
        if (*c.line) {
            EXPECT_TRUE(logged(c.line)) << logText();
        }
    }
}

TEST_F(IdentityTest, MercadoLibreFailedItemReadLeavesTheFactsReset) {
    store.on("GET", "/users/5551/items/search", Reply::json(200, R"({"results":["MLM1"]})"));
    // The item read answers 500 with a non-JSON body. The exception is swallowed, the facts stay
    // as reset, and the searched id still gives "Update".
    store.on("GET", "/items", Reply::json(500, "no"));
    const int storeId = store_row("M");
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, entrada("M", storeId, article("ML-F")), r)) << logText();
    EXPECT_EQ(r.gTieneVentasArt, "N");
    EXPECT_EQ(r.gStatusProd, "");
    EXPECT_EQ(r.TipoEnvio, "Update");
}

TEST_F(IdentityTest, MercadoLibreCatalogueListingDoesNoSearch) {
    store.on("GET", "/items", Reply::json(200, itemReply({{"sold_quantity", 1}})));
    const int storeId = store_row("M3");
    DatosArticuloEntrada e = entrada("M3", storeId, article("CAT-1"));
    // The catalogue flag makes IDCatalogo the listing id: no search request and one item read for
    // MLM777.
    e.EsCatalogo = "S";
    e.IDCatalogo = "MLM777";
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
    EXPECT_TRUE(store.requestsTo("GET", "/users/5551/items/search").empty());
    ASSERT_EQ(store.requestsTo("GET", "/items").size(), 1u);
    EXPECT_EQ(store.requestsTo("GET", "/items")[0].queryParam("ids"), "MLM777");
    EXPECT_EQ(r.IDProdEnTienda, "MLM777");
    EXPECT_EQ(r.TipoEnvio, "Update");
}

TEST_F(IdentityTest, MercadoLibreResultThatIsNotAPlainIdEndsTheArticle) {
    // A result carrying query text fails the plain-id check. The raised error ends the article
    // before any item read, so TipoEnvio is never set.
    store.on("GET", "/users/5551/items/search", Reply::json(200, R"({"results":["MLM1&access_token=x"]})"));
    const int storeId = store_row("M");
    DatosArticuloResultado r;
    EXPECT_FALSE(DatosProcesarArtV2(ctx, entrada("M", storeId, article("ML-Y")), r));
    EXPECT_TRUE(store.requestsTo("GET", "/items").empty());
    EXPECT_NE(logText().find("   *Error general al consultar artículos."), std::string::npos);
    EXPECT_EQ(r.TipoEnvio, "");
}

TEST_F(IdentityTest, MercadoLibreSearchAnswerWithoutResultsEndsTheArticle) {
    // The 403 body is an object without "results", so miembro throws and the article ends with the
    // general error line.
    store.on("GET", "/users/5551/items/search", Reply::json(403, R"({"message":"forbidden"})"));
    const int storeId = store_row("M");
    DatosArticuloResultado r;
    EXPECT_FALSE(DatosProcesarArtV2(ctx, entrada("M", storeId, article("ML-Z")), r));
    EXPECT_NE(logText().find("   *Error general al consultar artículos."), std::string::npos);
    // The request operation put the failure into the store log.
    EXPECT_NE(ctx.gLogEvento.find("Código: 403"), std::string::npos);
}

// ---- Amazon --------------------------------------------------------------------------------------

TEST_F(IdentityTest, AmazonRelayBodyIsFormEncodedOverTls) {
    // The last summary's trimmed productType becomes the logistic type.
    store.on("POST", "/amazon/datos_articulo.php",
             Reply::json(200, R"({"sku":" AMZ-1 ","summaries":[{"productType":"TOOL"},{"productType":" HAMMER "}]})"));
    const int storeId = store_row("AM");
    // A key with & and a space; in the body they become %26 and %20.
    DatosArticuloEntrada e = entrada("AM", storeId, article("AMZ&1 2"));
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, e, r)) << logText();
    const auto posts = store.requestsTo("POST", "/amazon/datos_articulo.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].tls);
    EXPECT_EQ(posts[0].header("Host"), kRelayHost);
    // The body follows the order TK, SKU, SELLER of the list given to formEncode.
    EXPECT_EQ(posts[0].body, "TK=Atzr%7Ca%26b%2Bc%3Dd&SKU=AMZ%261%202&SELLER=A1SELLER");
    EXPECT_EQ(posts[0].formParam("TK"), "Atzr|a&b+c=d");
    EXPECT_EQ(r.IDProdEnTienda, "AMZ-1");
    EXPECT_EQ(r.glogistic_type, "HAMMER");
    // The relay path fixes sales to "N".
    EXPECT_EQ(r.gTieneVentasArt, "N");
    EXPECT_EQ(r.TipoEnvio, "Update");
}

TEST_F(IdentityTest, Amazon404MeansCreate) {
    // A 200 reply whose text holds [404] is a miss: no id, so "Create".
    store.on("POST", "/amazon/datos_articulo.php", Reply::json(200, "[404]"));
    const int storeId = store_row("AM");
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx, entrada("AM", storeId, article("AMZ-2")), r)) << logText();
    EXPECT_EQ(r.IDProdEnTienda, "");
    EXPECT_EQ(r.TipoEnvio, "Create");
}

TEST_F(IdentityTest, AmazonRelayAddressIsASetting) {
    EXPECT_EQ(std::string(kRelayBaseDefault).rfind("https://", 0), 0u);
    // A second fake store answers for host tienda.example.com through connectTo.
    testkit::FakeStore otro{{.tls = true}};
    otro.on("POST", "/relevo/amazon/datos_articulo.php", Reply::json(200, "[404]"));
    // ctx2 has its own connection and transaction.
    EngineContext ctx2{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(), .timeoutMs = 5000,
                                                   .connectTo = {otro.connectTo("tienda.example.com")}}};
    ctx2.connection = database.connect();
    ctx2.trTrans = std::make_unique<db::Transaction>(*ctx2.connection);
    ctx2.trTrans->start();
    const int storeId = store_row("AM");
    const int64_t art = article("AMZ-3");
    // Committing makes the seeded store row and article visible to ctx2's separate connection.
    tr().commit();
    DatosArticuloEntrada e = entrada("AM", storeId, art);
    // The base has no trailing slash; conDiagonal adds it, giving
    // /relevo/amazon/datos_articulo.php.
    e.cuenta.RelayBase = "https://tienda.example.com/relevo";
    DatosArticuloResultado r;
    ASSERT_TRUE(DatosProcesarArtV2(ctx2, e, r)) << ctx2.mEventos.text();
    EXPECT_EQ(otro.requestsTo("POST", "/relevo/amazon/datos_articulo.php").size(), 1u);
}

}  // namespace
}  // namespace sorvex::engine::article_test
