// The Linio article push against its floor: N articles created in the fake Seller Center on loopback
// (no delay, pictures off: one signed ProductCreate per article) by ArticulosLinio, and in the same run
// the article gatherer (DatosProcesarArt) for the same N articles plus the very requests the push sent,
// sent again bare to the same fake (which counts both; the program fails when the counts differ).
// Prints the time per article of each and the push's share of the combined rate for each of 3 rounds,
// then the verdict on the median round (bench/verdict.h). Target: at least 70%.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/replay.h"
#include "bench/store_bench.h"
#include "engine/connectors/linio/linio_articles.h"
#include "engine/core/article_data.h"
#include "tests/support/fake_linio.h"
#include "tests/support/fake_ui.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Timing;

namespace {

bench::StoreCompany seedListed(db::Transaction& tr, int n) {
    bench::StoreCompany c = bench::seedStoreCompany(tr, "L", n, true);
    for (int64_t a : c.articulos) {
        db::Query q(tr,
                    "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                    "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)");
        q.setParam("A", a);
        q.setParam("T", c.tienda);
        q.execute();
    }
    return c;
}

net::HttpClientSettings http(const testkit::FakeLinio& linio) {
    return {.caFile = testkit::testCaFile(), .timeoutMs = 60000,
            .connectTo = {linio.connectTo("sellercenter.example.com")}};
}

void settings(engine::LinioSettings& l) {
    l.enabled = true;
    l.URL = "https://sellercenter.example.com/";
    l.CliIden = "linio@example.com";
    l.Key = "clave-linio";
    l.NoSincImg = "S";
    l.TipoStock = "E";
}

struct Base {
    bench::FreshCompany<bench::StoreCompany> fresh;
    testkit::FakeUi ui;
    engine::EngineContext ctx;
    Base(testkit::FakeLinio& linio, int n) : fresh([n](db::Transaction& tr) { return seedListed(tr, n); }), ctx(ui, http(linio)) {
        ctx.connection = std::move(fresh.conn);
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        settings(ctx.stores.linio);
    }
};

Timing push(testkit::FakeLinio& linio, int n, bench::Verdict& verdict) {
    Base b(linio, n);
    bench::Stopwatch sw;
    const auto r = engine::linio::ArticulosLinio(b.ctx);
    const Timing t = sw.stop();
    if (!verdict.work("articles created by the push:", r.creados, n)) std::fprintf(stderr, "%s\n", b.ctx.mEventos.text().c_str());
    return t;
}

Timing gatherer(testkit::FakeLinio& linio, int n) {
    Base b(linio, n);
    const bench::StoreCompany& c = b.fresh.company;
    b.ctx.trTrans->start();
    bench::Stopwatch sw;
    for (int64_t a : c.articulos) {
        engine::DatosArtEntrada e;
        e.OpcionAlm = "P";
        e.Tienda = "L";
        e.IdTienda = c.tienda;
        e.AlmacenId = static_cast<int>(c.almacen);
        e.PrecioID = static_cast<int>(c.lista);
        e.ArticuloID = static_cast<int>(a);
        e.RolClaveID = 0;
        e.TipoStock = "E";
        engine::DatosArtResultado d;
        engine::DatosProcesarArt(b.ctx, e, d);
    }
    const Timing t = sw.stop();
    b.ctx.trTrans->commit();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    testkit::FakeLinio linio;

    // A short run of the gatherer first, not counted: the first side of a run would pay the database
    // server's warm-up.
    gatherer(linio, std::min(n, 20));
    bench::Verdict verdict("push rate / (gatherer + its requests) rate", {70});
    bench::judgeRounds(verdict, linio.store(), net::HttpClient(http(linio)), n, {"article", "push", "push:", "gatherer:"},
                       [&] { return push(linio, n, verdict); }, [&] { return gatherer(linio, n); });
    return verdict.finish();
}
