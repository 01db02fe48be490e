/*
 * Tests the Linio article push (ArticulosLinio) against the fake Seller Center. The fixture
 * helpers put articles on the store's list, link articles to store SKUs ahead of a run, and set
 * stock. empuja starts the context's transaction and runs one push. enlaces reads the link table
 * back as one string, so tests can compare it exactly. Tests often push several times on the same
 * database, and the fake's recorded product requests build up across those runs, so later requests
 * are found at higher indexes.
 */
#include <algorithm>

#include "engine/connectors/linio/linio_articles.h"
#include "engine/connectors/linio/linio_test_support.h"

namespace sorvex::engine::linio::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using R = FakeLinio::Route;

class LinioPushTest : public LinioTest {
protected:
    // Adds each article to the store's article list, which is what the push walks. Each row gets a
    // fresh id from the ID_CATALOGOS generator.
    void enLista(const std::vector<int64_t>& articulos) {
        for (int64_t a : articulos)
            ejecuta("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                    "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)",
                    {{"A", a}, {"T", idTienda}});
    }
    // Seeds a link row with id -1 and stored stock 1, so the push treats the article as already
    // known under that SKU and updates it rather than creating it.
    void enlace(int64_t articulo, const std::string& sku) {
        ejecuta("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, ID_TIENDA, "
                "STOCK_ENVIADO) VALUES (-1, :T, :A, :S, 1)",
                {{"T", idTienda}, {"A", articulo}, {"S", sku}});
    }
    // Sets entries to the given units and outputs to zero, so the stock is exactly those units.
    // The text goes through seed::dec, which keeps decimals such as "7.9".
    void existencia(int64_t articulo, const char* unidades) {
        ejecuta("UPDATE SALDOS_IN SET ENTRADAS_UNIDADES = :U, SALIDAS_UNIDADES = 0 WHERE ARTICULO_ID = :A",
                {{"U", seed::dec(unidades)}, {"A", articulo}});
    }
    // The push works inside ctx.trTrans, so that transaction is started before every run.
    ResultadoPushLinio empuja() {
        ctx.trTrans->start();
        return ArticulosLinio(ctx);
    }
    // Each link row is written as "ARTICULO_ID | ID_TIENDA | STOCK_ENVIADO;" in id order, e.g.
    // "<art1> | LIN-SKU-1 | 5.00000;". No links give an empty string.
    std::string enlaces() {
        std::string out;
        for (const auto& f : filas("SELECT ARTICULO_ID, ID_TIENDA, STOCK_ENVIADO FROM ZELTAR_ARTICULOS_ENVIADOS "
                                   "ORDER BY ARTICULO_ENVIADO_ID"))
            out += f + ";";
        return out;
    }
};

TEST_F(LinioPushTest, CreatesThenUpdatesTheSameProduct) {
    enLista({art1});
    auto r = empuja();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.creados, 1) << eventos();
    const auto creacion = linio.requestsOf(R::Product);
    ASSERT_EQ(creacion.size(), 1u);
    EXPECT_EQ(creacion[0].queryParam("Action"), "ProductCreate");
    EXPECT_THAT(creacion[0].headerLines, testing::Contains("Content-Type:application/xml; charset=UTF-8"));
    EXPECT_THAT(creacion[0].body, HasSubstr("<SellerSku>LIN-SKU-1</SellerSku>"));
    EXPECT_THAT(creacion[0].body, HasSubstr("<Price>116.00</Price>"));  // with its tax
    EXPECT_THAT(creacion[0].body, HasSubstr("<Quantity>5</Quantity>"));
    EXPECT_TRUE(registrada("  El artículo Playera se creó correctamente."));
    EXPECT_EQ(enlaces(), std::to_string(art1) + " | LIN-SKU-1 | 5.00000;");

    // Raising stock to 8 gives the second run a change to send. The event list is cleared so
    // registrada sees only that run's lines.
    existencia(art1, "8");
    ctx.mEventos.clear();
    r = empuja();
    EXPECT_EQ(r.modificados, 1) << eventos();
    const auto segunda = linio.requestsOf(R::Product);
    ASSERT_EQ(segunda.size(), 2u);
    EXPECT_EQ(segunda[1].queryParam("Action"), "ProductUpdate");
    EXPECT_THAT(segunda[1].body, HasSubstr("<SellerSku>LIN-SKU-1</SellerSku>"));
    EXPECT_THAT(segunda[1].body, HasSubstr("<Quantity>8</Quantity>"));
    EXPECT_TRUE(registrada("  El artículo Playera se actualizo correctamente."));
    EXPECT_EQ(enlaces(), std::to_string(art1) + " | LIN-SKU-1 | 8.00000;");
    EXPECT_TRUE(registrada("artículos procesados 1."));
    // The account key set by the fixture must not leak into the event text or into the store log.
    EXPECT_THAT(eventos(), Not(HasSubstr("clave-linio")));
    EXPECT_THAT(ctx.gLogEvento, Not(HasSubstr("clave-linio")));
}

