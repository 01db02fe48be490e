#pragma once
// Test fixture of the Amazon connector: the connector base (engine/connectors/common/
// pull_test_support.h) with the account row "AM", the settings the loader would give it, and the fake
// relay under its real host name.
#include <memory>
#include <string>

#include "engine/connectors/amazon/amazon_articles.h"
#include "engine/connectors/amazon/amazon_orders.h"
#include "engine/connectors/common/pull_test_support.h"
#include "tests/support/fake_amazon.h"
#include "tests/support/stalling_front.h"

namespace sorvex::engine::amazon::test {

namespace seed = testkit::seed;
using testkit::FakeAmazonRelay;
using testkit::Reply;
using Json = nlohmann::json;
using R = FakeAmazonRelay::Route;

// A refresh token with the characters a form would change ("|", "+", "/", "=").
inline const std::string kToken = "Atzr|a+b/c==";

class AmazonTest : public connectors::test::ConnectorTest {
protected:
    FakeAmazonRelay relevo;
    EngineContext ctx{ui, ajustesHttp(2000)};
    int idTienda = 0;

    AmazonTest() {
        idTienda = cuenta("AM");
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);

        AmazonSettings& a = ctx.stores.amazon;
        a.enabled = true;
        a.RefreschToken = kToken;
        a.IdenClienteID = "A3VENDEDOR";
        a.RolClaveID = static_cast<int>(seed::kPrincipalKeyRole);
        a.TipoStock = "E";
        a.SincTitulo = "NA";
        a.AgregaNotas = "NV";
        a.PrecioEnTienda = "N";
        a.StockTienda = "N";
        a.TipoDocto = "O";
        a.NueCliConsig = "N";
        a.CajaID = static_cast<int>(caja);
        a.CajeroID = static_cast<int>(cajero);
        a.IdAlmacen = static_cast<int>(almacen);
        a.Serie = "PE";
        a.CompUni = "N";
        a.AgregarSerieLote = "N";
        a.CreaProdEnPed = "N";
        a.DsctoExtra = "N";
        relevo.setToken(kToken);
        periodos(ctx);
    }

    net::HttpClientSettings ajustesHttp(long timeoutMs) const {
        return {.caFile = testkit::testCaFile(),
                .timeoutMs = timeoutMs,
                .connectTo = {relevo.connectTo("relevo.sorvex.mx")}};
    }
    // The relay reached through a front that leaves the connections `silenciosa` picks unanswered: each
    // of those requests fails with a time-out after 300 ms.
    std::unique_ptr<testkit::StallingFront> frente;
    void tiempoAgotadoEn(std::function<bool(int)> silenciosa) {
        frente = std::make_unique<testkit::StallingFront>(relevo.store().port(), std::move(silenciosa));
        ctx.http = net::HttpClient(net::HttpClientSettings{
            .caFile = testkit::testCaFile(), .timeoutMs = 300, .connectTo = {frente->connectTo("relevo.sorvex.mx")}});
    }

    const EngineContext& contexto() const override { return ctx; }
    AmazonSettings& cfg() { return ctx.stores.amazon; }
    connectors::ResultadoPull corre(int lTipo = 2) { return DocumentosAmazon(ctx, lTipo); }

    // Every line of the event log, the stored store logs and the mails must be free of the token.
    void sinToken(const std::string& texto) const { EXPECT_EQ(texto.find(kToken), std::string::npos) << texto; }
};

}  // namespace sorvex::engine::amazon::test
