// The request primitives and the paged downloads against the download fakes, on a company database
// with the schema (one per program; each test's rows rolled back).
#include "configurator/rest/rest_helpers.h"

#include <gtest/gtest.h>

#include "configurator/rest/rest_test_support.h"
#include "shared/text_cleaning.h"
#include "tests/support/fake_config_downloads.h"

namespace sorvex::configurator::test {
namespace {

using testkit::FakeStore;
using testkit::Reply;

// ---- primitives -----------------------------------------------------------------------------

class PrimitivasTest : public BaseCompartida {
protected:
    // The client connects only to the fake store's host over TLS, so each primitive's request
    // line, headers and body can be inspected with lastRequest.
    FakeStore store{{.tls = true}};
    RestPrincipal rest{cliente({store.connectTo("api.example.com")}), ui};
    const std::string url = "https://api.example.com/datos";
};

TEST_F(PrimitivasTest, AvisoMuestraElEstadoYDaVacioUnFalloNoMuestraNada) {
    store.on("GET", "/datos", Reply::json(404, R"({"message":"no"})"));
    // The buffer is given stale text first, so the checks show that each call replaces it.
    rest.gRespuesta = "anterior";
    EXPECT_EQ(rest.GetGenericoAviso(url), "");
    // The status stays in gRespuestaPost while the result is empty, and exactly one warning names
    // the code without the URL.
    EXPECT_EQ(rest.gRespuestaPost, 404);
    EXPECT_EQ(ui.boxes(), (std::vector<testkit::FakeUi::Box>{
                              {testkit::FakeUi::Kind::Warning, "", "Código: 404.\r Problema: Datos no encontrados."}}));
    EXPECT_EQ(store.lastRequest().header("Content-Type"), "application/json");

    store.on("GET", "/datos", Reply::json(200, "[1]"));
    EXPECT_EQ(rest.GetGenericoAviso(url), "[1]");

    // A dropped connection is swallowed: the buffer stays empty from envia's clearing, and the box
    // count stays at one.
    store.on("GET", "/datos", Reply::dropped());
    EXPECT_EQ(rest.GetGenericoAviso(url), "");
    EXPECT_EQ(rest.gRespuesta, "");
    EXPECT_EQ(ui.boxes().size(), 1u);
}

TEST_F(PrimitivasTest, PostSimpleEnviaElFormularioYDejaPasarUnFallo) {
    store.on("POST", "/datos", Reply{.status = 200, .body = "ok"});
    // The body is sent exactly as given, already percent-encoded; the primitive does not encode it
    // again.
    EXPECT_EQ(rest.GetGenericoPostSimple(url, "TK=a%7Cb"), "ok");
    const auto r = store.lastRequest();
    EXPECT_NE(std::find(r.headerLines.begin(), r.headerLines.end(), "Content-Type: application/x-www-form-urlencoded"),
              r.headerLines.end());
    EXPECT_EQ(r.body, "TK=a%7Cb");

    store.on("POST", "/datos", Reply{.status = 500, .body = "caído"});
    EXPECT_EQ(rest.GetGenericoPostSimple(url, "x=1"), "");
    EXPECT_EQ(rest.gRespuesta, "caído");  // the buffer keeps what came, the result is empty

    store.on("POST", "/datos", Reply::dropped());
    // Unlike GetGenericoAviso, the form POST lets the transport error through, and no box is
    // shown.
    EXPECT_THROW(rest.GetGenericoPostSimple(url, "x=1"), net::TransportError);
    EXPECT_EQ(rest.gRespuesta, "");
    EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(PrimitivasTest, RelevoMuestraErrorGeneralSinLaDireccion) {
    store.on("GET", "/datos", Reply::dropped());
    // The query value "secreto" must not appear in any box, since the failure text comes from the
    // exception, not the URL.
    EXPECT_EQ(rest.GetGenericoRelay(url + "?Tienda=secreto"), "");
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_EQ(ui.texts()[0].rfind("Error general. ", 0), 0u);
    EXPECT_TRUE(sinSecretos(ui.texts(), {"secreto"}));
    // The relay primitive sends no Content-Type header at all.
    EXPECT_TRUE(store.lastRequest().header("Content-Type") == std::nullopt);
}

TEST_F(PrimitivasTest, PaginasWooCommerceLeeLasCabecerasEnCualquierCasoYEstado) {
    struct Caso {
        int estado;
        const char* paginas;
        const char* total;
    };
    // Each case spells the two header names in a different letter case, and the second answers
    // 401, so the lookup is shown to ignore both case and status.
    for (const Caso c : {Caso{200, "x-wp-totalpages", "X-WP-TOTAL"}, Caso{401, "X-Wp-TotalPages", "x-wp-total"}}) {
        SCOPED_TRACE(c.estado);
        store.on("GET", "/datos", Reply{.status = c.estado, .body = "[]", .headers = {{c.paginas, "3"}, {c.total, "250"}}});
        const auto p = rest.GetPaginasWooCommerce(url);
        EXPECT_EQ(p.totalPaginas, "3");
        EXPECT_EQ(p.total, "250");
        // Only a 200 fills the body; the page counts come back either way.
        EXPECT_EQ(p.cuerpo, c.estado == 200 ? "[]" : "");
    }
}

TEST_F(PrimitivasTest, ShopifyTokenEnviaLaCabeceraDelToken) {
    store.on("GET", "/datos", Reply::json(200, "{}"));
    // The token goes in its own header line with no space after the colon, exactly as getShopify
    // builds it.
    EXPECT_EQ(rest.GetGenericoShopifyToken(url, "shpat_x"), "{}");
    const auto lineas = store.lastRequest().headerLines;
    EXPECT_NE(std::find(lineas.begin(), lineas.end(), "X-Shopify-Access-Token:shpat_x"), lineas.end());
    EXPECT_NE(std::find(lineas.begin(), lineas.end(), "Content-Type:application/json"), lineas.end());
}

// ---- Shopify --------------------------------------------------------------------------------

class DescargaShopifyTest : public BaseCompartida {
protected:
    // A fake Shopify shop whose product route pages by since_id and records each since_id it was
    // asked for.
    testkit::ShopifyDescargas fake;
    RestPrincipal rest{cliente(fake.connectTo()), ui};
    std::vector<int64_t> vistos;  // since_id handed with each page

    // Raises since_id to the largest product id of the page, as the variant imports do.
    ImportaPaginaShopify importa(bool sube = true) {
        // Each call records the since_id it was handed before raising it, so vistos shows the
        // order the download used.
        return [this, sube](const std::string& pagina, int64_t& sinceId) {
            vistos.push_back(sinceId);
            if (!sube) return;
            const auto j = nlohmann::json::parse(pagina);
            for (const auto& p : j["products"]) sinceId = std::max(sinceId, p["id"].get<int64_t>());
        };
    }
    // An account row of access type 'T' with stored token shpat_token, so no token request is
    // made.
    void cuentaToken(int64_t id = 9001) { inserta({id, "S", "tienda", "", "", "shpat_token", "T"}); }
};

TEST_F(DescargaShopifyTest, SinProductosHaceDosPeticionesDesdeCero) {
    cuentaToken();
    EXPECT_TRUE(rest.DescargaProductosShopify(tr, 9001, "S", importa()));
    // With no products the count is 0, giving 0 / 100 + 2 = 2 passes, both from since_id 0 because
    // nothing raises it.
    EXPECT_EQ(fake.shop.productSinceIds(), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(vistos.size(), 2u);
    EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(DescargaShopifyTest, DoscientosCincuentaProductosCuatroPaginasTrasElUltimoId) {
    cuentaToken();
    fake.setProducts(250);
    EXPECT_TRUE(rest.DescargaProductosShopify(tr, 9001, "S", importa()));
    // 250 products give 250 / 100 + 2 = 4 passes; each since_id after the first is the largest id
    // of the page before.
    EXPECT_EQ(fake.shop.productSinceIds(), (std::vector<std::string>{"0", "1100", "1200", "1250"}));
    const auto r = fake.shop.requestsOf(testkit::FakeShopify::Route::Products).front();
    // The first request carries the API version, the field list, since_id and limit=100 in this
    // exact order.
    EXPECT_EQ(r.target, "/admin/api/2023-01/products.json?fields=id,handle,title,vendor,id,options,variants&since_id=0&limit=100");
}

TEST_F(DescargaShopifyTest, UnaImportacionQueNoSubeElIdRepiteLaPaginaYTermina) {
    cuentaToken();
    fake.setProducts(150);
    rest.DescargaProductosShopify(tr, 9001, "S", importa(false));
    // 150 products give three passes; since_id is never raised, so the same first page is asked
    // for each time and the run still ends.
    EXPECT_EQ(fake.shop.productSinceIds(), (std::vector<std::string>{"0", "0", "0"}));
}

TEST_F(DescargaShopifyTest, CredencialesDelClientePidenElToken) {
    // Access type 'C' with client id and secret: the download asks the shop for a token first.
    inserta({9002, "S2", "tienda", "cliente", "secreto", "", "C"});
    fake.setProducts(1);
    EXPECT_TRUE(rest.DescargaProductosShopify(tr, 9002, "S", importa()));
    EXPECT_EQ(fake.shop.requestsOf(testkit::FakeShopify::Route::Token).size(), 1u);
    EXPECT_EQ(vistos.size(), 2u);  // Trunc(1 / 100) + 2 pages

    // A token the shop does not give: the message, and no product request.
    fake.shop.clearScripts();
    // The shop now expects other credentials, so the token request yields nothing and the run
    // stops before any product request.
    fake.shop.setCredentials("otro", "otro", "x");
    fake.shop.store().clearRequests();
    EXPECT_FALSE(rest.DescargaProductosShopify(tr, 9002, "S", importa()));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(textos::kSinCredencialesShopify)});
    EXPECT_TRUE(fake.shop.store().requestsTo("GET", "/admin/api/2023-01/products.json").empty());
    EXPECT_TRUE(sinSecretos(ui.texts(), {"secreto"}));
}

TEST_F(DescargaShopifyTest, SinTipoDeAccesoOSinTokenNoPide) {
    // Row 9003 has type 'T' but an empty token, row 9004 a token but no access type; both are
    // refused without a request.
    inserta({9003, "S3", "tienda", "", "", "", "T"});
    inserta({9004, "S", "tienda", "", "", "shpat_token", ""});
    for (int64_t id : {9003, 9004}) EXPECT_FALSE(rest.DescargaProductosShopify(tr, id, "S", importa()));
    EXPECT_EQ(ui.texts(), std::vector<std::string>(2, std::string(textos::kSinCredencialesShopify)));
    EXPECT_EQ(fake.shop.store().requestCount(), 0u);
}

TEST_F(DescargaShopifyTest, ModoB2BLeeLaPrimeraCuentaS) {
    inserta({9005, "S", "tienda", "", "", "shpat_token", "T"});
    inserta({9006, "S2", "otra", "", "", "nada", "T"});
    // Row 9006 is not 'S', so the B2B query picks 9005, and its token is the one sent.
    EXPECT_TRUE(rest.DescargaProductosShopify(tr, 9006, "B2B", importa()));
    EXPECT_EQ(fake.shop.store().lastRequest().header("X-Shopify-Access-Token"), "shpat_token");
}

TEST_F(DescargaShopifyTest, UnaPaginaRechazadaOSinConexionAvisaYSigue) {
    cuentaToken();
    fake.setProducts(100);  // three pages
    // Each of the three product requests fails in a different way, and the run reports every one
    // and goes on.
    fake.shop.script(testkit::FakeShopify::Route::Products,
                     {Reply::json(401, R"({"message":"invalid client_id or client_secret."})"), Reply::dropped(),
                      Reply::json(500, R"({"message":{"x":1}})")});
    EXPECT_FALSE(rest.DescargaProductosShopify(tr, 9001, "S", importa()));
    // The 401 message is mapped to the credentials text, the dropped request gives the connection
    // text, and the non-string message shows the whole body after "Error 1001 - ".
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                              "Error al solicitar el acceso: \rCódigo: 401.\r Problema: Client_id o Secret no válidos.",
                              std::string(textos::kSinConexionShopify),
                              "Error al solicitar el acceso: \rCódigo: 500.\r Problema: Error 1001 - {\"message\":{\"x\":1}}"}));
    EXPECT_EQ(fake.shop.productSinceIds().size(), 3u);
    // No page reached the import, so since_id was never handed over.
    EXPECT_TRUE(vistos.empty());
    EXPECT_TRUE(sinSecretos(ui.texts(), {"shpat_token"}));
}

