// The Linio order pull against its floor: N orders from the fake Seller Center on loopback (no delay)
// written into a fresh company database by DocumentosLinio, and in the same run the document writer
// alone writing N orders into another fresh copy, plus the very requests the pull sent, sent again bare
// to the same fake. The fake counts both sides' requests; the program fails when the counts differ.
// Prints the time per order of each and the pull's share of the combined rate. Target: at least 70%.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/replay.h"
#include "bench/store_bench.h"
#include "engine/connectors/linio/linio_orders.h"
#include "tests/support/fake_linio.h"
#include "tests/support/fake_ui.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Timing;

namespace {

constexpr int kHistoria = 3000;  // orders pulled by an earlier run, for the history point
constexpr int kVeces = 3;        // runs at each point; the median run is printed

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
Timing pullInto(std::unique_ptr<db::Connection>& conn, const bench::StoreCompany& c, testkit::FakeLinio& linio, int n) {
    testkit::FakeUi ui;
    engine::EngineContext ctx{ui, http(linio)};
    ctx.connection = std::move(conn);
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    settings(ctx.stores.linio, c);
    ctx.dbdtpFechaIni = db::Timestamp::date(2024, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2024, 3, 3);
    linio.store().clearRequests();
    bench::Stopwatch sw;
    const auto r = engine::linio::DocumentosLinio(ctx, 2);
    const Timing t = sw.stop();
    if (r.creados != n) std::fprintf(stderr, "the pull wrote %d of %d orders:\n%s\n", r.creados, n, ctx.mEventos.text().c_str());
    ctx.trTrans.reset();
    conn = std::move(ctx.connection);
    return t;
}

// The pull of `linio`'s n orders into a fresh company; with `anteriores`, into one where an earlier run
// pulled `historia` other orders first (their documents, processed marks and staged rows in place).
Timing pull(testkit::FakeLinio& linio, int n, testkit::FakeLinio* anteriores = nullptr, int historia = 0) {
    bench::FreshCompany<bench::StoreCompany> fresh([](db::Transaction& tr) { return bench::seedStoreCompany(tr, "L", 1); });
    if (anteriores) pullInto(fresh.conn, fresh.company, *anteriores, historia);
    return pullInto(fresh.conn, fresh.company, linio, n);
}

// The run of median wall time.
Timing mediana(std::vector<Timing> v) {
    std::sort(v.begin(), v.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    return v[v.size() / 2];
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
    std::vector<Timing> nuevas, despues;
    std::vector<testkit::RecordedRequest> enviadas;  // the requests of a pull (every run sends the same)
    for (int v = 0; v < kVeces; ++v) {
        nuevas.push_back(pull(linio, n));
        enviadas = linio.store().requests();
        despues.push_back(pull(linio, n, &anteriores, kHistoria));
    }
    const Timing p = mediana(nuevas), conHistoria = mediana(despues);
    const Timing w = bench::writeOrders(n, "L", "Linio");
    linio.store().clearRequests();
    const Timing q = bench::replay(net::HttpClient(http(linio)), enviadas);
    const bool iguales = bench::sameRequests(enviadas.size(), linio.store().requests().size());
    bench::report("order", n, "pull:", p, "document writer:", w, q);
    std::printf("pull after %d orders: %8.3f ms per order (CPU %.3f ms)\n", kHistoria, conHistoria.wall / n * 1000,
                conHistoria.cpu / n * 1000);
    std::printf("after history / new company: %.2f (CPU %.2f; target: at most 1.3; medians of %d runs)\n",
                conHistoria.wall / p.wall, conHistoria.cpu / p.cpu, kVeces);
    return iguales ? 0 : 1;
}
