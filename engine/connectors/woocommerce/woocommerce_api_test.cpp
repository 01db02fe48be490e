// Store access: the two request forms, the request with paging headers, the text routines.
#include "engine/connectors/woocommerce/woocommerce_api.h"

#include "engine/connectors/woocommerce/woocommerce_test_support.h"
#include "engine/connectors/woocommerce/woocommerce_text.h"
#include "engine/connectors/woocommerce/woocommerce_worker.h"
#include "platform/net/http_client.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::woocommerce::test {
namespace {

using ::testing::ElementsAre;

// The fixture's ctx, cfg(), fake shop tienda, fake relay relevo and registrada() are used by every
// test below.
class WooCommerceAccess : public WooCommerceTest {};

// The lower-case header names show that the look-up ignores case. The outputs start as "x" to show
// that each one is overwritten.
TEST_F(WooCommerceAccess, CountRequestReadsLowerCasePagingHeaders) {
    tienda.script(FakeWooCommerce::Route::Products,
                  {Reply{.status = 200, .body = "[{}]", .headers = {{"x-wp-totalpages", "3"}, {"x-wp-total", "250"}}}});
    std::string paginas = "x", articulos = "x", error = "x";
    const std::string cuerpo = ConsumoAPIMercadoLibreHeder(
        ctx, urlDirecta(cfg(), "wp-json/wc/v3/products?per_page=100&"), paginas, articulos, error);
    EXPECT_EQ(cuerpo, "[{}]");
    EXPECT_EQ(paginas, "3");
    EXPECT_EQ(articulos, "250");
    EXPECT_EQ(error, "");
    const auto r = tienda.requestsOf(FakeWooCommerce::Route::Products).at(0);
    // The credentials follow the caller's trailing "&" directly, with no separator inserted.
    EXPECT_EQ(r.target, "/wp-json/wc/v3/products?per_page=100&consumer_key=ck_clave&consumer_secret=cs_secreto");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
}

TEST_F(WooCommerceAccess, CountRequestWithoutPagingHeadersReturnsTheBody) {
    tienda.script(FakeWooCommerce::Route::Products, {Reply{.status = 200, .body = "[]"}});
    std::string paginas = "x", articulos = "x", error = "x";
    EXPECT_EQ(ConsumoAPIMercadoLibreHeder(ctx, urlDirecta(cfg(), "wp-json/wc/v3/products?per_page=100&"), paginas,
                                          articulos, error),
              "[]");
    // Missing headers leave both outputs empty rather than keeping "x", and a 200 sets no error.
    EXPECT_EQ(paginas + articulos + error, "");
}

// A refused status still hands back the paging headers. The error text reaches both the event log
// and gLogEvento, the latter ending in CR.
TEST_F(WooCommerceAccess, CountRefusedKeepsHeadersAndLogsTheCode) {
    tienda.script(FakeWooCommerce::Route::Products,
                  {Reply{.status = 401, .body = "{}", .headers = {{"X-WP-TotalPages", "2"}, {"X-WP-Total", "15"}}}});
    std::string paginas, articulos, error;
    EXPECT_EQ(ConsumoAPIMercadoLibreHeder(ctx, urlDirecta(cfg(), "wp-json/wc/v3/products?per_page=100&"), paginas,
                                          articulos, error),
              "");
    EXPECT_EQ(error, "Código: 401.");
    EXPECT_EQ(paginas, "2");
    EXPECT_EQ(articulos, "15");
    EXPECT_TRUE(registrada("Error al solicitar el acceso: Código: 401."));
    EXPECT_EQ(ctx.gLogEvento, "Error al solicitar el acceso: Código: 401.\r");
}

TEST_F(WooCommerceAccess, RefusedConnectionRaisesTransportError) {
    // Port 1 on the loopback address refuses the connection, so send raises an exception instead
    // of returning a status.
    cfg().URL = "https://127.0.0.1:1/";
    std::string p, a, e;
    EXPECT_THROW(ConsumoAPIMercadoLibreHeder(ctx, urlDirecta(cfg(), "wp-json/wc/v3/products?per_page=100&"), p, a, e),
                 net::TransportError);
}

// These asserts guard the test itself: they prove that this URL yields "+", "/" and "=" after
// Base64, the characters that percent-encoding must protect.
TEST_F(WooCommerceAccess, ValuesArriveIntactInBothForms) {
    // Base64 of this URL holds "+", "/" and "=".
    const std::string url = "https://tienda.example.com/?~~>>?a";
    ASSERT_NE(cifraBase64(url).find('+'), std::string::npos);
    ASSERT_NE(cifraBase64(url).find('/'), std::string::npos);
    ASSERT_NE(cifraBase64(url).find('='), std::string::npos);
    cfg().URL = url;
    // A key holding "&" and "+" would split or alter the query if any value went unencoded.
    cfg().Key = "ck_a&b+c";
    relevo.setCredentials(url, "ck_a&b+c", "cs_secreto");
    ctx.requests.GetGenerico(urlRelevo(cfg(), "v1/paginas_orden.php", {{"INI", "2024-03-01T00:00:00"}}));
    // The relay recovers the exact URL from Tienda, so both layers of encoding round-trip.
    EXPECT_EQ(relevo.lastTienda(), url);
    EXPECT_EQ(ctx.requests.gRespuestaPost, 200);
    const auto r = relevo.requestsOf(FakeRelevoWooCommerce::Route::Count).at(0);
    EXPECT_EQ(r.queryParam("KEY"), "ck_a&b+c");
    EXPECT_EQ(r.queryParam("INI"), "2024-03-01T00:00:00");

    // With these credentials set on the fake shop, the 200 shows that the direct form carries the
    // same unusual key intact.
    cfg().URL = "https://tienda.example.com/";
    tienda.setCredentials("ck_a&b+c", "cs_secreto");
    ctx.requests.GetGenerico(urlDirecta(cfg(), "wp-json/wc/v3/products?per_page=100&"));
    EXPECT_EQ(ctx.requests.gRespuestaPost, 200);
}

// Account 2 is relay-only. DocumentosOAuth reaches the relay once and the shop not at all,
// Documentos reaches the shop once, and both return false here.
TEST_F(WooCommerceAccess, WorkerChoosesThePullByEsOauth) {
    // A relay-only account: the direct pull would ask the shop, the relay pull the relay.
    WooCommerceWorker worker(ctx, 2);
    EXPECT_FALSE(worker.DocumentosOAuth(2));
    EXPECT_EQ(relevo.requestsOf(FakeRelevoWooCommerce::Route::Count).size(), 1u);
    EXPECT_TRUE(tienda.requestsOf(FakeWooCommerce::Route::Orders).empty());
    EXPECT_FALSE(worker.Documentos(2));
    EXPECT_EQ(tienda.requestsOf(FakeWooCommerce::Route::Orders).size(), 1u);
    EXPECT_FALSE(worker.Articulos(std::nullopt));
    // Account 5 lies past the configured accounts, so the constructor throws out_of_range.
    EXPECT_THROW(WooCommerceWorker(ctx, 5), std::out_of_range);
}

// Two-letter codes and the listed MX- ISO codes map to the state name. Anything else, including
// lower case and empty text, passes through unchanged.
TEST(WooCommerceText, StateCodes) {
    const std::pair<const char*, const char*> casos[] = {
        {"AG", "Aguascalientes"}, {"MX-AGU", "Aguascalientes"}, {"BC", "Baja California"},
        {"BS", "Baja California Sur"}, {"MX-BCS", "Baja California Sur"}, {"CM", "Campeche"},
        {"MX-CAM", "Campeche"}, {"CS", "Chiapas"}, {"CH", "Chihuahua"}, {"MX-CHH", "Chihuahua"},
        {"DF", "Ciudad de México"}, {"MX-DIF", "Ciudad de México"}, {"CO", "Coahuila"}, {"CL", "Colima"},
        {"MX-COL", "Colima"}, {"DG", "Durango"}, {"MX-DUR", "Durango"}, {"MX", "Estado de México"},
        {"GT", "Guanajuato"}, {"GR", "Guerrero"}, {"HG", "Hidalgo"}, {"JA", "Jalisco"}, {"MX-JAL", "Jalisco"},
        {"MI", "Michoacán"}, {"MX-MIC", "Michoacán"}, {"MO", "Morelos"}, {"NA", "Nayarit"}, {"MX-NAY", "Nayarit"},
        {"NL", "Nuevo León"}, {"MX-NLE", "Nuevo León"}, {"OA", "Oaxaca"}, {"MX-OAX", "Oaxaca"}, {"PU", "Puebla"},
        {"MX-PUE", "Puebla"}, {"QT", "Querétaro"}, {"QR", "Quintana Roo"}, {"MX-ROO", "Quintana Roo"},
        {"SL", "San Luis Potosí"}, {"SI", "Sinaloa"}, {"MX-SIN", "Sinaloa"}, {"SO", "Sonora"}, {"MX-SON", "Sonora"},
        {"TB", "Tabasco"}, {"TM", "Tamaulipas"}, {"MX-TAM", "Tamaulipas"}, {"TL", "Tlaxcala"},
        {"MX-TLA", "Tlaxcala"}, {"VE", "Veracruz"}, {"MX-VER", "Veracruz"}, {"YU", "Yucatán"},
        {"MX-YUC", "Yucatán"}, {"ZA", "Zacatecas"},
        // Passed through: unknown ISO codes, names, other case, empty.
        {"MX-GUA", "MX-GUA"}, {"MX-BCN", "MX-BCN"}, {"Jalisco", "Jalisco"}, {"ja", "ja"}, {"", ""},
    };
    for (const auto& [codigo, nombre] : casos) {
        // EstadosClaves rewrites its argument as well as returning the result, so both the
        // returned value and the variable are checked.
        std::string estado = codigo;
        EXPECT_EQ(EstadosClaves(estado), nombre) << codigo;
        EXPECT_EQ(estado, nombre) << codigo;
    }
}

// Text is repaired only when re-encoding it as Windows-1252 bytes gives valid UTF-8. Any other
// text is returned as it came.
TEST(WooCommerceText, RepairsOnlyDoubleEncodedText) {
    const std::pair<const char*, const char*> casos[] = {
        {"JosÃ©", "José"},
        {"NÃºÃ±ez â€™s", "Núñez ’s"},  // "’" read as Windows-1252 is "â€™"
        {"JOÃO", "JOÃO"},              // not UTF-8 once encoded: kept
        {"Niño", "Niño"},              // nothing to repair: never touched
        {"Â ", "Â "},                  // not UTF-8 once encoded: kept
        {"\xEF\xBF\xBD", "?"},          // U+FFFD has no Windows-1252 byte and becomes "?"
        {" JosÃ© ", " José "},          // untrimmed
    };
    for (const auto& [entrada, salida] : casos) EXPECT_EQ(RepararUTF8LeidoComoANSI_SiAplica(entrada), salida) << entrada;
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