// ---- WooCommerce ----------------------------------------------------------------------------

class DescargaWooCommerceTest : public BaseCompartida {
protected:
    testkit::WooCommerceDescargas fake;
    RestPrincipal rest{cliente(fake.connectTo()), ui};
    std::vector<std::string> paginas, etiquetas;
    ImportaPagina importa = [this](const std::string& p) { paginas.push_back(p); };
    EtiquetaEstado etiqueta = [this](const std::string& t) { etiquetas.push_back(t); };

    // Lists the page parameter of each product request in order; a direct request without one,
    // such as the count request, shows as "-".
    std::vector<std::string> pedidas(bool relevo) {
        std::vector<std::string> out;
        for (const auto& r : relevo ? fake.requestsOf(testkit::WooCommerceDescargas::Route::Page)
                                    : fake.tienda.requestsOf(testkit::FakeWooCommerce::Route::Products))
            out.push_back(r.queryParam(relevo ? "P" : "page").value_or("-"));
        return out;
    }
};

TEST_F(DescargaWooCommerceTest, DirectoPideTotalPaginasMasUna) {
    // ES_OAUTH 'N' uses the shop's own API.
    inserta({9101, "O", "https://tienda.example.com/", "ck_clave", "cs_secreto", "", "", "N"});
    fake.setProducts(250);
    EXPECT_TRUE(rest.DescargaVariantesWC(tr, 9101, importa, etiqueta));
    // The count request comes first without a page; its X-WP-TotalPages of 3 for 250 products
    // gives 3 + 1 = 4 pages.
    EXPECT_EQ(pedidas(false), (std::vector<std::string>{"-", "1", "2", "3", "4"}));
    EXPECT_EQ(paginas.size(), 4u);
    // The only label set is the search text; this run shows no page labels.
    EXPECT_EQ(etiquetas, std::vector<std::string>{"Buscando variantes..."});
}

