// The engine after its company database went away: the attachment ended from a second attachment (as
// a server restart or a network cut does), while idle, in the middle of an order run, between the
// run's commit and its queue row's update, and with the database file away for a while. Driven by the engine's own ticks, with the program's connectors and
// the real settings load against a fake Shopify shop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/app/conectores.h"
#include "engine/app/shopify_orders_test_support.h"
#include "engine/core/engine_test_support.h"
#include "engine/core/settings_loader.h"
#include "tests/support/fake_shopify.h"
#include "tests/support/rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::testing {
namespace {

using testkit::FakeShopify;

constexpr int kPedidos = 5;

struct CasoPerdida {
    const char* nombre;
    int64_t pedidoDelCorte;  // the attachment ends when this order's look-up reaches the shop; 0: while idle
    int ticksSinBase;        // ticks of each timer with the database file away after the loss
    bool alRegistrar = false;  // the attachment ends as the run's queue row is about to be updated
};

class ReconexionTest : public EngineTest, public ::testing::WithParamInterface<CasoPerdida> {
protected:
    // Five orders in the period; the account asks the shop for each order's location, so a hold on
    // that request stops the run between two orders.
    void preparaTienda() {
        for (int i = 1; i <= kPedidos; ++i)
            shop_.addOrder(FakeShopify::order(1000 + i, "#" + std::to_string(1000 + i)));
        auto c = db_.connect();
        db::Transaction tr(*c);
        tr.start();
        cuentaShopifyDePedidos(tr, {{"TIPO_ACCESO", std::string("T")},
                                    {"ACCESS_TOKEN", std::string("shpat_token")},
                                    {"STOCK_X_ALMACEN", std::string("S")}});
        tr.commit();
    }

    // Started in automatic mode with the program's connectors; every event-log line is kept, since
    // each run empties the log.
    void arrancaAutomatico() {
        reloj_ = {2024, 3, 3, 10, 0, 0, 0};
        frecuencia(1, "P", "M", 60);
        frecuencia(2, "A", "H", 0, {"23:59"});
        arranca([](EngineContext& ctx) { return ObtenerDatosTienda(ctx); });
        EngineContext& ctx = engine_->ctx();
        // The shop's hold ends the attachment while the engine waits for its reply: no time-out to race.
        ctx.http = net::HttpClient(net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                           .timeoutMs = 600000,
                                                           .connectTo = {shop_.connectTo("tienda.myshopify.com")}});
        ctx.mEventos.setListener([this](const std::string& l) { lineas_.push_back(l); });
        app::registraConectores(*engine_);
        engine_->Iniciar();
    }

    // The engine's attachment ended; with `apartaBase` the database file is then moved away, so no new
    // attachment can be made until it is back.
    void cortaConexion(int64_t id, bool apartaBase) {
        terminaConexion(id);
        if (apartaBase) {
            testkit::closeReader(db_.path().string());
            fs::rename(db_.path(), aparte());
        }
    }
    fs::path aparte() const { return db_.path().string() + ".aparte"; }

    // Distinct lines with the fragment: a run's log opens with the outage's lines again.
    int cuenta(std::string_view fragmento) const {
        const std::set<std::string> distintas(lineas_.begin(), lineas_.end());
        return static_cast<int>(std::count_if(distintas.begin(), distintas.end(), [&](const std::string& l) {
            return l.find(fragmento) != std::string::npos;
        }));
    }

    FakeShopify shop_;
    std::vector<std::string> lineas_;
};

