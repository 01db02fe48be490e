/*
 * Tests ValidacionesMercadoLibre on the MercadoLibreTest fixture, which holds ctx, the fake
 * Mercado Libre service and the account helpers. cuentaValida(n, columns) prepares account n and
 * returns its settings, and registrado checks the event log. Each test adjusts settings, rows or
 * the fake's script, runs the check, and inspects the returned ValidacionML, the account's token,
 * both logs and the token requests the fake recorded.
 */
#include "engine/connectors/mercadolibre/mercadolibre_account.h"

#include <gmock/gmock.h>

#include "engine/connectors/mercadolibre/mercadolibre_test_support.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

using ::testing::ElementsAre;

class AccountCheckTest : public MercadoLibreTest {};

// Account 2 uses settings index 1 and has no "M2" row. Its values are therefore all zero, the
// price-list check fails, no token is requested, and the stale token is still cleared.
TEST_F(AccountCheckTest, StoreCodeWithoutARowGivesZerosAndTheMissingPriceListWithoutTokenRequest) {
    MercadoLibreSettings& s = ctx.stores.mercadoLibre[1];
    s.IdenClienteID = aplicacionDe(2).clientId;
    s.Secret = aplicacionDe(2).secret;
    s.Access_token = "viejo";

    const ValidacionML v = ValidacionesMercadoLibre(ctx, 2);

    EXPECT_EQ(v.IdMercadoLibre, 0);
    EXPECT_EQ(v.PrecioID, 0);
    EXPECT_EQ(v.AlmacenId, 0);
    EXPECT_EQ(v.OpcionAlm, "");
    EXPECT_EQ(v.Error, "S");
    EXPECT_EQ(s.Access_token, "");
    EXPECT_TRUE(registrado(std::string(textos::kSinPrecio)));
    EXPECT_TRUE(ml.solicitudes(Ruta::Token).empty());
}

// A 'V' document type without a payment form, plus Mercado Full without a warehouse or client,
// gives three failures. They appear after the start line in check order, and each is followed by a
// carriage return in the store log.
TEST_F(AccountCheckTest, EveryFailedSettingIsWrittenToBothLogsInOrder) {
    MercadoLibreSettings& s = cuentaValida(1);
    s.TipoDocto = "V";
    s.FormaCobro = 0;
    s.UsaMercadoFull = "S";

    const ValidacionML v = ValidacionesMercadoLibre(ctx, 1);

    EXPECT_EQ(v.Error, "S");
    const auto& log = ctx.mEventos.lines();
    ASSERT_EQ(log.size(), 4u);
    // The start line is compared only as a prefix, which ends with the fixture's station time.
    EXPECT_TRUE(log[0].starts_with("Inicia sincronización con Mercado Libre. 10/03/2026 12:30:")) << log[0];
    EXPECT_THAT(std::vector<std::string>(log.begin() + 1, log.end()),
                ElementsAre(textos::kSinFormaCobro, textos::kSinAlmacenFull, textos::kSinClienteFull));
    EXPECT_NE(ctx.gLogEvento.find(std::string(textos::kSinFormaCobro) + "\r" + std::string(textos::kSinAlmacenFull) +
                                  "\r" + std::string(textos::kSinClienteFull) + "\r"),
              std::string::npos);
    EXPECT_TRUE(ml.solicitudes(Ruta::Token).empty());
}