TEST_F(DescargaWooCommerceTest, DirectoSinNumeroDePaginasPideDos) {
    // An empty ES_OAUTH also means the direct API.
    inserta({9102, "O2", "https://tienda.example.com/", "ck_clave", "cs_secreto", "", "", ""});
    fake.tienda.script(testkit::FakeWooCommerce::Route::Products,
                       {Reply{.status = 200, .body = "[]", .headers = {{"X-WP-TotalPages", "muchas"}}}});
    rest.DescargaVariantesWC(tr, 9102, importa, etiqueta);
    // "muchas" is not a number, so the count falls back to 1 and 1 + 1 = 2 pages follow.
    EXPECT_EQ(pedidas(false), (std::vector<std::string>{"-", "1", "2"}));
}

TEST_F(DescargaWooCommerceTest, RelevoPaginaPorCienYCaeAPaginasUno) {
    const std::string url = "https://tienda.example.com/ñ?a=b+c";  // its Base64 holds "+" or "="
    // Key and secret hold '+', '&' and '=', which would break the query unless percent-encoded.
    const std::string key = "ck_a+b&c", secret = "cs_x=y+z";
    inserta({9103, "O3", url, key, secret, "", "", "S"});
    fake.setCredentials(url, key, secret);
    struct Caso {
        const char* conteo;
        int paginas;
    };
    // Relay counts are products: "100" gives 2 pages, "99" gives 1, and "abc" falls back to 1 /
    // 100 + 1 = 1.
    for (const Caso c : {Caso{"100", 2}, Caso{"99", 1}, Caso{"abc", 1}}) {
        SCOPED_TRACE(c.conteo);
        fake.script(testkit::WooCommerceDescargas::Route::Count, {Reply{.status = 200, .body = c.conteo}});
        fake.relevo.store().clearRequests();
        paginas.clear();
        EXPECT_TRUE(rest.DescargaVariantesWC(tr, 9103, importa, etiqueta));
        EXPECT_EQ(static_cast<int>(paginas.size()), c.paginas);
    }
    EXPECT_TRUE(ui.boxes().empty());
    const auto r = fake.requestsOf(testkit::WooCommerceDescargas::Route::Page).back();
    // The relay reads back the raw key and secret, so the encoding round-trips.
    EXPECT_EQ(r.queryParam("KEY"), key);
    EXPECT_EQ(r.queryParam("SECRET"), secret);
    EXPECT_EQ(testkit::decodeBase64(*r.queryParam("Tienda")), cifraBase64(url).empty() ? "" : std::string("https://tienda.example.com/\xF1?a=b+c"));
    // The Base64 of this URL must really contain '+' or '=', so the percent-encoding of Tienda is
    // exercised.
    EXPECT_NE(cifraBase64(url).find_first_of("+="), std::string::npos);

    // An empty count reply goes to paginas_1.php (after the warning of the failed one).
    fake.script(testkit::WooCommerceDescargas::Route::Count, {Reply{.status = 404, .body = ""}});
    fake.setProducts(150);
    paginas.clear();
    rest.DescargaVariantesWC(tr, 9103, importa, etiqueta);
    // paginas_1.php is asked once, after paginas.php was refused.
    EXPECT_EQ(fake.requestsOf(testkit::WooCommerceDescargas::Route::Count1).size(), 1u);
    EXPECT_EQ(paginas.size(), 2u);
    // The only box is GetGenericoAviso's warning for the refused count.
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Código: 404.\r Problema: Datos no encontrados."});
}

