// The PrestaShop article push against its floor: N changed articles created through the fake relay on
// loopback (no delay, pictures off: catalogue list once, then a creation and a stock request per
// article) by ArticulosPrestaShop, and in the same run the article gatherer (DatosProcesarArtV2) for
// the same N articles plus the very requests the push sent, sent again bare to the same fake (which
// counts both; the program fails when the counts differ). Prints the time per article of each and the
// push's share of the combined rate for each of 3 rounds, then the verdict on the median round
// (bench/verdict.h). Target: at least 70%.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/replay.h"
#include "bench/store_bench.h"
#include "engine/connectors/prestashop/prestashop_articles.h"
#include "engine/core/article_data.h"
#include "tests/support/fake_prestashop.h"
#include "tests/support/fake_ui.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Timing;

namespace {

// N articles chosen for the account's list, as the configurator leaves them.
bench::StoreCompany seedListed(db::Transaction& tr, int n) {
    bench::StoreCompany c = bench::seedStoreCompany(tr, "PS", n);
    db::Query opcion(tr, "UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = 'G' WHERE TIENDA_LINEA_ID = :T");
    opcion.setParam("T", c.tienda);
    opcion.execute();
    for (int64_t a : c.articulos) {
        for (const char* sql : {"INSERT INTO ZELTAR_ARTICULOS (ZELTAR_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                                "USUARIO_CREADOR) VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T, 'BENCH')",
                                "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                                "TIENDA_LINEA_ID, VALIDADO) VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T, 'S')"}) {
            db::Query q(tr, sql);
            q.setParam("A", a);
            q.setParam("T", c.tienda);
            q.execute();
        }
    }
    return c;
}

struct Base {
    bench::FreshCompany<bench::StoreCompany> fresh;
    testkit::FakeUi ui;
    engine::EngineContext ctx;
    Base(testkit::FakePrestaShopRelay& relevo, int n)
        : fresh([n](db::Transaction& tr) { return seedListed(tr, n); }),
          ctx(ui, {.caFile = testkit::testCaFile(), .timeoutMs = 60000, .connectTo = {relevo.connectTo("relevo.sorvex.mx")}}) {
        ctx.connection = std::move(fresh.conn);
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        engine::PrestaShopSettings& ps = ctx.stores.prestaShop;
        ps.enabled = true;
        ps.Token = "clave-ps";
        ps.URL = "tienda.example.com/";
        ps.NoSincImg = "S";
        ps.TipoStock = "E";
        ps.AgregaNotas = "NA";
        ps.RolClaveID = static_cast<int>(bench::seed::kPrincipalKeyRole);
    }
};

Timing push(testkit::FakePrestaShopRelay& relevo, int n, bench::Verdict& verdict) {
    Base b(relevo, n);
    bench::Stopwatch sw;
    const auto r = engine::prestashop::ArticulosPrestaShop(b.ctx, db::Timestamp::date(1900, 1, 1));
    const Timing t = sw.stop();
    if (!verdict.work("articles created by the push:", r.creados, n)) std::fprintf(stderr, "%s\n", b.ctx.mEventos.text().c_str());
    return t;
}

Timing gatherer(testkit::FakePrestaShopRelay& relevo, int n) {
    Base b(relevo, n);
    const bench::StoreCompany& c = b.fresh.company;
    b.ctx.trTrans->start();
    bench::Stopwatch sw;
    for (int64_t a : c.articulos) {
        engine::DatosArticuloEntrada e;
        e.OpcionAlm = "P";
        e.Tienda = "PS";
        e.IdTienda = c.tienda;
        e.AlmacenId = static_cast<int>(c.almacen);
        e.PrecioID = static_cast<int>(c.lista);
        e.ArticuloID = static_cast<int>(a);
        e.RolclaveID = b.ctx.stores.prestaShop.RolClaveID;
        e.TipoStock = "E";
        e.cuenta = engine::opcionesCuentaArticulos(b.ctx.stores, "PS");
        engine::DatosArticuloResultado d;
        if (!engine::DatosProcesarArtV2(b.ctx, e, d) || d.TipoEnvio != "Create") std::fprintf(stderr, "gatherer failed\n");
    }
    const Timing t = sw.stop();
    b.ctx.trTrans->commit();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    testkit::FakePrestaShopRelay relevo;
    relevo.setShop("https://clave-ps@tienda.example.com/");

    // A short run of the gatherer first, not counted: the first side of a run would pay the database
    // server's warm-up.
    gatherer(relevo, std::min(n, 20));
    const net::HttpClient client(
        {.caFile = testkit::testCaFile(), .timeoutMs = 60000, .connectTo = {relevo.connectTo("relevo.sorvex.mx")}});
    bench::Verdict verdict("push rate / (gatherer + its requests) rate", {70});
    bench::judgeRounds(verdict, relevo.store(), client, n, {"article", "push", "push:", "gatherer:"},
                       [&] { return push(relevo, n, verdict); }, [&] { return gatherer(relevo, n); });
    return verdict.finish();
}
