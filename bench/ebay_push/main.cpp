// Pushes N articles (default 300, or the first argument) to the fake eBay Trading API on loopback,
// without delay, through the eBay article push (seller list, then one AddItem each), and in the same
// run measures what the push cannot do without: the article data gatherer DatosProcesarArt for every
// article plus the very requests the push sent, sent again bare to the same fake (which counts both;
// the program fails when the counts differ). Prints the time per article of both and the push's share
// of the combined rate for each of 3 rounds (each on a fresh database and a fresh fake), then the
// verdict on the median round (bench/verdict.h). Target: at least 70%.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/replay.h"
#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "engine/connectors/ebay/ebay_worker.h"
#include "engine/core/article_data.h"
#include "fixtures/ordaxis/seed.h"
#include "platform/db/db.h"
#include "tests/support/fake_ebay.h"
#include "tests/support/fake_store.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Stopwatch;
using bench::Timing;
using db::Decimal;
namespace seed = fixture::seed;

namespace {

// One round: the push of n articles and its floor, on a database and a fake of their own; the push's
// share of the combined rate.
double round(int n, bench::Verdict& verdict) {
    testkit::FakeStore store({.tls = true});
    testkit::FakeEbay ebay(store);
    const net::HttpClientSettings http{.caFile = testkit::testCaFile(), .connectTo = {ebay.connectTo()}};

    testkit::SchemaDatabase database;
    testkit::FakeUi ui;
    engine::EngineContext ctx(ui, http);
    ctx.connection = database.connect();
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    db::Transaction& tr = *ctx.trTrans;
    tr.start();
    const int64_t almacen = seed::warehouse(tr, "Tienda eBay");
    const int64_t lista = seed::priceList(tr, "Precio eBay");
    const int tienda = testkit::storeRow(tr, "E", {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", almacen},
                                                   {"TOKEN", std::string("ebay-token")}});
    std::vector<int64_t> articulos;
    for (int i = 1; i <= n; ++i) {
        const int64_t id = seed::article(tr, {.name = "Artículo " + std::to_string(i), .price = Decimal(19990, 2),
                                              .priceListId = lista, .stock = Decimal::fromInt(7), .warehouseId = almacen});
        seed::articleKey(tr, id, "ART-" + std::to_string(i), 0);
        db::Query q(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                        "TIENDA_LINEA_ID) VALUES (:ID, :A, :T)");
        q.setParam("ID", seed::newId(tr));
        q.setParam("A", id);
        q.setParam("T", tienda);
        q.execute();
        articulos.push_back(id);
    }
    tr.commit();
    ctx.stores.ebay.enabled = true;
    ctx.stores.ebay.Access_token = "ebay-token";
    ctx.stores.ebay.NoSincImg = "S";

    // The gatherer for every article, as one pass; run once before the push too, not counted, so that
    // the push does not pay the database's first reads alone.
    auto gatherer = [&] {
        tr.start();
        Stopwatch sw;
        for (const int64_t id : articulos) {
            engine::DatosArtEntrada e;
            e.OpcionAlm = "P";
            e.Tienda = "E";
            e.IdTienda = tienda;
            e.AlmacenId = static_cast<int>(almacen);
            e.PrecioID = static_cast<int>(lista);
            e.ArticuloID = static_cast<int>(id);
            e.gProceso = ctx.gProceso;
            engine::DatosArtResultado s;
            engine::DatosProcesarArt(ctx, e, s);
        }
        const Timing t = sw.stop();
        tr.commit();
        return t;
    };
    gatherer();

    engine::ebay::EbayWorker worker(ctx);
    store.clearRequests();
    tr.start();
    Stopwatch sw;
    worker.ArticuloseBay();
    const Timing push = sw.stop();
    const std::vector<testkit::RecordedRequest> sent = store.requests();
    if (!verdict.require(ctx.mEventos.contains("Se crearon " + std::to_string(n) + " artículos"),
                         "the push did not create every listing"))
        std::fprintf(stderr, "%s\n", ctx.mEventos.text().c_str());

    // The gatherer again, then the push's own requests to the same fake (but any the gatherer sent).
    store.clearRequests();
    const Timing gathered = gatherer();
    const Timing requests = bench::replay(net::HttpClient(http), bench::besides(sent, store.requests()));
    bench::sameRequests(verdict, sent.size(), store.requests().size(), "push");

    const double pushMs = push.wall * 1000 / n;
    const double baseMs = (gathered.wall + requests.wall) * 1000 / n;
    std::printf("articles: %d\n", n);
    std::printf("eBay push:                    %.3f ms per article (cpu %.3f)\n", pushMs, push.cpu * 1000 / n);
    std::printf("gatherer + the requests:      %.3f ms per article (gatherer %.3f, requests %.3f)\n", baseMs,
                gathered.wall * 1000 / n, requests.wall * 1000 / n);
    std::printf("push rate / combined rate:    %.0f%%\n", 100.0 * baseMs / pushMs);
    return 100.0 * baseMs / pushMs;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    bench::Verdict verdict("push rate / (gatherer + its requests) rate", {70});
    for (int r = 1; r <= bench::kRounds; ++r) {
        std::printf("round %d\n", r);
        verdict.round(round(n, verdict));
    }
    return verdict.finish();
}
