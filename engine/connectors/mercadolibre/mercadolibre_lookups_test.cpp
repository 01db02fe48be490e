/*
 * Tests the four lookups against the fake Mercado Libre server `ml`, with the fixture preparing
 * account tokens through conTokens. Each test scripts replies through ml.guion or a fixture helper
 * and then calls a lookup. It then checks three things: the result, the requests the fake recorded
 * (path and query parameters), and the lines written to the event log ctx.mEventos and to the
 * store log ctx.gLogEvento.
 */
#include "engine/connectors/mercadolibre/mercadolibre_lookups.h"

#include <gmock/gmock.h>

#include "engine/connectors/mercadolibre/mercadolibre_test_support.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

using ::testing::HasSubstr;

class LookupsTest : public MercadoLibreTest {
protected:
    // Every test starts after conTokens. Request tokens and seller ids are then compared with
    // aplicacionDe(n).
    LookupsTest() { conTokens(); }
};

// Builds one reply detail holding a single item. The element id is sent as a JSON number, so the
// lookup has to match 11 against the text "11".
json detalle(const std::string& elementId, double total) {
    return {{"items", json::array({{{"element_id", std::stoll(elementId)}, {"amounts", {{"total", total}}}}})}};
}

TEST_F(LookupsTest, ItemDiscount) {
    struct Case {
        const char* label;
        std::optional<Reply> reply;  // none: the fake's own 404 "discount_not_found"
        std::string elementId;
        int cuenta;
        const char* total;
        std::string_view error;
    };
    // Worked values: "two details" sums 10 + 5.50 = 15.50 for element 11 and ignores element 12's
    // 3. "not an object" is an HTML 500 body, which shows that the status is never checked, only
    // the shape of the reply.
    const Case cases[] = {
        {"no discount", std::nullopt, "11", 1, "0", {}},
        {"two details", Reply::json(200, json{{"details", {detalle("11", 10), detalle("11", 5.50), detalle("12", 3)}}}.dump()),
         "11", 1, "15.50", {}},
        {"unknown element", Reply::json(200, json{{"details", {detalle("12", 3)}}}.dump()), "11", 1, "0", {}},
        {"account 4", std::nullopt, "11", 4, "0", textos::kDescuentoAutenticacion},
        {"not an object", FakeMercadoLibre::html(500), "11", 1, "0", textos::kDescuentoRespuestaInvalida},
        {"no details", Reply::json(200, R"({"id":1})"), "11", 1, "0", textos::kDescuentoRespuestaInvalida},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.reply) ml.guion(Ruta::Descuentos, {*c.reply});
        // The error starts out non-empty, so each case also proves that it is cleared or replaced.
        std::string error = "anterior";

        const Decimal total = ObtenerDescuentoItemOrdenML(ctx, "2000001", c.elementId, c.cuenta, error);

        EXPECT_EQ(total, dec(c.total));
        EXPECT_EQ(error, c.error);
    }
    const auto pedidas = ml.solicitudes(Ruta::Descuentos);
    // Six cases give five requests, because account 4 fails the settings check before any request
    // is made.
    ASSERT_EQ(pedidas.size(), 5u) << "account 4 sends nothing";
    EXPECT_EQ(pedidas[0].path(), "/orders/2000001/discounts");
    EXPECT_EQ(pedidas[0].queryParam("seller"), aplicacionDe(1).userId);
    EXPECT_EQ(pedidas[0].queryParam("access_token"), aplicacionDe(1).token);
    // The discount GET bypasses GetGenerico, so even the HTML 500 leaves no store-log line.
    EXPECT_TRUE(ctx.gLogEvento.empty()) << "no store-log line, whatever the status";
}