// Without a key of role 0 a product could never be found again: it is not created, at any run. An
// article already linked under a store SKU is still updated under it.
TEST_F(LinioPushTest, AnArticleWithoutAKeyIsNotCreated) {
    const std::string linea = "  El artículo Gorra no cuenta con una clave principal.";
    enLista({art2});
    // Both runs must report the missing key exactly once and send nothing. Each run's saved store
    // log must end that line with "\r".
    for (int corrida = 1; corrida <= 2; ++corrida) {
        SCOPED_TRACE(corrida);
        ctx.mEventos.clear();
        const auto r = empuja();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.creados, 0);
        EXPECT_TRUE(linio.requestsOf(R::Product).empty());
        EXPECT_EQ(std::count(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(), linea), 1) << eventos();
        EXPECT_TRUE(registrada("artículos procesados 1."));
        EXPECT_EQ(enlaces(), "");
        EXPECT_THAT(uno("SELECT FIRST 1 LOG FROM ZELTAR_LOG_EVENTOS ORDER BY LOG_EVENTO_ID DESC"), HasSubstr(linea + "\r"));
    }

    // Adding art1 next to the keyless art2 creates only art1, while the processed count covers
    // both articles.
    enLista({art1});
    ctx.mEventos.clear();
    EXPECT_EQ(empuja().creados, 1) << eventos();
    ASSERT_EQ(linio.requestsOf(R::Product).size(), 1u);
    EXPECT_THAT(linio.requestsOf(R::Product)[0].body, HasSubstr("<SellerSku>LIN-SKU-1</SellerSku>"));
    EXPECT_TRUE(registrada(linea));
    EXPECT_TRUE(registrada("artículos procesados 2."));
    EXPECT_EQ(enlaces(), std::to_string(art1) + " | LIN-SKU-1 | 5.00000;");

    // Once art2 is linked under LIN-77, it is updated without needing a key. The two updates may
    // come in either order, so each body is cut from its SellerSku tag and the pair is matched
    // unordered.
    enlace(art2, "LIN-77");
    ctx.mEventos.clear();
    EXPECT_EQ(empuja().modificados, 2) << eventos();
    const auto pedidas = linio.requestsOf(R::Product);
    ASSERT_EQ(pedidas.size(), 3u);
    std::vector<std::string> skus;
    for (size_t i = 1; i < pedidas.size(); ++i) {
        EXPECT_EQ(pedidas[i].queryParam("Action"), "ProductUpdate");
        skus.push_back(pedidas[i].body.substr(pedidas[i].body.find("<SellerSku>")));
    }
    EXPECT_THAT(skus, testing::UnorderedElementsAre(testing::StartsWith("<SellerSku>LIN-SKU-1<"),
                                                    testing::StartsWith("<SellerSku>LIN-77<")));
    EXPECT_FALSE(registrada(linea));
}

