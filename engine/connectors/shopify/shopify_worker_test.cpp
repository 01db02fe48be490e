// A Shopify account as the program carries it: the real settings load (with its token request when the
// account uses client credentials) and the engine's own document and article runs, whether the account
// stores the shop's name, its host, or its address as the browser shows it.
#include "engine/connectors/shopify/shopify_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/connectors/shopify/shopify_article_account.h"
#include "engine/core/engine_test_support.h"
#include "engine/core/settings_loader.h"
#include "platform/text/reply_quote.h"
#include "tests/support/fake_shopify.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::testing {
namespace {

using testkit::FakeShopify;
using testkit::Reply;

struct TiendaGuardada {
    const char* nombre;
    const char* url;          // the account's URL as stored
    bool credencialesCliente;  // TIPO_ACCESO 'C' (token asked at every load), else a stored token ('T')
    friend void PrintTo(const TiendaGuardada& t, std::ostream* os) { *os << t.nombre; }
};

class ShopifyWorkerTest : public EngineTest, public ::testing::WithParamInterface<TiendaGuardada> {
protected:
    FakeShopify shop;

    void cuenta(const TiendaGuardada& t) {
        auto c = db_.connect();
        db::Transaction tr(*c);
        tr.start();
        testkit::StoreColumns acceso = {{"URL", std::string(t.url)}};
        if (t.credencialesCliente)
            acceso.insert(acceso.end(), {{"TIPO_ACCESO", std::string("C")}, {"SECRET", std::string("secreto")}});
        else
            acceso.insert(acceso.end(), {{"TIPO_ACCESO", std::string("T")}, {"ACCESS_TOKEN", std::string("shpat_token")}});
        const int id = shopify::test::cuentaDeArticulos(tr, "S", acceso);
        if (t.credencialesCliente) {
            db::Query q(tr, "UPDATE ZELTAR_TIENDAS_LINEA SET \"KEY\" = 'cliente' WHERE TIENDA_LINEA_ID = :ID");
            q.setParam("ID", id);
            q.execute();
        }
        tr.commit();
    }

    // The engine with its web client pointed at the fake for the shop's host only: a request to any
    // other host finds no server.
    Engine& arrancaConLaTienda() {
        if (!fs::exists(archivoConexion())) escribeConexion();
        engine_ = std::make_unique<Engine>(
            ui_, Engine::CargaAjustes([](EngineContext& ctx) { return ObtenerDatosTienda(ctx); }),
            Engine::Options{.carpetaPrograma = carpeta_,
                            .http = {.caFile = testkit::testCaFile(),
                                     .timeoutMs = 5000,
                                     .connectTo = {shop.connectTo("tienda.myshopify.com")}}});
        engine_->ctx().relojServidor = [this] { return reloj_; };
        EXPECT_TRUE(engine_->Conectar());
        EXPECT_TRUE(engine_->FormShow()) << ::testing::PrintToString(ui_.texts());
        engine_->workers().registrar(StoreKind::Shopify, 1, std::make_unique<shopify::ShopifyWorker>(engine_->ctx(), 1));
        return *engine_;
    }
};

TEST_P(ShopifyWorkerTest, TheShopsNameAndItsFullAddressReachTheSameShop) {
    const TiendaGuardada t = GetParam();
    cuenta(t);
    shop.addLocation(9001, "Almacén general");
    shop.addOrder(FakeShopify::order(1001, "#1001"));
    shop.setWriteReply(Reply::json(
        201, R"({"product":{"id":501,"variants":[{"id":5010,"product_id":501,"inventory_item_id":50100}]}})"));
    Engine& engine = arrancaConLaTienda();
    EngineContext& ctx = engine.ctx();
    engine.setPeriodoManual({2024, 3, 1, 0, 0, 0, 0}, {2024, 3, 5, 0, 0, 0, 0});
    engine.btnSincDocClick();
    EXPECT_EQ(ctx.stores.shopify[0].URLAcceso, "https://tienda.myshopify.com/admin/api/2023-01");
    EXPECT_TRUE(ctx.mEventos.contains("Se crearon 1 documento(s)")) << ctx.mEventos.text();
    engine.btnSincArtClick();
    EXPECT_TRUE(ctx.mEventos.contains("  El artículo Playera se creó correctamente.")) << ctx.mEventos.text();

    const auto tokens = shop.requestsOf(FakeShopify::Route::Token);
    EXPECT_EQ(tokens.empty(), !t.credencialesCliente);
    const auto pedidos = shop.requestsOf(FakeShopify::Route::Orders);
    ASSERT_FALSE(pedidos.empty());
    EXPECT_THAT(pedidos[0].path(), ::testing::StartsWith("/admin/api/2023-01/"));
    const auto escritos = shop.requestsOf(FakeShopify::Route::Write);
    ASSERT_EQ(escritos.size(), 1u);
    EXPECT_EQ(escritos[0].method, "POST");
    EXPECT_EQ(escritos[0].path(), "/admin/api/2023-01/products.json");
    for (const auto& r : shop.store().requests()) {
        EXPECT_EQ(r.header("Host"), "tienda.myshopify.com") << r.method << " " << r.path();
        EXPECT_EQ(r.header("X-Shopify-Access-Token").value_or(""),
                  r.path() == "/admin/oauth/access_token" ? "" : "shpat_token")
            << r.path();
    }
}

// An order whose name is a megabyte: every stored line keeps at most the shared length and the size of
// what it cut, and the next order is written.
TEST_F(ShopifyWorkerTest, AnOrderNameOfAMegabyteIsStoredBounded) {
    cuenta({"nombre_con_token", "tienda", false});
    shop.addLocation(9001, "Almacén general");
    shop.addOrder(FakeShopify::order(1001, "#" + std::string((1 << 20) - 1, '9')));
    shop.addOrder(FakeShopify::order(1002, "#1002"));
    Engine& engine = arrancaConLaTienda();
    engine.setPeriodoManual({2024, 3, 1, 0, 0, 0, 0}, {2024, 3, 5, 0, 0, 0, 0});
    engine.btnSincDocClick();
    EXPECT_TRUE(engine.ctx().mEventos.contains("Se crearon 1 documento(s)"));
    EXPECT_GE(lineasGuardadasCon("(1048576 bytes)", text::kCitaRespuesta + 200), 1);
}

INSTANTIATE_TEST_SUITE_P(Tiendas, ShopifyWorkerTest,
                         ::testing::Values(TiendaGuardada{"nombre_con_token", "tienda", false},
                                           TiendaGuardada{"nombre_con_credenciales", "tienda", true},
                                           TiendaGuardada{"direccion_con_token", "tienda.myshopify.com", false},
                                           TiendaGuardada{"direccion_con_credenciales", "tienda.myshopify.com", true},
                                           TiendaGuardada{"direccion_del_navegador_con_token",
                                                          "https://tienda.myshopify.com/", false},
                                           TiendaGuardada{"direccion_del_navegador_con_credenciales",
                                                          " https://tienda.myshopify.com/admin ", true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace sorvex::engine::testing
