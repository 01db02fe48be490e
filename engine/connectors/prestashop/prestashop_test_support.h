#pragma once
// Test fixture of the PrestaShop connector: the connector base (engine/connectors/common/
// pull_test_support.h) with the account row "PS" (its URL and key stored too), the settings the loader
// would give it, the fake relay under its real host name and the fake shop webservice under
// "tienda.example.com".
#include <memory>
#include <string>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/prestashop/prestashop_orders.h"
#include "tests/support/fake_prestashop.h"

namespace sorvex::engine::prestashop::test {

namespace seed = testkit::seed;
using testkit::FakePrestaShopRelay;
using testkit::FakePrestaShopShop;
using testkit::Reply;
using Json = nlohmann::json;

inline const std::string kClave = "K3y>>ps";  // its store value holds a "+"
inline const std::string kTiendaUrl = "tienda.example.com/";

class PrestaShopTest : public connectors::test::ConnectorTest {
protected:
    FakePrestaShopRelay relevo;
    FakePrestaShopShop tienda{kClave};
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 2000,
                                                  .connectTo = {relevo.connectTo("relevo.sorvex.mx"),
                                                                tienda.connectTo("tienda.example.com")}}};
    int idTienda = 0;

    PrestaShopTest() {
        idTienda = cuenta("PS");
        ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET URL = :U, ACCESS_TOKEN = :K WHERE TIENDA_LINEA_ID = :T",
                {{"U", kTiendaUrl}, {"K", kClave}, {"T", idTienda}});
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);

        PrestaShopSettings& ps = ctx.stores.prestaShop;
        ps.enabled = true;
        ps.Token = kClave;
        ps.URL = kTiendaUrl;
        ps.TipoDocto = "O";
        ps.NueCliConsigPed = "N";
        ps.CajaID = static_cast<int>(caja);
        ps.CajeroID = static_cast<int>(cajero);
        ps.IdAlmacen = static_cast<int>(almacen);
        ps.Serie = "PE";
        ps.CompUni = "N";
        ps.AgregarSerieLote = "N";
        ps.NoSincImg = "S";
        ps.TipoStock = "E";
        ps.AgregaNotas = "NA";
        ps.RolClaveID = static_cast<int>(seed::kPrincipalKeyRole);
        relevo.setShop("https://" + kClave + "@" + kTiendaUrl);
        periodos(ctx);
    }

    const EngineContext& contexto() const override { return ctx; }
    PrestaShopSettings& cfg() { return ctx.stores.prestaShop; }
    connectors::ResultadoPull corre(int lTipo = 2) { return DocumentosPrestaShop(ctx, lTipo); }
};

}  // namespace sorvex::engine::prestashop::test