// eBay runs just before Linio in an article run: Linio's saved store log holds only its own lines.
TEST_F(LinioPushTest, TheSavedLogHoldsOnlyLiniosLines) {
    // A line already in gLogEvento stands for an earlier store's run. The saved article log (TIPO
    // 'A') must not pick it up.
    ctx.gLogEvento = "  El artículo Taladro se creó correctamente.\r";
    enLista({art1});
    empuja();
    const std::string log = uno("SELECT LOG FROM ZELTAR_LOG_EVENTOS WHERE TIPO = 'A'");
    EXPECT_THAT(log, HasSubstr("  El artículo Playera se creó correctamente.\r"));
    EXPECT_THAT(log, Not(HasSubstr("Taladro")));
}

// An update sends the fractional units unchanged (7.9), carries no image element, and uses the
// linked SKU instead of the article key.
TEST_F(LinioPushTest, AKnownArticleIsUpdatedUnderItsStoreSku) {
    enLista({art1});
    enlace(art1, "LIN-77");
    existencia(art1, "7.9");
    EXPECT_EQ(empuja().modificados, 1) << eventos();
    const std::string cuerpo = linio.requestsOf(R::Product).at(0).body;
    EXPECT_THAT(cuerpo, HasSubstr("<SellerSku>LIN-77</SellerSku>"));
    EXPECT_THAT(cuerpo, HasSubstr("<Quantity>7.9</Quantity>"));
    EXPECT_THAT(cuerpo, Not(HasSubstr("Image")));
    EXPECT_THAT(cuerpo, Not(HasSubstr("LIN-SKU-1")));
}

// Creation escapes &, < and >, truncates 7.9 units to 7, and writes the price with two decimals
// (99.999 gives 100.00).
TEST_F(LinioPushTest, TheCreationTruncatesUnitsAndEscapesValues) {
    const std::string xml = XmlCreaProducto("A&1", "A & B <x>", seed::dec("99.999"), seed::dec("7.9"));
    EXPECT_THAT(xml, HasSubstr("<SellerSku>A&amp;1</SellerSku>"));
    EXPECT_THAT(xml, HasSubstr("<Name>A &amp; B &lt;x&gt;</Name>"));
    EXPECT_THAT(xml, HasSubstr("<Quantity>7</Quantity>"));
    EXPECT_THAT(xml, HasSubstr("<Price>100.00</Price>"));
    // A negative quantity is sent as 0.
    EXPECT_THAT(XmlEditaProducto("S", "n", seed::dec("1"), seed::dec("-2")), HasSubstr("<Quantity>0</Quantity>"));
}

TEST_F(LinioPushTest, WithoutAnImageOnlyThatLineAndTheArticleCounts) {
    // With NoSincImg "N", an article without an image is reported with that one line and sends no
    // request, yet it still counts as processed.
    cfg().NoSincImg = "N";
    enLista({art1});
    const auto r = empuja();
    EXPECT_EQ(r.procesados, 1);
    EXPECT_TRUE(registrada("  Debe asignar al menos una imagen al artículo."));
    EXPECT_TRUE(linio.requestsOf(R::Product).empty());
    EXPECT_TRUE(registrada("artículos procesados 1."));
}

TEST_F(LinioPushTest, AMissingWarehouseListDoesNotStopThePush) {
    // Warehouse option 'L' with no warehouses chosen only logs a warning; the product request is
    // still sent.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_ALMACEN = 'L' WHERE TIENDA_LINEA_ID = :T", {{"T", idTienda}});
    enLista({art1});
    empuja();
    EXPECT_TRUE(registrada("Seleccione los almacenes para el calculo de existencias."));
    EXPECT_EQ(linio.requestsOf(R::Product).size(), 1u);
}

