// The Amazon article push against its floor: N changed articles on the account's list, each a listing
// the fake relay on loopback knows (no delay), patched by ArticulosAmazon; in the same run the article
// data gatherer alone (DatosProcesarArtV2, which asks the relay about each listing) over the same N
// articles in another fresh copy, plus the very requests the push sent but those the gatherer sent
// itself, sent again bare to the same fake (which counts both sides; the program fails when the counts
// differ). Prints the time per article of each and the push's share of the combined rate for each of
// 3 rounds, then the verdict on the median round (bench/verdict.h). Target: at least 70%.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/amazon_common.h"
#include "bench/fresh_company.h"
#include "bench/replay.h"
#include "engine/connectors/amazon/amazon_articles.h"
#include "engine/connectors/amazon/amazon_relay.h"
#include "engine/core/article_data.h"
#include "platform/net/http_client.h"
#include "tests/support/fake_ui.h"

using namespace sorvex;
using bench::Stopwatch;
using bench::Timing;

namespace {

struct Side {
    bench::FreshCompany<bench::AmazonCompany> fresh;
    testkit::FakeUi ui;
    engine::EngineContext ctx;

    Side(testkit::FakeAmazonRelay& relevo, int n)
        : fresh([n](db::Transaction& tr) { return bench::seedAmazonCompany(tr, n); }), ctx(ui, bench::amazonHttp(relevo)) {
        ctx.connection = std::move(fresh.conn);
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        bench::amazonSettings(ctx.stores.amazon, fresh.company);
    }
};

Timing push(testkit::FakeAmazonRelay& relevo, int n, bench::Verdict& verdict) {
    Side s(relevo, n);
    Stopwatch sw;
    const auto r = engine::amazon::ArticulosAmazon(s.ctx, db::Timestamp::date(1900, 1, 1));
    const Timing t = sw.stop();
    if (!verdict.work("articles patched by the push:", r.modificados, n)) std::fprintf(stderr, "%s\n", s.ctx.mEventos.text().c_str());
    return t;
}

Timing gatherer(testkit::FakeAmazonRelay& relevo, int n) {
    Side s(relevo, n);
    const bench::AmazonCompany& c = s.fresh.company;
    s.ctx.trTrans->start();
    Stopwatch sw;
    for (int i = 0; i < n; ++i) {
        engine::DatosArticuloEntrada e;
        e.OpcionAlm = "P";
        e.Tienda = "AM";
        e.IdTienda = c.tienda;
        e.AlmacenId = static_cast<int>(c.almacen);
        e.PrecioID = static_cast<int>(c.lista);
        e.ArticuloID = static_cast<int>(c.articulos[static_cast<size_t>(i)]);
        e.RolclaveID = s.ctx.stores.amazon.RolClaveID;
        e.TipoStock = "E";
        e.cuenta = engine::opcionesCuentaArticulos(s.ctx.stores, "AM");
        engine::DatosArticuloResultado r;
        if (!engine::DatosProcesarArtV2(s.ctx, e, r) || r.TipoEnvio != "Update")
            std::fprintf(stderr, "article %d: no data\n", i + 1);
    }
    const Timing t = sw.stop();
    s.ctx.trTrans->commit();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    testkit::FakeAmazonRelay relevo;
    relevo.setToken(bench::kAmazonToken);
    for (int i = 1; i <= n; ++i) relevo.addProduct("SKU-" + std::to_string(i), "SHIRT");

    // A short run of the gatherer first, not counted: the first side of a run would pay the database
    // server's warm-up.
    gatherer(relevo, std::min(n, 20));
    bench::Verdict verdict("push rate / (data + its requests) rate", {70});
    bench::judgeRounds(verdict, relevo.store(), net::HttpClient(bench::amazonHttp(relevo)), n,
                       {"article", "push", "push:", "article data:"}, [&] { return push(relevo, n, verdict); },
                       [&] { return gatherer(relevo, n); });
    return verdict.finish();
}
