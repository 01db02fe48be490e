/*
 * Tests of the PrestaShop article push ArticulosPrestaShop against a fake relay (product creation,
 * stock and picture routes) and a fake shop webservice (GET and PUT of products). The fixture's
 * constructor sets the account's OPCION_SINCRONIZAR to 'G'. elige chooses articles and queues a
 * stock change for each, playeraEnTienda makes SKU-1 known to both fakes as product 10, and empuja
 * runs the push. The tests check the parameters and XML bodies sent, the stock changes still
 * queued in ZELTAR_ARTMOD_SALDOS_IN, the links in ZELTAR_ARTICULOS_ENVIADOS and the log lines. The
 * refusal fixture runs several scripted cases in one database and queues both changes again
 * between them.
 */
#include <map>

#include "engine/connectors/prestashop/prestashop_articles.h"
#include "engine/connectors/prestashop/prestashop_test_support.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::prestashop::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

using R = FakePrestaShopRelay::Route;

class PrestaShopPushTest : public PrestaShopTest {
protected:
    PrestaShopPushTest() {
        ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = 'G' WHERE TIENDA_LINEA_ID = :T", {{"T", idTienda}});
    }
    // Chooses the articles for the account's list (as the configurator leaves them) and queues a stock
    // change of each.
    void elige(const std::vector<int64_t>& articulos) {
        // Each article gets three rows for the account: chosen, category validated with 'S', and a
        // queued stock change whose ARTMOD_ID is -1.
        for (int64_t a : articulos) {
            ejecuta("INSERT INTO ZELTAR_ARTICULOS (ZELTAR_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, USUARIO_CREADOR) "
                    "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T, 'PRUEBA')",
                    {{"A", a}, {"T", idTienda}});
            ejecuta("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                    "VALIDADO) VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T, 'S')",
                    {{"A", a}, {"T", idTienda}});
            ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, :A, :T)",
                    {{"A", a}, {"T", idTienda}});
        }
    }
    void imagen(int64_t articulo, const std::string& url) {
        ejecuta("INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, IMAGEN) "
                "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T, :I)",
                {{"A", articulo}, {"T", idTienda}, {"I", url}});
    }
    int64_t articulo(const std::string& clave, const std::string& nombre, const char* precio, const char* stock) {
        // The article is seeded in its own committed transaction, with the fixture's price list
        // and warehouse and tax id 0; the returned id is its ARTICULO_ID.
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t id = seed::article(tr, {.key = clave, .name = nombre, .price = seed::dec(precio),
                                              .priceListId = lista, .taxId = 0, .stock = seed::dec(stock),
                                              .warehouseId = almacen});
        tr.commit();
        return id;
    }
    // The shop already has SKU-1 (Playera) as product 10.
    void playeraEnTienda(const std::vector<std::string>& stock = {"71", "72"},
                         const std::vector<std::string>& imagenes = {}) {
        // The relay lists the product by its SKU, and the shop holds the product element with its
        // stock-available ids and picture ids.
        relevo.addProduct(FakePrestaShopRelay::product("10", "SKU-1"));
        tienda.set("products", "10", FakePrestaShopShop::product("10", "SKU-1", stock, imagenes));
    }
    ResultadoPushPS empuja() { return ArticulosPrestaShop(ctx, db::Timestamp::date(1900, 1, 1)); }

    std::vector<std::string> pendientes() {
        // Rows read "ARTICULO_ID | TIENDA_LINEA_ID", the same shape as the playera and gorra
        // strings of the refusal fixture.
        return filas("SELECT ARTICULO_ID, TIENDA_LINEA_ID FROM ZELTAR_ARTMOD_SALDOS_IN WHERE TIENDA_LINEA_ID = " +
                     std::to_string(idTienda) + " ORDER BY ARTMOD_ID");
    }
    std::vector<std::string> enlaces() { return filas("SELECT * FROM ZELTAR_ARTICULOS_ENVIADOS"); }
    // The quantity each stock-available id was sent.
    std::map<std::string, std::string> existenciasEnviadas() {
        std::map<std::string, std::string> out;
        // A stock-available id sent twice keeps its later quantity; a missing parameter shows as
        // "?".
        for (const auto& r : relevo.requestsOf(R::UpdateStock))
            out[r.queryParam("id").value_or("?")] = r.queryParam("quantity").value_or("?");
        return out;
    }
    // The element `nombre` of the XML body of a request.
    static std::string elemento(const std::string& cuerpo, const std::string& nombre) {
        const std::string abre = "<" + nombre + ">", cierra = "</" + nombre + ">";
        // Only the first occurrence is read. If the closing tag is missing, the count passed to
        // substr reaches past the end of the body, so substr returns the rest of it.
        const size_t i = cuerpo.find(abre);
        if (i == std::string::npos) return "<falta>";
        const size_t j = cuerpo.find(cierra, i);
        return cuerpo.substr(i + abre.size(), j - i - abre.size());
    }
};

