// The Linio order pull against its floor: N orders from the fake Seller Center on loopback (no delay)
// written into a fresh company database by DocumentosLinio, and in the same run the document writer
// alone writing N orders into another fresh copy, plus one plain signed request per order to the same
// fake. Prints the time per order of each and the pull's share of the combined rate. Target: at least
// 70%.
#include <cstdio>
#include <cstdlib>

#include "bench/store_bench.h"
#include "engine/connectors/linio/linio_api.h"
#include "engine/connectors/linio/linio_orders.h"
#include "tests/support/fake_linio.h"
#include "tests/support/fake_ui.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Timing;

namespace {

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

Timing pull(testkit::FakeLinio& linio, int n) {
    bench::FreshCompany<bench::StoreCompany> fresh([](db::Transaction& tr) { return bench::seedStoreCompany(tr, "L", 1); });
    testkit::FakeUi ui;
    engine::EngineContext ctx{ui, http(linio)};
    ctx.connection = std::move(fresh.conn);
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    settings(ctx.stores.linio, fresh.company);
    ctx.dbdtpFechaIni = db::Timestamp::date(2024, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2024, 3, 3);
    bench::Stopwatch sw;
    const auto r = engine::linio::DocumentosLinio(ctx, 2);
    const Timing t = sw.stop();
    if (r.creados != n) std::fprintf(stderr, "the pull wrote %d of %d orders:\n%s\n", r.creados, n, ctx.mEventos.text().c_str());
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    testkit::FakeLinio linio;
    for (int i = 1; i <= n; ++i)
        linio.addOrder(testkit::FakeLinio::order(std::to_string(1000 + i)), {testkit::FakeLinio::item("SKU-1", "100", "1")});

    const Timing p = pull(linio, n);
    const Timing w = bench::writeOrders(n, "L", "Linio");
    const net::HttpClient client(http(linio));
    engine::LinioSettings cfg;
    settings(cfg, {});
    const Timing q = bench::plainRequests(n, [&] {
        return client.get(engine::linio::urlLinio(cfg, "GetOrderItems", {{"OrderId", "1001"}}, engine::linio::timestampLinio()))
            .status;
    });
    bench::report("order", n, "pull:", p, "document writer:", w, q);
    return 0;
}