TEST_F(LookupsTest, ListingSkuIsTheFirstKnownAttributeWithAValue) {
    struct Case {
        const char* label;
        json atributos;
        std::string sku;
    };
    // The attribute order in the reply wins over the order of the known ids: a MODEL listed before
    // SELLER_SKU gives "a", trimmed from " a ".
    const Case cases[] = {
        {"model before seller sku",
         json::array({{{"id", "BRAND"}, {"value_name", "Marca"}},
                      {{"id", "MODEL"}, {"value_name", " a "}},
                      {{"id", "SELLER_SKU"}, {"value_name", "b"}}}),
         "a"},
        {"null seller sku, then a GTIN",
         json::array({{{"id", "SELLER_SKU"}, {"value_name", nullptr}}, {{"id", "GTIN"}, {"value_name", "g"}}}), "g"},
        {"nothing known", json::array({{{"id", "BRAND"}, {"value_name", "Marca"}}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ml.publicacion("MLM55", c.atributos);
        EXPECT_EQ(BuscaSKUMercadoLibre(ctx, "MLM55"), c.sku);
    }
    EXPECT_EQ(ml.solicitudes(Ruta::Publicaciones).back().queryParam("ids"), "MLM55");
    // The listing read is sent without a token.
    EXPECT_EQ(ml.solicitudes(Ruta::Publicaciones).back().queryParam("access_token"), std::nullopt);
    EXPECT_TRUE(ctx.gLogEvento.empty());

    // A 404 goes through GetGenerico, which writes its store-log line with the code; the lookup
    // still returns an empty SKU.
    ml.guion(Ruta::Publicaciones, {Reply::json(404, R"({"error":"not_found"})")});
    EXPECT_EQ(BuscaSKUMercadoLibre(ctx, "MLM55"), "");
    EXPECT_THAT(ctx.gLogEvento, HasSubstr("Código: 404."));

    const size_t pedidas = ml.solicitudes(Ruta::Publicaciones).size();
    // The "&" would add query parameters, so the request count must stay the same.
    EXPECT_EQ(BuscaSKUMercadoLibre(ctx, "MLM55&ids=MLM1"), "");
    EXPECT_EQ(ml.solicitudes(Ruta::Publicaciones).size(), pedidas) << "an id that is not plain is not requested";
}

TEST_F(LookupsTest, BuyerDataFillsNameAndAddress) {
    ml.detalleOrden("3001", {{"id", 3001}, {"buyer", {{"first_name", "José"}, {"last_name", "Núñez"}}}});
    json sinTelefono = FakeMercadoLibre::envioNormal();
    // Dropping receiver_phone makes the address read stop before Tel1 and Contacto. The untrimmed
    // city checks that the city is trimmed.
    sinTelefono["receiver_address"].erase("receiver_phone");
    sinTelefono["receiver_address"]["city"]["name"] = "  Cuauhtémoc ";
    json sinDireccion = FakeMercadoLibre::envioNormal();
    // This copy has no address at all, which is not a failure.
    sinDireccion.erase("receiver_address");

    {
        SCOPED_TRACE("without receiver address");
        ml.envio("3001", sinDireccion);
        DatosConsignatario d;
        BuscaDatosClienteMercLib(ctx, 2, "3001", d);
        EXPECT_EQ(d.NombreConsig, "José Núñez");
        EXPECT_EQ(d.Direccion + d.Cp + d.Ciudad + d.Contacto, "");
        // No address means no log line, and only the name is filled.
        EXPECT_TRUE(ctx.mEventos.lines().empty());
    }
    {
        SCOPED_TRACE("without receiver phone");
        ml.envio("3001", sinTelefono);
        DatosConsignatario d;
        BuscaDatosClienteMercLib(ctx, 2, "3001", d);
        EXPECT_EQ(d.NombreConsig, "José Núñez");
        EXPECT_EQ(d.Direccion, "Av. Reforma 222");
        EXPECT_EQ(d.Notas, "Entre calles");
        EXPECT_EQ(d.Cp, "06600");
        EXPECT_EQ(d.Ciudad, "Cuauhtémoc");
        EXPECT_EQ(d.Estado, "Ciudad de México");
        EXPECT_EQ(d.Pais, "México");
        // Tel1 and Contacto are never reached, because the missing phone throws and
        // kSinDatosCliente is logged to both logs.
        EXPECT_EQ(d.Tel1, "");
        EXPECT_EQ(d.Contacto, "");
        EXPECT_TRUE(registrado(std::string(textos::kSinDatosCliente)));
        EXPECT_THAT(ctx.gLogEvento, HasSubstr(std::string(textos::kSinDatosCliente) + "\r"));
    }
    // Every shipment read carries account 2's token, and none of them carries a seller.
    for (const auto& r : ml.solicitudes(Ruta::Envio)) {
        EXPECT_EQ(r.queryParam("access_token"), aplicacionDe(2).token);
        EXPECT_EQ(r.queryParam("seller"), std::nullopt);
    }
}

TEST_F(LookupsTest, BuyerMessageAnswers) {
    // The two scripted replies are used first. The third call gets the fake's own answer, a 201.
    ml.guion(Ruta::Mensaje, {Reply::json(200, R"({"status":"ok"})"), Reply::dropped()});

    NotificacionPushML(ctx, "5000001", "Gracias", 1);  // 200: refused
    NotificacionPushML(ctx, "5000001", "Gracias", 1);  // dropped
    NotificacionPushML(ctx, "5000001", "Gracias", 1);  // 201
    NotificacionPushML(ctx, "50/../1", "Gracias", 1);  // not a plain pack id

    const auto& log = ctx.mEventos.lines();
    // Four lines: the 200 refusal, the dropped connection, the success and the bad pack id.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "--pError al solicitar el acceso a Mercado Libre:   Código: 200.\r Problema:   Error 1001 - "
                      "{\"status\":\"ok\"}\r");
    EXPECT_TRUE(log[1].starts_with("--pError al solicitar el acceso a Mercado Libre: Connection lost due to ")) << log[1];
    EXPECT_EQ(log[2], "  Notificación enviada.");
    EXPECT_EQ(log[3], "--pError al solicitar el acceso a Mercado Libre: El identificador de la conversación no es válido.\r");
    // Three requests, because the bad pack id sends none.
    EXPECT_EQ(ml.solicitudes(Ruta::Mensaje).size(), 3u);
    // NotificacionPushML writes only to ctx.mEventos, never to the store log.
    EXPECT_TRUE(ctx.gLogEvento.empty()) << "event log only";
}

TEST_F(LookupsTest, BuyerMessageBodyIsCleanValidJsonWithTheAccountsToken) {
    NotificacionPushML(ctx, "5000002", "Hola \"Juan\"\r\nenvío C:\\bodega\n\tlisto", 2);

    ASSERT_EQ(ml.solicitudes(Ruta::Mensaje).size(), 1u);
    const auto request = ml.solicitudes(Ruta::Mensaje)[0];
    EXPECT_EQ(request.path(), "/marketplace/messages/packs/5000002");
    EXPECT_TRUE(request.tls);
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(request.queryParam("access_token"), aplicacionDe(2).token);
    // The raw body has the quotes and the backslash escaped, CR, LF and tab removed, and the
    // accent kept as UTF-8.
    EXPECT_EQ(request.body, "{ \"text\": \"Hola \\\"Juan\\\"envío C:\\\\bodegalisto\", \"text_translated\": \"\" }");
    // Parsing the body back proves it is valid JSON with the same text.
    const json body = json::parse(request.body);
    EXPECT_EQ(body["text"], "Hola \"Juan\"envío C:\\bodegalisto");
    EXPECT_EQ(body["text_translated"], "");
    EXPECT_TRUE(registrado("  Notificación enviada."));
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
