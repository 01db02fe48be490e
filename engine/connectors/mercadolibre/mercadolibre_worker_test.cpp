// The worker inside the engine's document run: the driver calls the enabled accounts in order.
#include "engine/connectors/mercadolibre/mercadolibre_worker.h"

#include <gmock/gmock.h>

#include "engine/core/engine_test_support.h"
#include "platform/text/reply_quote.h"
#include "tests/support/fake_mercadolibre.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

using testkit::FakeMercadoLibre;

// Engine fixture with three Mercado Libre accounts on a fake server, of which only stores M and M3
// are enabled.
class DocumentRunTest : public engine::testing::EngineTest {
protected:
    FakeMercadoLibre ml;

    Engine& arrancaConMercadoLibre() {
        escribeConexion();
        for (int cuenta = 1; cuenta <= 3; ++cuenta) {
            const std::string n = std::to_string(cuenta);
            // Account n is the fake's client "cliente" + n with seller "77000" + n; for example,
            // account 3 is cliente3 with seller 770003.
            ml.aplicacion({.clientId = "cliente" + n, .secret = "secreto-" + n, .token = "APP-" + n, .userId = "77000" + n});
            // Store rows 9001 to 9003 carry codes M, M2 and M3; account 1 alone has no digit.
            ejecuta("INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                    "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, PRECIO_EMPRESA_ID) VALUES (" +
                    std::to_string(9000 + cuenta) + ", 'S', '" + (cuenta == 1 ? "M" : "M" + n) +
                    "', 'N', 'T', 'NA', 'N', 42)");
        }
        // Only M and M3 are enabled, so the runs below expect accounts 1 and 3 and never account
        // 2.
        activas_ = {"M", "M3"};
        engine_ = std::make_unique<Engine>(
            ui_,
            [this](EngineContext& ctx) {
                // After the stored settings load, each account's client id and secret are set to
                // match its fake application, and the document type is set to "O".
                const bool ok = carga(ctx);
                for (int cuenta = 1; cuenta <= 3; ++cuenta) {
                    MercadoLibreSettings& s = ctx.stores.mercadoLibre[cuenta - 1];
                    s.IdenClienteID = "cliente" + std::to_string(cuenta);
                    s.Secret = "secreto-" + std::to_string(cuenta);
                    s.TipoDocto = "O";
                }
                return ok;
            },
            Engine::Options{.carpetaPrograma = carpeta_, .http = ml.clientSettings()});
        // Pins the engine's server clock to the fixture's reloj_.
        engine_->ctx().relojServidor = [this] { return reloj_; };
        EXPECT_TRUE(engine_->Conectar());
        EXPECT_TRUE(engine_->FormShow()) << ::testing::PrintToString(ui_.texts());
        // Workers are registered for all three accounts; the driver picks which ones run.
        for (int cuenta = 1; cuenta <= 3; ++cuenta)
            engine_->workers().registrar(StoreKind::MercadoLibre, cuenta,
                                         std::make_unique<MercadoLibreWorker>(engine_->ctx(), cuenta));
        return *engine_;
    }
};

TEST_F(DocumentRunTest, AccountsOneAndThreeArePulledInOrderEachWithItsOwnToken) {
    Engine& engine = arrancaConMercadoLibre();

    engine.btnSincDocClick();

    std::vector<std::string> clientes;
    // One token request per enabled account, account 1 first.
    for (const auto& r : ml.solicitudes(FakeMercadoLibre::Ruta::Token)) clientes.push_back(*r.queryParam("client_id"));
    EXPECT_EQ(clientes, (std::vector<std::string>{"cliente1", "cliente3"}));
    std::vector<std::string> vendedores;
    for (const auto& r : ml.solicitudes(FakeMercadoLibre::Ruta::Busqueda)) vendedores.push_back(*r.queryParam("seller"));
    // Two order searches per enabled account, each with that account's seller id.
    EXPECT_EQ(vendedores, (std::vector<std::string>{"770001", "770001", "770003", "770003"}));
    // One document-run log row (TIPO D) per enabled store, 9001 before 9003.
    EXPECT_EQ(filas("SELECT TIENDA_ID, TIPO FROM ZELTAR_LOG_EVENTOS ORDER BY LOG_EVENTO_ID"),
              (std::vector<std::string>{"9001 | D", "9003 | D"}));
}

// An order id of a megabyte of digits: the order is refused as no plain id, and every stored line (the
// run's log and the store log) keeps at most the shared length and the size of what it cut.
TEST_F(DocumentRunTest, AnOrderIdOfAMegabyteIsStoredBounded) {
    Engine& engine = arrancaConMercadoLibre();
    // One order whose id is 1 << 20 = 1048576 sevens.
    ml.ordenes("770001", {FakeMercadoLibre::orden({.id = std::string(1 << 20, '7'), .sellerId = "770001"})});

    engine.btnSincDocClick();

    EXPECT_TRUE(engine.ctx().mEventos.contains(std::string(textos::kOrdenNoValida))) << engine.ctx().mEventos.text().substr(0, 3000);
    // At least two stored lines must name the cut size, 1048576 bytes, and be no longer than the
    // quote length plus 200.
    EXPECT_GE(lineasGuardadasCon("(1048576 bytes)", text::kCitaRespuesta + 200), 2) << "the run's log and the store log";
}

TEST_F(DocumentRunTest, ArticleRunCallsThePushesOfEachAccountInOrderEachWithItsOwnToken) {
    Engine& engine = arrancaConMercadoLibre();

    engine.btnSincArtClick();

    // Catalogue, article, variant and duplicate pushes: one token request each, account 1 first.
    std::vector<std::string> clientes;
    // Four token requests per account: cliente1 four times, then cliente3 four times.
    for (const auto& r : ml.solicitudes(FakeMercadoLibre::Ruta::Token)) clientes.push_back(*r.queryParam("client_id"));
    EXPECT_EQ(clientes, (std::vector<std::string>{"cliente1", "cliente1", "cliente1", "cliente1", "cliente3",
                                                  "cliente3", "cliente3", "cliente3"}));
    std::vector<std::string> marcas;
    // Keeps only the catalogue, article and variant marker lines, in log order.
    for (const std::string& l : engine.ctx().mEventos.lines())
        if (l.rfind("Catálogos Mercado libre Cuenta", 0) == 0 ||
            l == "No se encontraron artículos modificados en el período seleccionado." ||
            l == "No se encontraron variantes con cambios en el periodo indicado.")
            marcas.push_back(l);
    const std::vector<std::string> cuenta1 = {
        "Catálogos Mercado libre Cuenta 1.", "No se encontraron artículos modificados en el período seleccionado.",
        "No se encontraron artículos modificados en el período seleccionado.",
        "No se encontraron variantes con cambios en el periodo indicado.", "Catálogos Mercado libre Cuenta 1.",
        "No se encontraron artículos modificados en el período seleccionado."};
    std::vector<std::string> esperadas = cuenta1;
    // Account 3's expected lines are account 1's with each catalogue line renamed. The test on a
    // trailing period plus "Cuenta 1" matches only the catalogue lines.
    for (std::string l : cuenta1) {
        if (l.back() == '.' && l.find("Cuenta 1") != std::string::npos) l = "Catálogos Mercado libre Cuenta 3.";
        esperadas.push_back(l);
    }
    EXPECT_EQ(marcas, esperadas) << engine.ctx().mEventos.text();
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