TEST_F(DescargaWooCommerceTest, PaginaRechazadaAvisaSinCredencialesYUnFalloSale) {
    // The shop expects other credentials, so product pages are refused while the count request,
    // scripted here, still answers.
    inserta({9104, "O4", "https://tienda.example.com/", "ck_otra", "cs_otro", "", "", "N"});
    fake.tienda.script(testkit::FakeWooCommerce::Route::Products,
                       {Reply{.status = 200, .body = "[]", .headers = {{"X-WP-TotalPages", "1"}}}});
    EXPECT_FALSE(rest.DescargaVariantesWC(tr, 9104, importa, etiqueta));
    // TotalPages 1 gives two pages, both refused with 401, so the same text appears twice and
    // neither key nor secret shows.
    EXPECT_EQ(ui.texts(), std::vector<std::string>(2, "Error al solicitar el acceso: \rCódigo: 401.\r Problema: No autorizado"));
    EXPECT_TRUE(sinSecretos(ui.texts(), {"ck_otra", "cs_otro"}));

    fake.tienda.script(testkit::FakeWooCommerce::Route::Products,
                       {Reply{.status = 200, .body = "[]", .headers = {{"X-WP-TotalPages", "1"}}}, Reply::dropped()});
    EXPECT_THROW(rest.DescargaVariantesWC(tr, 9104, importa, etiqueta), net::TransportError);
}