TEST_P(ReconexionTest, LaConexionVuelveSolaYCadaPedidoQuedaEscritoUnaVez) {
    const CasoPerdida caso = GetParam();
    preparaTienda();
    arrancaAutomatico();
    EngineContext& ctx = engine_->ctx();
    engine_->GrabaEjecuciones("DOC", reloj_.addMinutes(-1));
    ASSERT_EQ(cola(), std::vector<std::string>{"DOC | N | 2024-03-03 09:59:00"});

    const int64_t id = idConexionMotor();
    std::atomic<bool> cortada = false;
    std::string falloDelCorte;
    const std::string ruta =
        "/admin/api/2023-01/orders/" + std::to_string(caso.pedidoDelCorte) + "/fulfillment_orders.json";
    if (caso.alRegistrar) {
        // The orders are committed by then; only the queue row's record is still to be written.
        ctx.connection->setStatementObserver([&](const std::string& sql) {
            if (cortada || !sql.starts_with("UPDATE ZELTAR_LOG SET ESTATUS")) return;
            cortaConexion(id, caso.ticksSinBase > 0);
            cortada = true;
        });
    } else if (caso.pedidoDelCorte == 0) {
        cortaConexion(id, caso.ticksSinBase > 0);
        cortada = true;
    } else {
        // The engine waits for this reply meanwhile, between two orders of its run.
        shop_.store().setHold([&](const testkit::RecordedRequest& r) {
            if (r.path() != ruta || cortada) return;
            try {
                cortaConexion(id, caso.ticksSinBase > 0);
            } catch (const std::exception& e) {
                falloDelCorte = e.what();  // on the fake's thread: reported by the test, not thrown there
            }
            cortada = true;
        });
    }

    // The first tick finds the attachment gone (the run cut, or the queue unreadable) and drops it.
    const size_t antes = lineas_.size();
    engine_->tEjecutaEventoTimer();
    ASSERT_TRUE(cortada) << ::testing::PrintToString(lineas_);
    ASSERT_EQ(falloDelCorte, "");
    EXPECT_FALSE(ctx.connected());
    ASSERT_EQ(cuenta(textos::kConexionPerdida), 1) << ::testing::PrintToString(lineas_);
    if (caso.alRegistrar) {
        EXPECT_EQ(cuenta("Se crearon 5 documento(s)"), 1) << ::testing::PrintToString(lineas_);
    } else if (caso.pedidoDelCorte != 0) {
        // The cut run had written the orders before the cut, in its own transaction.
        const auto creados = std::find_if(lineas_.begin() + antes, lineas_.end(),
                                          [](const std::string& l) { return l.starts_with("Documento creado: PE0000001"); });
        EXPECT_NE(creados, lineas_.end()) << ::testing::PrintToString(lineas_);
    }
    if (caso.ticksSinBase == 0) {
        EXPECT_EQ(cola(), std::vector<std::string>{"DOC | N | 2024-03-03 09:59:00"});
    }

    // While the database cannot be opened, no tick adds a line.
    const size_t trasPerdida = lineas_.size();
    for (int i = 0; i < caso.ticksSinBase; ++i) {
        engine_->VerificaEventos();
        engine_->tEjecutaEventoTimer();
        reloj_ = reloj_.addSeconds(30);
        ui_.advance(kPausaMaxima);
    }
    EXPECT_EQ(lineas_.size(), trasPerdida) << ::testing::PrintToString(lineas_);
    EXPECT_FALSE(ctx.connected());
    if (caso.ticksSinBase > 0) fs::rename(aparte(), db_.path());

    // The next tick attaches again and takes the queued run, which writes every order.
    ui_.advance(kPausaMaxima);
    engine_->tEjecutaEventoTimer();
    EXPECT_TRUE(ctx.connected());
    EXPECT_EQ(cuenta(textos::kConexionRestablecida), 1) << ::testing::PrintToString(lineas_);
    EXPECT_EQ(cuenta(textos::kConexionPerdida), 1);
    EXPECT_EQ(cuenta("Error al generar eventos."), 0);
    EXPECT_EQ(cola(), std::vector<std::string>{"DOC | P | 2024-03-03 09:59:00"});
    EXPECT_TRUE(engine_->cola().empty());

    std::vector<std::string> marcas, folios;
    for (int i = 1; i <= kPedidos; ++i) {
        marcas.push_back("#" + std::to_string(1000 + i));
        folios.push_back("PE000000" + std::to_string(i));
    }
    EXPECT_EQ(filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA"), marcas);
    EXPECT_EQ(filas("SELECT FOLIO FROM DOCTOS_VE ORDER BY FOLIO"), folios);

    // The row's stored log tells the outage: the loss, then the return, then the run; a run cut after
    // its commit keeps what it wrote, so every written document is in the stored log.
    const std::vector<std::string> logs = filas("SELECT LOG FROM ZELTAR_LOG ORDER BY LOG_ID");
    ASSERT_EQ(logs.size(), 1u);
    const std::string& log = logs[0];
    const size_t perdida = log.find(textos::kConexionPerdida);
    const size_t vuelta = log.find(textos::kConexionRestablecida);
    EXPECT_NE(perdida, std::string::npos) << log;
    EXPECT_LT(perdida, vuelta) << log;
    EXPECT_EQ(log.find(textos::kConexionPerdida, perdida + 1), std::string::npos) << log;
    for (const std::string& folio : folios) EXPECT_NE(log.find("Documento creado: " + folio), std::string::npos) << log;
    if (caso.alRegistrar) {
        const size_t cortada5 = log.find("Se crearon 5 documento(s)");
        EXPECT_LT(cortada5, perdida) << log;
        EXPECT_NE(log.find("Se crearon 0 documento(s)", vuelta), std::string::npos) << log;
    }

    // And the schedule goes on on the new attachment.
    engine_->VerificaEventos();
    EXPECT_EQ(cola(), (std::vector<std::string>{"DOC | P | 2024-03-03 09:59:00", "DOC | N | " +
                                                    reloj_.addMinutes(60).toString()}));
}

INSTANTIATE_TEST_SUITE_P(Perdidas, ReconexionTest,
                         ::testing::Values(CasoPerdida{"SinCorrida", 0, 0},
                                           CasoPerdida{"ACorridaEmpezada", 1003, 0},
                                           CasoPerdida{"ConLaBaseApartada", 0, 4},
                                           CasoPerdida{"ACorridaEmpezadaConLaBaseApartada", 1004, 3},
                                           CasoPerdida{"AlRegistrarLaCorrida", 0, 0, true},
                                           CasoPerdida{"AlRegistrarLaCorridaConLaBaseApartada", 0, 2, true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace sorvex::engine::testing
