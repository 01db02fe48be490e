// The worker inside the engine's document run: closing the window in the middle of a pull.
#include "engine/connectors/woocommerce/woocommerce_worker.h"

#include "engine/connectors/woocommerce/woocommerce_test_support.h"
#include "engine/core/engine_test_support.h"

namespace sorvex::engine::woocommerce::test {
namespace {

class WooCommerceDriverTest : public engine::testing::EngineTest, protected ErpWooCommerce {
protected:
    FakeWooCommerce tienda;

    net::HttpClientSettings http() const {
        return {.caFile = testkit::testCaFile(), .timeoutMs = 3000, .connectTo = {tienda.connectTo("tienda.example.com")}};
    }

    Engine& arrancaConWooCommerce() {
        {
            auto c = db_.connect();
            db::Transaction tr(*c);
            tr.start();
            siembra(tr);
            tr.commit();
        }
        escribeConexion();
        activas_ = {"O"};
        engine_ = std::make_unique<Engine>(
            ui_,
            [this](EngineContext& c) {
                const bool ok = carga(c);
                configura(c.stores.wooCommerce[0]);
                return ok;
            },
            Engine::Options{.carpetaPrograma = carpeta_, .http = http()});
        engine_->ctx().relojServidor = [this] { return reloj_; };
        EXPECT_TRUE(engine_->Conectar());
        EXPECT_TRUE(engine_->FormShow()) << ::testing::PrintToString(ui_.texts());
        engine_->workers().registrar(StoreKind::WooCommerce, 1, std::make_unique<WooCommerceWorker>(engine_->ctx(), 1));
        engine_->setPeriodoManual(db::Timestamp::date(2024, 3, 1), db::Timestamp::date(2024, 3, 5));
        return *engine_;
    }
};

TEST_F(WooCommerceDriverTest, ClosingAfterTheThirdOrderLeavesNothingAndTheRerunWritesEveryOrderOnce) {
    Engine& engine = arrancaConWooCommerce();
    for (const char* id : {"101", "102", "103", "104", "105"}) tienda.addOrder(WooCommerceOrders::order(id));
    bool hecho = false;
    ui_.onPump = [&] {
        if (hecho || !engine.ctx().mEventos.contains("Procesando venta 103")) return;
        hecho = true;
        ui_.answerNext(true);
        EXPECT_FALSE(engine.Cerrar_la_aplicacion());
    };
    engine.btnSincDocClick();

    EXPECT_TRUE(hecho);
    EXPECT_FALSE(engine.ctx().mEventos.contains("Procesando venta 104"));
    EXPECT_EQ(ui_.exitRequests(), 1);
    EXPECT_EQ(filas("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS"), std::vector<std::string>{"0"});
    EXPECT_EQ(filas("SELECT COUNT(*) FROM DOCTOS_PV"), std::vector<std::string>{"0"});
    EXPECT_EQ(filas("SELECT COUNT(*) FROM ZELTAR_DOCTOS_DET_TEMP"), std::vector<std::string>{"0"});

    // The next start of the program: every order once, folios from the first.
    ui_.onPump = nullptr;
    EngineContext otra(ui_, http());
    otra.connection = db_.connect();
    otra.trTrans = std::make_unique<db::Transaction>(*otra.connection);
    configura(otra.stores.wooCommerce[0]);
    otra.dbdtpFechaIniMan = db::Timestamp::date(2024, 3, 1);
    otra.dbdtpFechaFinMan = db::Timestamp::date(2024, 3, 5);
    EXPECT_EQ(DocumentosWooCommerce(otra, 1, 2).creados, 5) << otra.mEventos.text();
    EXPECT_EQ(filas("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"),
              std::vector<std::string>{"5 | 5"});
    EXPECT_EQ(filas("SELECT COUNT(*), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"),
              std::vector<std::string>{"5 | A00000001 | A00000005"});
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