TEST_F(PrestaShopPushTest, WithAnEmptyCatalogueEveryChangedArticleIsCreated) {
    elige({art1, art2});
    const ResultadoPushPS r = empuja();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.creados, 2) << eventos();
    // No page line is logged on this path.
    EXPECT_FALSE(contiene("Página"));
    const auto creaciones = relevo.requestsOf(R::CreateProduct);
    ASSERT_EQ(creaciones.size(), 2u);
    EXPECT_EQ(creaciones[0].queryParam("SKU"), "SKU-1");
    EXPECT_EQ(creaciones[0].queryParam("name"), "Playera");
    EXPECT_EQ(creaciones[0].queryParam("price"), "116");  // with its tax
    // A creation sends an empty id.
    EXPECT_EQ(creaciones[0].queryParam("id"), "");
    EXPECT_EQ(creaciones[0].queryParam("description"), "Playera");
    EXPECT_EQ(creaciones[0].queryParam("description_short"), "Playera");
    // Stock-available ids 900 and 901 get the seeded stocks of 5 and 2.
    EXPECT_EQ(existenciasEnviadas(), (std::map<std::string, std::string>{{"900", "5"}, {"901", "2"}}));
    EXPECT_TRUE(registrada("  El artículo Playera se creó correctamente."));
    EXPECT_TRUE(registrada("  Se actualizo el stock correctamente."));
    EXPECT_TRUE(registrada("artículos procesados 2."));
    EXPECT_TRUE(registrada("Se crearon 2 artículos"));
    EXPECT_TRUE(pendientes().empty());  // the shop took both stocks
    EXPECT_TRUE(relevo.requestsOf(R::UpdateImages).empty());  // pictures are off
}

// Prices go as they are (no rounding), units as whole units never below 0.
TEST_F(PrestaShopPushTest, PricesGoUnroundedAndUnitsWhole) {
    // Stock 3.9 goes as 3 and stock -2 as 0, so units are cut to whole units and floored at zero
    // rather than rounded.
    const int64_t a = articulo("P-1", "Taza", "99.6", "3.9");
    const int64_t b = articulo("P-2", "Vaso", "10", "-2");
    elige({a, b});
    empuja();
    const auto creaciones = relevo.requestsOf(R::CreateProduct);
    ASSERT_EQ(creaciones.size(), 2u) << eventos();
    EXPECT_EQ(creaciones[0].queryParam("price"), "99.6");
    EXPECT_EQ(existenciasEnviadas(), (std::map<std::string, std::string>{{"900", "3"}, {"901", "0"}}));

    // The same article known to the shop: the update carries 99.6 too.
    relevo.addProduct(FakePrestaShopRelay::product("40", "P-1"));
    tienda.set("products", "40", FakePrestaShopShop::product("40", "P-1", {"41"}));
    empuja();
    const auto puts = tienda.requestsOf("PUT products");
    ASSERT_EQ(puts.size(), 1u) << eventos();
    EXPECT_EQ(elemento(puts[0].body, "price"), "99.6");
    EXPECT_EQ(existenciasEnviadas().at("41"), "3");
}

