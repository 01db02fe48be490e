// The PrestaShop order pull against its floor: N orders from the fake relay on loopback (no delay)
// written into a fresh company database by DocumentosPrestaShop, and in the same run the document
// writer alone writing N orders into another fresh copy, plus the very requests the pull sent (the
// count, the pages, and per order the customer, address, country and state replies it did not
// already have in this run), sent again bare to the same relay (bench/replay.h). The relay counts
// both sides' requests; both counts are printed and the program fails when they differ. Prints the
// time per order of each and the pull's share of the combined rate, for each of 3 rounds, and the
// verdict on the median round (bench/verdict.h). Target: at least 70%.
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/replay.h"
#include "bench/store_bench.h"
#include "engine/connectors/prestashop/prestashop_orders.h"
#include "engine/connectors/prestashop/prestashop_relay.h"
#include "tests/support/fake_prestashop.h"
#include "tests/support/fake_ui.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Timing;

namespace {

const char* const kShop = "https://clave-ps@tienda.example.com/";

net::HttpClientSettings http(const testkit::FakePrestaShopRelay& relevo) {
    return {.caFile = testkit::testCaFile(), .timeoutMs = 60000, .connectTo = {relevo.connectTo("relevo.sorvex.mx")}};
}

Timing pull(testkit::FakePrestaShopRelay& relevo, int n, bench::Verdict* verdict = nullptr) {
    bench::FreshCompany<bench::StoreCompany> fresh([](db::Transaction& tr) { return bench::seedStoreCompany(tr, "PS", 1); });
    testkit::FakeUi ui;
    engine::EngineContext ctx{ui, http(relevo)};
    ctx.connection = std::move(fresh.conn);
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    engine::PrestaShopSettings& ps = ctx.stores.prestaShop;
    ps.enabled = true;
    ps.Token = "clave-ps";
    ps.URL = "tienda.example.com/";
    ps.TipoDocto = "O";
    ps.NueCliConsigPed = "N";
    ps.CajaID = static_cast<int>(fresh.company.caja);
    ps.CajeroID = static_cast<int>(fresh.company.cajero);
    ps.IdAlmacen = static_cast<int>(fresh.company.almacen);
    ps.CompUni = "N";
    ps.AgregarSerieLote = "N";
    ctx.dbdtpFechaIni = db::Timestamp::date(2024, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2024, 3, 3);
    bench::Stopwatch sw;
    const auto r = engine::prestashop::DocumentosPrestaShop(ctx, 2);
    const Timing t = sw.stop();
    if (verdict && !verdict->work("orders written by the pull:", r.creados, n))
        std::fprintf(stderr, "%s\n", ctx.mEventos.text().c_str());
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    auto relevoCon = [](int ordenes) {
        auto relevo = std::make_unique<testkit::FakePrestaShopRelay>();
        relevo->setShop(kShop);
        for (int i = 1; i <= ordenes; ++i)
            relevo->addOrder(testkit::FakePrestaShopRelay::order(std::to_string(i), "REF-" + std::to_string(i)));
        return relevo;
    };
    // A short pull first, not counted: the first side of a run would pay the database server's start
    // and its one-time set-up for comparing names in any letters.
    pull(*relevoCon(20), 20);

    bench::Verdict verdict("pull rate / (writer + its requests) rate", {70});
    const std::unique_ptr<testkit::FakePrestaShopRelay> relevo = relevoCon(n);
    bench::judgeRounds(verdict, relevo->store(), net::HttpClient(http(*relevo)), n,
                       {"order", "pull", "pull:", "document writer:"}, [&] { return pull(*relevo, n, &verdict); },
                       [&] { return bench::writeOrders(n, "PS", "PrestaShop", &verdict); });
    return verdict.finish();
}
