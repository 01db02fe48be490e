// The worker inside the engine's runs: closing the window in the middle of a pull; a catalogue the
// shop answers with a page instead of JSON, as the run's stored log quotes it.
#include "engine/connectors/woocommerce/woocommerce_worker.h"

#include "engine/connectors/woocommerce/woocommerce_test_support.h"
#include "engine/core/engine_test_support.h"
#include "platform/text/latin1.h"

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

    // The lines of the last stored run log.
    std::vector<std::string> lineasDelUltimoLog() {
        const std::vector<std::string> logs = filas("SELECT \"LOG\" FROM ZELTAR_LOG ORDER BY LOG_ID");
        std::vector<std::string> lineas;
        if (logs.empty()) return lineas;
        std::string_view resto = logs.back();
        for (size_t fin; (fin = resto.find("\r\n")) != std::string_view::npos; resto.remove_prefix(fin + 2))
            lineas.emplace_back(resto.substr(0, fin));
        lineas.emplace_back(resto);
        return lineas;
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

// A shop whose catalogue page is a web page (an error page, a PHP notice): the run ends and its log
// quotes the reply, a short one whole and a page of a megabyte on one line cut at 2,000 characters with
// its size.
TEST_F(WooCommerceDriverTest, AnUnreadableCatalogueIsQuotedInTheStoredLogAtABoundedLength) {
    Engine& engine = arrancaConWooCommerce();
    const std::string pagina = "<!DOCTYPE html><html><body>" + std::string(1 << 20, 'x') + "</body></html>";
    struct Caso {
        std::string respuesta;
        std::string cita;
    };
    const std::string cita = pagina.substr(0, 2000) + " ... (" + std::to_string(pagina.size()) + " bytes)";
    for (const Caso& c : {Caso{"<html>caída</html>", "<html>caída</html>"}, Caso{pagina, cita}}) {
        SCOPED_TRACE(c.respuesta.size());
        tienda.script(FakeWooCommerce::Route::Catalogue, {Reply{.status = 200, .body = c.respuesta}});
        engine.btnSincArtClick();
        const std::vector<std::string> lineas = lineasDelUltimoLog();
        const auto falla = std::find(lineas.begin(), lineas.end(), "No se encontraron productos");
        ASSERT_GE(lineas.end() - falla, 4);
        EXPECT_EQ(falla[1], "https://tienda.example.com/wc-api/v3/products?page=1&per_page=10&consumer_key=***&"
                            "consumer_secret=***");
        // As the Latin-1 log column keeps it: the marker's ellipsis is stored as "?".
        EXPECT_EQ(falla[2], text::latin1ToUtf8(text::utf8ToLatin1(c.cita)));
        EXPECT_TRUE(falla[3].starts_with("La respuesta no es un JSON válido")) << falla[3];
        for (const std::string& l : lineas) EXPECT_LE(l.size(), 2100u);
    }
}

}  // namespace
}  // namespace sorvex::engine::woocommerce::test
