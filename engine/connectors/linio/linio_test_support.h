#pragma once
// Test fixture of the Linio connector: the connector base (engine/connectors/common/
// pull_test_support.h) with the account row "L", the settings the loader would give it, the key
// "LIN-SKU-1" of key role 0 for SKU-1, and the fake Seller Center under "sellercenter.example.com".
#include <memory>
#include <string>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/linio/linio_api.h"
#include "engine/connectors/linio/linio_orders.h"
#include "tests/support/fake_linio.h"

namespace sorvex::engine::linio::test {

namespace seed = testkit::seed;
using testkit::FakeLinio;
using testkit::Reply;
using Json = nlohmann::json;

class LinioTest : public connectors::test::ConnectorTest {
protected:
    FakeLinio linio;
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 2000,
                                                  .connectTo = {linio.connectTo("sellercenter.example.com")}}};
    int idTienda = 0;

    LinioTest() {
        idTienda = cuenta("L");
        {
            auto c = database.connect();
            db::Transaction tr(*c);
            tr.start();
            seed::articleKey(tr, art1, "LIN-SKU-1", 0);  // the push sends the key of key role 0
            tr.commit();
        }
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);

        LinioSettings& l = ctx.stores.linio;
        l.enabled = true;
        l.URL = "https://sellercenter.example.com/";
        l.CliIden = "linio@example.com";
        l.Key = "clave-linio";
        l.TipoDocto = "O";
        l.NueCliConsig = "N";
        l.CajaID = static_cast<int>(caja);
        l.CajeroID = static_cast<int>(cajero);
        l.IdAlmacen = static_cast<int>(almacen);
        l.Serie = "PE";
        l.CompUni = "N";
        l.AgregarSerieLote = "N";
        l.NoSincImg = "S";
        l.TipoStock = "E";
        periodos(ctx);
    }

    const EngineContext& contexto() const override { return ctx; }
    LinioSettings& cfg() { return ctx.stores.linio; }
    connectors::ResultadoPull corre(int lTipo = 2) { return DocumentosLinio(ctx, lTipo); }
};

}  // namespace sorvex::engine::linio::test