// ---- PrestaShop -----------------------------------------------------------------------------

class DescargaPrestaShopTest : public BaseCompartida {
protected:
    testkit::PrestaShopDescargas fake;
    RestPrincipal rest{cliente(fake.connectTo(), 2000), ui};
    std::vector<std::string> paginas, etiquetas;
    ImportaPagina importa = [this](const std::string& p) { paginas.push_back(p); };
    EtiquetaEstado etiqueta = [this](const std::string& t) { etiquetas.push_back(t); };
    // One 'PS' account whose token clave-ps goes into the relay's Tienda value.
    void cuenta() { inserta({9201, "PS", "tienda.example.com/", "", "", "clave-ps"}); }
    // Lists the ini offset of each catalogue request in order.
    std::vector<std::string> inicios() {
        std::vector<std::string> out;
        for (const auto& r : fake.relevo.requestsOf(testkit::FakePrestaShopRelay::Route::Catalogue))
            out.push_back(r.queryParam("ini").value_or("-"));
        return out;
    }
};

TEST_F(DescargaPrestaShopTest, CientoVeinteProductosTresPaginasDeCincuenta) {
    cuenta();
    fake.setProducts(120, 50);
    rest.DescargaVariantesPS(tr, importa, etiqueta);
    // 120 products give 120 / 50 + 1 = 3 requests, at offsets 0, 50 and 100, each moved by the 50
    // products the page before held.
    EXPECT_EQ(inicios(), (std::vector<std::string>{"0", "50", "100"}));
    EXPECT_EQ(paginas.size(), 3u);
    // The labels run empty, counting, total, then one per page.
    EXPECT_EQ(etiquetas, (std::vector<std::string>{"", "Contando artículos...", "Total artículos: 120", "Página: 1 de 3",
                                                   "Página: 2 de 3", "Página: 3 de 3"}));
    EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(DescargaPrestaShopTest, UnaRespuestaVaciaTerminaYElAvanceSigueLoRecibido) {
    cuenta();
    fake.setProducts(120, 40);  // pages of 40: offsets follow what came, and a "[]" ends it
    // The second catalogue reply is "[]".
    fake.relevo.script(testkit::FakePrestaShopRelay::Route::Catalogue, {std::nullopt, Reply{.status = 200, .body = "[]"}});
    rest.DescargaVariantesPS(tr, importa, etiqueta);
    // After one page of 40 the offset is 40, and the "[]" reply ends the run with a single page
    // imported.
    EXPECT_EQ(inicios(), (std::vector<std::string>{"0", "40"}));
    EXPECT_EQ(paginas.size(), 1u);
}

TEST_F(DescargaPrestaShopTest, UnErrorTerminaConSuMensaje) {
    cuenta();
    fake.setProducts(120, 50);
    // The second catalogue request answers 500.
    fake.relevo.script(testkit::FakePrestaShopRelay::Route::Catalogue, {std::nullopt, Reply{.status = 500, .body = "fallo"}});
    rest.DescargaVariantesPS(tr, importa, etiqueta);
    // The run stops after that request, and the box shows the status and the body after "Error
    // 1001 - ".
    EXPECT_EQ(inicios().size(), 2u);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{
                              "Error al solicitar el acceso a PrestaShop: Código: 500.\r Problema: Error 1001 - fallo"});
}