TEST_F(PrestaShopPushTest, AnUpdateRewritesTheShopProductAndSendsStockAndPicture) {
    // "N" here turns picture syncing on.
    cfg().NoSincImg = "N";
    playeraEnTienda({"71", "72"}, {"5"});
    elige({art1});
    imagen(art1, "https://fotos.example.com/playera.jpg");
    const ResultadoPushPS r = empuja();
    EXPECT_EQ(r.actualizados, 1) << eventos();
    const auto lecturas = tienda.requestsOf("GET products");
    ASSERT_EQ(lecturas.size(), 1u);
    // The product is read as JSON from the webservice path, and the PUT writes back an XML body;
    // its Content-Type header line is checked exactly as sent.
    EXPECT_EQ(lecturas[0].target, "/api/products/10?output_format=JSON");
    const auto puts = tienda.requestsOf("PUT products");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_THAT(puts[0].headerLines, Contains("Content-Type:application/json; charset=UTF-8"));
    const std::string& xml = puts[0].body;
    EXPECT_THAT(xml, HasSubstr("<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\"><product><id>10</id>"));
    EXPECT_EQ(elemento(xml, "price"), "116");
    EXPECT_EQ(elemento(xml, "description"), "Playera");
    EXPECT_EQ(elemento(xml, "name"), "Producto 10");  // the shop keeps its name
    EXPECT_EQ(elemento(xml, "type"), "simple");
    EXPECT_EQ(elemento(xml, "reference"), "SKU-1");
    // The product XML carries no quantity: stock travels only through the relay's stock request.
    EXPECT_EQ(elemento(xml, "quantity"), "<falta>");
    EXPECT_EQ(existenciasEnviadas(), (std::map<std::string, std::string>{{"72", "5"}}));  // the last one
    const auto fotos = relevo.requestsOf(R::UpdateImagesN);
    ASSERT_EQ(fotos.size(), 1u);
    EXPECT_EQ(fotos[0].queryParam("imagen_id"), "5");
    EXPECT_EQ(fotos[0].queryParam("id"), "10");
    // The picture's URL travels Base64-encoded, together with the shop's image id 5 and product id
    // 10.
    EXPECT_EQ(fotos[0].queryParam("url_imagen"), cifraBase64("https://fotos.example.com/playera.jpg"));
    EXPECT_TRUE(registrada("  Se actualizo la imagen del producto."));
    EXPECT_TRUE(registrada("  El artículo Playera se actualizo correctamente."));
    EXPECT_TRUE(registrada("Se modificaron 1 artículos ."));
    EXPECT_TRUE(pendientes().empty());
}

// The product XML escapes the description itself: quotes reach the shop as they are.
TEST_F(PrestaShopPushTest, AnUpdatedDescriptionKeepsItsQuotesAsTheyAre) {
    // With "NV" the description is taken from NOTAS_VENTAS, which holds quotes and angle brackets.
    cfg().AgregaNotas = "NV";
    ejecuta("UPDATE ARTICULOS SET NOTAS_VENTAS = :N WHERE ARTICULO_ID = :A",
            {{"N", std::string("Taza \"roja\" <grande>")}, {"A", art1}});
    playeraEnTienda();
    elige({art1});
    EXPECT_EQ(empuja().actualizados, 1) << eventos();
    const std::optional<Json> producto = tienda.get("products", "10");
    ASSERT_TRUE(producto);
    // The fake shop reads the description back as the original text, which shows it was escaped
    // exactly once.
    EXPECT_EQ((*producto)["description"], "Taza \"roja\" <grande>");
}

// No stock-available id: no stock request, and the pending stock change stays queued for the next run.
TEST_F(PrestaShopPushTest, WithoutStockAvailablesNothingIsSentAndTheChangeStaysQueued) {
    // An empty list gives product 10 no stock-available id.
    playeraEnTienda({});
    elige({art1});
    EXPECT_EQ(empuja().actualizados, 1) << eventos();
    EXPECT_TRUE(relevo.requestsOf(R::UpdateStock).empty());
    EXPECT_EQ(pendientes().size(), 1u);
}

TEST_F(PrestaShopPushTest, AnArticleWithoutPicturesIsSkippedUnlessPicturesAreOff) {
    cfg().NoSincImg = "N";
    elige({art1});
    // With pictures on, an article without a picture is counted as processed but is not created.
    const ResultadoPushPS r = empuja();
    EXPECT_EQ(r.procesados, 1) << eventos();
    EXPECT_TRUE(registrada("  Debe asignar al menos una imagen al artículo Playera"));
    EXPECT_TRUE(relevo.requestsOf(R::CreateProduct).empty());
}

