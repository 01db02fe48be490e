// The Magento article push against its floor: N articles created in the fake Magento store on
// loopback (no delay, pictures off: product and stock requests) by ArticulosMagento, and in the same
// run the push's own price and stock reads for the same N articles (GET_PRECIO_ART, PRECIO_CON_IMPTO,
// CALC_DISP_ARTALM) plus the very requests the push sent, sent again bare to the same fake (which counts
// both; the program fails when the counts differ). Prints the time per article of each and the push's
// share of the combined rate for each of 3 rounds, then the verdict on the median round
// (bench/verdict.h). Target: at least 70%.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/magento_common.h"
#include "bench/replay.h"
#include "bench/stopwatch.h"
#include "engine/connectors/magento/magento_articles.h"

using namespace sorvex;
using bench::Stopwatch;
using bench::Timing;

namespace {

// N articles, all in the account's list.
bench::MagentoCompany seedListed(db::Transaction& tr, int n) {
    bench::MagentoCompany c = bench::seedMagentoCompany(tr, n);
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

struct Base {
    bench::FreshCompany<bench::MagentoCompany> fresh;
    testkit::FakeUi ui;
    engine::EngineContext ctx;
    const bench::MagentoCompany& c = fresh.company;
    Base(testkit::FakeMagento& tienda, int n)
        : fresh([n](db::Transaction& tr) { return seedListed(tr, n); }), ctx(ui, bench::magentoHttp(tienda)) {
        ctx.connection = std::move(fresh.conn);
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        bench::magentoSettings(ctx.stores.magento, c);
    }
};

Timing push(testkit::FakeMagento& tienda, int n, bench::Verdict& verdict) {
    Base b(tienda, n);
    std::string token;
    Stopwatch sw;
    const engine::magento::ResultadoPush r = engine::magento::ArticulosMagento(b.ctx, token);
    const Timing t = sw.stop();
    if (!verdict.work("articles created by the push:", r.creados, n)) std::fprintf(stderr, "%s\n", b.ctx.mEventos.text().c_str());
    return t;
}

Timing reads(testkit::FakeMagento& tienda, int n) {
    Base b(tienda, n);
    db::Transaction& tr = *b.ctx.trTrans;
    tr.start();
    Stopwatch sw;
    for (int64_t a : b.c.articulos) {
        db::Decimal lista;
        {
            db::Query q(tr, "SELECT PRECIO_UNITARIO FROM GET_PRECIO_ART (:ARTICULO_ID, :PRECIO_EMPRESA, 1, :FECHA, 0, 0) ");
            q.setParam("ARTICULO_ID", a);
            q.setParam("PRECIO_EMPRESA", b.c.lista);
            q.setParam("FECHA", db::Timestamp::date(2024, 3, 1));
            q.execute();
            if (q.next()) lista = q.field(0).asDecimal();
        }
        {
            db::Query q(tr, "EXECUTE PROCEDURE PRECIO_CON_IMPTO(:ARTICULO_ID, :PRECIO, 'S', 'P', 'N')");
            q.setParam("ARTICULO_ID", a);
            q.setParam("PRECIO", lista);
            q.execute();
        }
        db::Query q(tr, "EXECUTE PROCEDURE CALC_DISP_ARTALM(:ARTICULO_ID, :ALMACEN_ID, :SUCURSAL_ID)");
        q.setParam("ARTICULO_ID", a);
        q.setParam("ALMACEN_ID", b.c.almacen);
        q.setParam("SUCURSAL_ID", 0);
        q.execute();
    }
    tr.commit();
    return sw.stop();
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    testkit::FakeMagento tienda;
    // A short run of the reads first, not counted: the first side of a run would pay the database
    // server's warm-up.
    reads(tienda, std::min(n, 20));
    bench::Verdict verdict("push rate / (reads + its requests) rate", {70});
    bench::judgeRounds(verdict, tienda.store(), net::HttpClient(bench::magentoHttp(tienda)), n,
                       {"article", "push", "push:", "price and stock reads:"}, [&] {
                           const Timing p = push(tienda, n, verdict);
                           std::printf("store requests of the push: %zu\n", tienda.storeRequests().size());
                           return p;
                       }, [&] { return reads(tienda, n); });
    return verdict.finish();
}
