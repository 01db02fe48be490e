// The Linio order pull against its floor: N orders from the fake Seller Center on loopback (no delay)
// written into a fresh company database by DocumentosLinio, and in the same run the document writer
// alone writing N orders into another fresh copy, plus the very requests the pull sent, sent again bare
// to the same fake. The fake counts both sides' requests; the program fails when the counts differ.
// Prints the time per order of each and the pull's share of the combined rate for each of 3 rounds,
// then the verdict on the median round (bench/verdict.h). Target: at least 70%. Beside it, the pull's
// cost after an earlier run's 3,000 orders against a new company's: no target (see README.md).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "bench/replay.h"
#include "bench/statement_clock.h"
#include "bench/store_bench.h"
#include "engine/connectors/linio/linio_orders.h"
#include "tests/support/fake_linio.h"
#include "tests/support/fake_ui.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Timing;

namespace {

constexpr int kHistoria = 3000;  // orders pulled by an earlier run, for the history point

net::HttpClientSettings http(const testkit::FakeLinio& linio) {
    return {.caFile = testkit::testCaFile(), .timeoutMs = 60000,
            .connectTo = {linio.connectTo("sellercenter.example.com")}};
}

void settings(engine::LinioSettings& l, const bench::StoreCompany& c) {
    l.enabled = true;
    l.URL = "https://sellercenter.example.com/";
    l.CliIden = "linio@example.com";
    l.Key = "clave-linio";
    l.TipoDocto = "O";
    l.NueCliConsig = "N";
    l.CajaID = static_cast<int>(c.caja);
    l.CajeroID = static_cast<int>(c.cajero);
    l.IdAlmacen = static_cast<int>(c.almacen);
    l.CompUni = "N";
    l.AgregarSerieLote = "N";
    l.NoSincImg = "S";
    l.TipoStock = "E";
}

// One pull of the orders `linio` holds into `conn`'s database, timed; `n` orders are expected.
// With `perfil`, each statement's time goes there.
Timing pullInto(std::unique_ptr<db::Connection>& conn, const bench::StoreCompany& c, testkit::FakeLinio& linio, int n,
                bench::Verdict& verdict, bench::StatementTimes* perfil = nullptr) {
    testkit::FakeUi ui;
    engine::EngineContext ctx{ui, http(linio)};
    ctx.connection = std::move(conn);
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    settings(ctx.stores.linio, c);
    ctx.dbdtpFechaIni = db::Timestamp::date(2024, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2024, 3, 3);
    linio.store().clearRequests();
    std::optional<bench::StatementClock> reloj;
    if (perfil) reloj.emplace(*ctx.connection, *perfil);
    bench::Stopwatch sw;
    const auto r = engine::linio::DocumentosLinio(ctx, 2);
    const Timing t = sw.stop();
    reloj.reset();
    if (!verdict.work("orders written by the pull:", r.creados, n)) std::fprintf(stderr, "%s\n", ctx.mEventos.text().c_str());
    ctx.trTrans.reset();
    conn = std::move(ctx.connection);
    return t;
}

// The pull of `linio`'s n orders into a fresh company; with `anteriores`, into one where an earlier run
// pulled `historia` other orders first (their documents, processed marks and staged rows in place).
Timing pull(bench::Verdict& verdict, testkit::FakeLinio& linio, int n, testkit::FakeLinio* anteriores = nullptr,
            int historia = 0, bench::StatementTimes* perfil = nullptr) {
    bench::FreshCompany<bench::StoreCompany> fresh([](db::Transaction& tr) { return bench::seedStoreCompany(tr, "L", 1); });
    if (anteriores) pullInto(fresh.conn, fresh.company, *anteriores, historia, verdict);
    return pullInto(fresh.conn, fresh.company, linio, n, verdict, perfil);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    testkit::FakeLinio linio;
    for (int i = 1; i <= n; ++i)
        linio.addOrder(testkit::FakeLinio::order(std::to_string(1000 + i)), {testkit::FakeLinio::item("SKU-1", "100", "1")});

    // A short run of the writer first, not counted: the first side of a run would pay the database
    // server's warm-up.
    bench::writeOrders(20, "L", "Linio");
    testkit::FakeLinio anteriores;
    for (int i = 1; i <= kHistoria; ++i)
        anteriores.addOrder(testkit::FakeLinio::order(std::to_string(100000 + i)), {testkit::FakeLinio::item("SKU-1", "100", "1")});
    bench::Verdict verdict("pull rate / (writer + its requests) rate", {70});
    std::vector<double> crecimiento, crecimientoCpu;
    for (int round = 1; round <= bench::kRounds; ++round) {
        std::printf("round %d\n", round);
        const Timing p = pull(verdict, linio, n);
        const std::vector<testkit::RecordedRequest> enviadas = linio.store().requests();
        const Timing conHistoria = pull(verdict, linio, n, &anteriores, kHistoria);
        const Timing w = bench::writeOrders(n, "L", "Linio", &verdict);
        linio.store().clearRequests();
        const Timing q = bench::replay(net::HttpClient(http(linio)), enviadas);
        bench::sameRequests(verdict, enviadas.size(), linio.store().requests().size());
        verdict.round(bench::report("order", n, "pull:", p, "document writer:", w, q));
        crecimiento.push_back(conHistoria.wall / p.wall);
        crecimientoCpu.push_back(conHistoria.cpu / p.cpu);
        std::printf("pull after %d orders: %8.3f ms per order (CPU %.3f ms)\n", kHistoria, conHistoria.wall / n * 1000,
                    conHistoria.cpu / n * 1000);
    }
    // The growth with the history has no target: it is the ERP's (README.md), as the pass below shows.
    std::printf("after history / new company: %.2f (CPU %.2f; median of %d rounds; no target)\n",
                bench::median(crecimiento), bench::median(crecimientoCpu), bench::kRounds);
    bench::StatementTimes nueva, historica;
    pull(verdict, linio, n, nullptr, 0, &nueva);
    pull(verdict, linio, n, &anteriores, kHistoria, &historica);
    bench::printGrowth(nueva, historica, n);
    return verdict.finish();
}