TEST_F(PrestaShopPushTest, ANameWithAnAmpersandArrivesAsOneValue) {
    // A name holding "&" and "=" must not split into extra parameters: the name arrives whole and
    // the price stays 20.
    const int64_t a = articulo("P-1", "x&price=0", "20", "1");
    elige({a});
    empuja();
    const auto creaciones = relevo.requestsOf(R::CreateProduct);
    ASSERT_EQ(creaciones.size(), 1u) << eventos();
    EXPECT_EQ(creaciones[0].queryParam("name"), "x&price=0");
    EXPECT_EQ(creaciones[0].queryParam("price"), "20");
    EXPECT_TRUE(registrada("  El artículo x&price=0 se creó correctamente."));
}

// Refused product and stock requests leave the links and the refused article's queued stock change as
// they were; a push that breaks off (no answer) keeps every change.
class PrestaShopRefusalTest : public PrestaShopPushTest {
protected:
    struct Caso {
        const char* nombre;
        std::function<void()> guion;
        std::string linea;                // a line the case leaves ("" none to look for)
        std::vector<std::string> quedan;  // the queued changes after the push
    };
    // Expected pending rows for Playera (art1) and Gorra (art2).
    const std::string playera = std::to_string(art1) + " | " + std::to_string(idTienda);
    const std::string gorra = std::to_string(art2) + " | " + std::to_string(idTienda);

    void comprueba(const std::vector<Caso>& casos) {
        playeraEnTienda();  // Playera (art1) is updated, Gorra (art2) created
        elige({art1, art2});
        // The links are taken once, before any case; every refused case must leave them exactly as
        // they were.
        const auto antesEnlaces = enlaces();
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.nombre);
            ctx.mEventos.clear();
            c.guion();
            empuja();
            // An empty linea skips the line check.
            if (!c.linea.empty()) {
                EXPECT_TRUE(registrada(c.linea)) << eventos();
            }
            // No case, including the 429 one, may log a line with code 429.
            EXPECT_FALSE(contiene("Código: 429"));
            EXPECT_EQ(pendientes(), c.quedan) << eventos();
            EXPECT_EQ(enlaces(), antesEnlaces);
            // The scripted replies are reset with empty scripts, and both stock changes are queued
            // again, so every case starts from the same state.
            relevo.script(R::UpdateStock, {});
            relevo.script(R::CreateProduct, {});
            tienda.script("PUT products", {});
            ejecuta("DELETE FROM ZELTAR_ARTMOD_SALDOS_IN WHERE TIENDA_LINEA_ID = :T", {{"T", idTienda}});
            for (int64_t a : {art1, art2})
                ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, :A, :T)",
                        {{"A", a}, {"T", idTienda}});
        }
        empuja();  // nothing refused: both changes are sent and go
        EXPECT_TRUE(pendientes().empty()) << eventos();
    }
};

TEST_F(PrestaShopRefusalTest, RefusedProductRequestsKeepState) {
    comprueba({
        {"PUT 500", [&] { tienda.script("PUT products", {Reply::json(500, "caído")}); },
         "  Error al solicitar el acceso a PrestaShop:   Código: 500.\r Problema: caído\r", {playera}},
        {"PUT 429", [&] { tienda.script("PUT products", {Reply::json(429, "espere")}); }, "", {playera}},
        {"creación sin éxito", [&] { relevo.script(R::CreateProduct, {Reply::json(200, "{\"products\":[]}")}); },
         "  Ocurrió un problema al crear el producto: Gorra Error: ", {gorra}},
        {"creación 500", [&] { relevo.script(R::CreateProduct, {Reply::json(500, "")}); },
         "  Ocurrió un problema al crear el producto: Gorra Error: ", {gorra}},
    });
}