// 'T' needs no warehouse, 'L' needs a listed row that has a warehouse, and 'P' needs the row's
// ALMACEN_ID. The cases with filaSinAlmacen show that a list row with a NULL warehouse does not
// count.
TEST_F(AccountCheckTest, WarehouseOptions) {
    struct Case {
        const char* label;
        const char* opcion;
        int64_t almacen;
        int filasAlmacen;
        std::string_view mensaje;  // empty: passes
        bool filaSinAlmacen = false;  // the list also holds a row whose ALMACEN_ID is NULL
    };
    const Case cases[] = {
        {"all warehouses, no rows", "T", 0, 0, {}},
        {"list with two rows", "L", 0, 2, {}},
        {"list without rows", "L", 0, 0, textos::kSinAlmacenes},
        {"list with a row and a row without a warehouse", "L", 0, 1, {}, true},
        {"list with only a row without a warehouse", "L", 0, 0, textos::kSinAlmacenes, true},
        {"one warehouse, none chosen", "P", 0, 0, textos::kSinAlmacen},
        {"one warehouse chosen", "P", 7, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ctx.mEventos.clear();
        cuentaValida(1, {{"OPCION_ALMACEN", std::string(c.opcion)}, {"ALMACEN_ID", c.almacen}});
        // The id is read back from the row cuentaValida wrote, so the list rows and the returned
        // IdMercadoLibre refer to the same account.
        const int id = static_cast<int>(escalar("SELECT TIENDA_LINEA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'M'"));
        for (int i = 0; i < c.filasAlmacen; ++i) testkit::storeWarehouse(tr(), id, seed::warehouse(tr(), "Almacén " + std::to_string(i)));
        if (c.filaSinAlmacen) testkit::storeWarehouse(tr(), id, std::nullopt);

        const ValidacionML v = ValidacionesMercadoLibre(ctx, 1);

        EXPECT_EQ(v.IdMercadoLibre, id);
        EXPECT_EQ(v.OpcionAlm, c.opcion);
        EXPECT_EQ(v.AlmacenId, std::string(c.opcion) == "P" ? c.almacen : 0);
        EXPECT_EQ(v.Error, c.mensaje.empty() ? "" : "S");
        if (!c.mensaje.empty()) {
            EXPECT_TRUE(registrado(std::string(c.mensaje)));
        }
        // The token is filled only in the passing cases, because the request follows only a clean
        // set of checks.
        EXPECT_EQ(ctx.stores.mercadoLibre[0].Access_token.empty(), !c.mensaje.empty());
    }
}

// A secret holding '&', '#', '%' and '+' must reach the fake unchanged. Two calls give two
// requests, since nothing is cached.
TEST_F(AccountCheckTest, AGrantedTokenFillsTokenAndUserIdAtEveryCall) {
    MercadoLibreSettings& s = cuentaValida(3);
    s.Secret = "a&b#c%d+e";
    ml.aplicacion({.clientId = s.IdenClienteID, .secret = "a&b#c%d+e", .token = "APP_USR-especial", .userId = "2000001234567"});

    for (int vez = 0; vez < 2; ++vez) {
        s.Access_token.clear();
        const ValidacionML v = ValidacionesMercadoLibre(ctx, 3);
        EXPECT_EQ(v.Error, "");
        EXPECT_EQ(s.Access_token, "APP_USR-especial");
        EXPECT_EQ(s.UserID, "2000001234567");
    }
    EXPECT_EQ(ml.secretosRecibidos(), (std::vector<std::string>{"a&b#c%d+e", "a&b#c%d+e"}));
    EXPECT_EQ(ml.solicitudes(Ruta::Token)[0].queryParam("client_id"), "cliente3");
}

// Wrong and empty secrets turn into the user-facing credentials message. An HTML body is quoted
// after "Error 1001 - ", and any other message is kept as sent.
TEST_F(AccountCheckTest, ARefusedTokenRequestIsStatusAndReason) {
    struct Case {
        const char* label;
        std::string secret;  // the fake knows "secreto-1"
        std::vector<Reply> guion;
        std::string error;
    };
    const std::string html = FakeMercadoLibre::html(500).body;
    const Case cases[] = {
        {"wrong secret", "otro", {}, "Código: 401.\r Problema: Client_id o Secret no válidos."},
        {"missing parameters", "", {}, "Código: 400.\r Problema: Client_id o Secret no válidos."},
        {"HTML page", "secreto-1", {FakeMercadoLibre::html(500)}, "Código: 500.\r Problema: Error 1001 - " + html},
        {"other message", "secreto-1", {Reply::json(403, R"({"message":"blocked_by_policy"})")},
         "Código: 403.\r Problema: blocked_by_policy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ctx.mEventos.clear();
        ctx.gLogEvento.clear();
        MercadoLibreSettings& s = cuentaValida(1);
        s.Secret = c.secret;
        ml.guion(Ruta::Token, c.guion);

        const ValidacionML v = ValidacionesMercadoLibre(ctx, 1);

        EXPECT_EQ(v.Error, c.error);
        EXPECT_EQ(s.Access_token, "");
        EXPECT_TRUE(registrado("**-Error al solicitar el acceso a Mercado Libre: " + c.error));
        EXPECT_NE(ctx.gLogEvento.find("Error al solicitar el acceso a Mercado Libre: " + c.error + "\r"),
                  std::string::npos);
    }
}

TEST_F(AccountCheckTest, AnUnreadableGrantIsAFailureWithMailAndNoToken) {
    conCorreo();
    const std::string clave = "APP_USR-no-debe-verse";
    // The first reply is an HTML page with status 200, which is not an object. The second is a
    // grant without user_id. Each fails in the catch and sends one mail.
    ml.guion(Ruta::Token, {FakeMercadoLibre::html(200), Reply::json(200, R"({"access_token":")" + clave + R"("})")});

    for (const char* caso : {"not an object", "without user_id"}) {
        SCOPED_TRACE(caso);
        ctx.mEventos.clear();
        MercadoLibreSettings& s = cuentaValida(1);
        const ValidacionML v = ValidacionesMercadoLibre(ctx, 1);

        // Error stays empty, because these failures go through the catch and not through the
        // refused-request branch.
        EXPECT_EQ(v.Error, "");
        EXPECT_EQ(s.Access_token, "");
        EXPECT_EQ(s.UserID, "");
        const auto& log = ctx.mEventos.lines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_TRUE(log[1].starts_with("6-Error al verificar permisos: ")) << log[1];
        if (std::string(caso) == "not an object") {
            EXPECT_EQ(log[1], "6-Error al verificar permisos: Respuesta incorrecta.");
            EXPECT_EQ(v.Error2, "Respuesta incorrecta.");
        }
    }
    const auto mails = sink->messages();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].header("Subject"), "Error de sincronización");
    EXPECT_NE(mails[0].body.find("Respuesta incorrecta."), std::string::npos);
    // The token from the partial grant must appear in neither the mail nor the event log.
    for (const auto& m : mails) EXPECT_EQ(m.data.find(clave), std::string::npos);
    EXPECT_EQ(ctx.mEventos.text().find(clave), std::string::npos);
}

TEST_F(AccountCheckTest, WithoutAMailAccountTheFailureSaysSo) {
    cuentaValida(1);
    // A dropped connection is a transport failure at step 6. Without a mail account, the mailer
    // adds its own line, which makes three lines.
    ml.guion(Ruta::Token, {Reply::dropped()});

    ValidacionesMercadoLibre(ctx, 1);

    const auto& log = ctx.mEventos.lines();
    ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
    EXPECT_TRUE(log[1].starts_with("6-Error al verificar permisos: Connection lost due to ")) << log[1];
    EXPECT_EQ(log[2], "No se ha configurado una cuenta para el envío de notificaciones.");
    EXPECT_TRUE(ctx.gLogEvento.find("Error al verificar permisos: Connection lost due to ") != std::string::npos);
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