TEST_F(LinioPushTest, AReplyWithoutRequestActionIsReported) {
    enLista({art1});
    // A 200 reply without the expected request action is reported as error 1001, quoting the raw
    // body.
    linio.script(R::Product, {Reply::json(200, R"({"Otro":1})")});
    empuja();
    EXPECT_TRUE(registrada("  Error al solicitar el acceso a Linio:   Código: 200.\r Problema:   Error en el artículo "
                           "Playera\r  Error 1001 - {\"Otro\":1}\r"))
        << eventos();
}

// Refused requests of every kind leave the links and the pending stock changes as they were.
TEST_F(LinioPushTest, RefusedRequestsKeepState) {
    enLista({art1});
    enlace(art1, "LIN-1");
    const std::string antes = enlaces();
    const std::string saldos = uno("SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN");
    struct Caso {
        const char* nombre;
        Reply respuesta;
        std::string linea;
    };
    const std::vector<Caso> casos = {
        {"500", Reply::json(500, ""), "Error al solicitar el acceso a Linio."},
        {"429", Reply::json(429, ""), "Error al solicitar el acceso a Linio."},
        {"tiempo", Reply{.status = 200, .body = "{}", .delay = std::chrono::seconds(20)},
         "Error al sincronizar artículos: Connection timeout: "},
        {"error", Reply::json(200, R"({"ErrorResponse":{"Head":{"ErrorMessage":"E500: Bad"}}})"),
         "  Error al solicitar el acceso a Linio:   Código: 200.\r Problema:   Error en el artículo Playera\rE500: Bad\r"},
    };
    // Each case scripts a single reply, then checks that its line appears exactly once and that
    // links and pending stock rows did not change. The 20-second delay exceeds the fixture's 2000
    // ms time-out.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        linio.script(R::Product, {c.respuesta});
        ctx.mEventos.clear();
        empuja();
        // The transport's own text follows the time-out's prefix.
        const auto& l = ctx.mEventos.lines();
        EXPECT_EQ(std::count_if(l.begin(), l.end(),
                                [&](const std::string& x) { return c.linea.ends_with(": ") ? x.starts_with(c.linea) : x == c.linea; }),
                  1)
            << eventos();
        EXPECT_EQ(enlaces(), antes);
        EXPECT_EQ(uno("SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN"), saldos);
    }
    // A different key makes the fake reject the signature with E7, and the links still stay as
    // they were.
    cfg().Key = "otra";
    ctx.mEventos.clear();
    empuja();
    EXPECT_TRUE(contiene("E7: Signature Mismatching")) << eventos();
    EXPECT_EQ(enlaces(), antes);
}

using connectors::test::Salto;

// Runs the store-text test once for each break kind in kSaltos.
class LinioPushStoreTexts : public LinioPushTest, public ::testing::WithParamInterface<Salto> {};

// An article name and Linio's error text holding a line break or a tab stand in their lines with the
// break as spaces, through a creation and a refused update, in the event log and the store log.
TEST_P(LinioPushStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    ejecuta("UPDATE ARTICULOS SET NOMBRE = :N WHERE ARTICULO_ID = :A", {{"N", conSalto("Playera", s)}, {"A", art1}});
    enLista({art1});
    EXPECT_EQ(empuja().creados, 1) << eventos();
    // Captures the creation's texts before the refused update adds to the same event list and
    // store log.
    const std::string creacion = ctx.mEventos.text() + ctx.gLogEvento;
    linio.script(
        R::Product,
        {Reply::json(200,
                     nlohmann::json{{"ErrorResponse", {{"Head", {{"ErrorMessage", conSalto("E500", s)}}}}}}.dump())});
    empuja();
    compruebaSinLineasAjenas({creacion, ctx.mEventos.text(), ctx.gLogEvento},
                             {aplanado("Playera", s), aplanado("E500", s)}, s);
}

INSTANTIATE_TEST_SUITE_P(Saltos, LinioPushStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::linio::test