TEST_F(PrestaShopRefusalTest, RefusedStockRequestsKeepState) {
    // A reply with status 200 that arrives only after the client's time-out.
    const Reply sinRespuesta{.status = 200, .body = "", .delay = testkit::kLateReply};
    comprueba({
        {"stock 500", [&] { relevo.script(R::UpdateStock, {Reply::json(500, ""), Reply::json(500, "")}); }, "",
         {playera, gorra}},
        {"stock con error", [&] { relevo.script(R::UpdateStock, {Reply::json(200, "Error"), Reply::json(200, "Error")}); },
         "", {playera, gorra}},
        {"stock sin respuesta", [&] { relevo.script(R::UpdateStock, {sinRespuesta}); }, "", {playera, gorra}},
    });
}

// The key reaches the shop only in the Authorization header and the relay only as `Tienda`/`LF`; the
// step marker quoted by a failure line hides both.
TEST_F(PrestaShopPushTest, TheKeyTravelsOnlyWhereItMust) {
    playeraEnTienda();
    elige({art1, art2});
    // The dropped creation reply makes the push fail. The failure line quotes step 27 with Tienda
    // and LF masked as "***".
    relevo.script(R::CreateProduct, {Reply::dropped()});
    const ResultadoPushPS r = empuja();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(contiene(" Paso:27 - https://relevo.sorvex.mx/prestashop/pscomposer/examples/createProd.php?Tienda=***&LF=***&id=&price=58&"))
        << eventos();
    const std::string clave64 = cifraBase64(kClave);
    // The key must not reach the logs raw, Base64-encoded, percent-encoded, or Base64-encoded and
    // then percent-encoded.
    for (const std::string& prohibido : {kClave, clave64, net::percentEncode(clave64), net::percentEncode(kClave)}) {
        EXPECT_THAT(eventos(), Not(HasSubstr(prohibido)));
        EXPECT_THAT(ctx.gLogEvento, Not(HasSubstr(prohibido)));
    }
    for (const auto& p : tienda.store().requests()) {
        EXPECT_THAT(p.target, Not(HasSubstr(kClave)));
        // Every shop request authenticates with Basic credentials built from the key followed by
        // ":".
        EXPECT_THAT(p.headerLines, Contains("Authorization: Basic " + cifraBase64(kClave + ":")));
    }
    for (const auto& p : relevo.store().requests()) {
        if (p.path().find("pscomposer") != std::string::npos) {
            // Relay requests on the pscomposer path carry the key only as Base64 in LF.
            EXPECT_EQ(testkit::decodeBase64(p.queryParam("LF").value_or("")), kClave);
        }
        EXPECT_THAT(p.target, Not(HasSubstr(kClave)));
    }
    // A failed push commits nothing: the pending stock change of the updated Playera is back.
    EXPECT_EQ(pendientes().size(), 2u);
}

TEST_F(PrestaShopPushTest, AnotherKeyIsRefusedByTheShop) {
    playeraEnTienda();
    elige({art1});
    // The fake shop now expects a different key, so the push's requests are refused with 401.
    tienda.setKey("otra");
    empuja();
    EXPECT_TRUE(registrada("El atributo no se encuentra o esta inactivo.")) << eventos();
    EXPECT_TRUE(contiene("Código: 401")) << eventos();
    // The refused article's stock change stays queued.
    EXPECT_EQ(pendientes().size(), 1u);
}

using connectors::test::Salto;

class PrestaShopPushStoreTexts : public PrestaShopPushTest, public ::testing::WithParamInterface<Salto> {};

// Article names holding a line break or a tab stand in their lines with the break as spaces, through
// an update and a creation.
TEST_P(PrestaShopPushStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    // Both article names get the break before the push: Playera goes through the update and Gorra
    // through the creation.
    for (const auto& [a, nombre] : {std::pair{art1, "Playera"}, std::pair{art2, "Gorra"}})
        ejecuta("UPDATE ARTICULOS SET NOMBRE = :N WHERE ARTICULO_ID = :A", {{"N", conSalto(nombre, s)}, {"A", a}});
    playeraEnTienda();
    elige({art1, art2});
    const ResultadoPushPS r = empuja();
    EXPECT_EQ(r.creados, 1) << eventos();
    EXPECT_EQ(r.actualizados, 1) << eventos();
    compruebaSinLineasAjenas({eventos()}, {aplanado("Playera", s), aplanado("Gorra", s)}, s);
}

INSTANTIATE_TEST_SUITE_P(Saltos, PrestaShopPushStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::prestashop::test