TEST_F(DescargaPrestaShopTest, SinConexionOSinRespuestaUnMensaje) {
    cuenta();
    // A dropped count request and a late count reply each end in the PrestaShop connection
    // message, with no page imported.
    for (Reply r : {Reply::dropped(), Reply{.status = 200, .body = "", .delay = testkit::kLateReply}}) {
        fake.script(testkit::PrestaShopDescargas::Route::Count, {r});
        rest.DescargaVariantesPS(tr, importa, etiqueta);
    }
    EXPECT_EQ(ui.texts(), std::vector<std::string>(2, std::string(textos::kSinConexionPrestaShop)));
    EXPECT_TRUE(paginas.empty());

    // A client whose relay host refuses the connection ends the same way.
    RestPrincipal sinServidor{cliente({rechazado(testkit::kRelayHost)}), ui};
    sinServidor.DescargaVariantesPS(tr, importa, etiqueta);
    EXPECT_EQ(ui.texts().back(), textos::kSinConexionPrestaShop);
}

TEST_F(DescargaPrestaShopTest, AtributosPorModo) {
    fake.setOptionValue(3, "Rojo");
    fake.setOptionValue(5, "Grande");
    // Combination 7 has values 3 and 5; 8 has 3 and 6, and 6 gets no name row below; 9 has none.
    fake.setCombination(7, {3, 5});
    fake.setCombination(8, {3, 6});
    fake.setCombination(9, {});
    // The names come from rows the caller's import inserted, not committed.
    for (auto [valor, atributo, nombre] : {std::tuple{1, 3, "Rojo"}, std::tuple{2, 5, "Grande"}}) {
        db::Query q(tr, "INSERT INTO ZELTAR_ATRIBUTOS_PS_VALORES (VALOR_ID, TIENDA_ID, ATRIBUTO_PS_ID, NOMBRE) "
                        "VALUES (:V, 9201, :A, :N)");
        q.setParam("V", valor);
        q.setParam("A", atributo);
        q.setParam("N", nombre);
        q.execute();
    }
    const std::string ws = "https://tienda.example.com/api/";
    struct Caso {
        std::string url, modo, esperado;
    };
    // Cases cover both modes, a missing name row (8 gives "Rojo - "), an empty combination, an
    // unknown mode and an unknown combination (70), each giving its text without a box.
    for (const Caso& c : {Caso{ws + "product_option_values/3?output_format=JSON", "Atributo", "Rojo"},
                          Caso{ws + "combinations/7?output_format=JSON", "NombresAtributos", "Rojo - Grande"},
                          Caso{ws + "combinations/8?output_format=JSON", "NombresAtributos", "Rojo - "},
                          Caso{ws + "combinations/9?output_format=JSON", "NombresAtributos", ""},
                          Caso{ws + "combinations/7?output_format=JSON", "Otro", ""},
                          Caso{ws + "combinations/70?output_format=JSON", "NombresAtributos", ""}}) {
        SCOPED_TRACE(c.url + " " + c.modo);
        EXPECT_EQ(rest.ObtenerAtributosPS(tr, c.url, "clave-ps", c.modo, 9201), c.esperado);
    }
    EXPECT_TRUE(ui.boxes().empty());
    // The key goes only in the Authorization header, never in a request target.
    for (const auto& r : fake.webservice.requests()) EXPECT_EQ(r.target.find("clave-ps"), std::string::npos);

    // Another key is refused (empty, no box); a reply that is not JSON shows the general error.
    EXPECT_EQ(rest.ObtenerAtributosPS(tr, ws + "product_option_values/3?output_format=JSON", "otra", "Atributo", 9201), "");
    // An XML body makes json::parse raise, and the catch shows the general error without the key.
    fake.script(testkit::PrestaShopDescargas::Route::OptionValue, {Reply{.status = 200, .body = "<xml/>"}});
    EXPECT_EQ(rest.ObtenerAtributosPS(tr, ws + "product_option_values/3?output_format=JSON", "clave-ps", "Atributo", 9201), "");
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_EQ(ui.texts()[0].rfind("Error general. ", 0), 0u);
    EXPECT_TRUE(sinSecretos(ui.texts(), {"clave-ps"}));
}

}  // namespace
}  // namespace sorvex::configurator::test
