// The WooCommerce article push against its floor (see README.md).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/replay.h"
#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "engine/connectors/woocommerce/woocommerce_articles.h"
#include "engine/connectors/woocommerce/woocommerce_catalogue.h"
#include "engine/core/article_data.h"
#include "engine/core/store_workers.h"
#include "fixtures/ordaxis/seed.h"
#include "tests/support/fake_ui.h"
#include "tests/support/fake_woocommerce.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Stopwatch;
using bench::Timing;
namespace seed = fixture::seed;

namespace {

struct Empresa {
    int64_t almacen = 0, lista = 0;
    int tienda = 0;
    std::vector<int64_t> articulos;
};

// N articles, each with a pending stock change for the account, and nothing else to send.
Empresa siembra(db::Transaction& tr, int n) {
    Empresa e;
    {
        // Runs before any seeding, so it changes only the articles the fresh database already
        // held; the n articles added below keep the status seed::article gives them.
        db::Query q(tr, "UPDATE ARTICULOS SET ESTATUS = 'B'");
        q.execute();
    }
    e.almacen = seed::warehouse(tr, "Almacén general", true);
    e.lista = seed::priceList(tr);
    e.tienda = testkit::storeRow(tr, "O", {{"PRECIO_EMPRESA_ID", e.lista}, {"ALMACEN_ID", e.almacen},
                                           {"OPCION_SINCRONIZAR", std::string("T")}});
    for (int i = 1; i <= n; ++i) {
        const int64_t a = seed::article(tr, {.key = "SKU-" + std::to_string(i), .name = "Artículo " + std::to_string(i),
                                             .price = seed::dec("100"), .priceListId = e.lista, .taxId = 0,
                                             .stock = seed::dec("10"), .warehouseId = e.almacen,
                                             .weight = seed::dec("1.5")});
        // One row per article, tied to this account's store row; ARTMOD_ID comes from the
        // ID_CATALOGOS generator, stepped by 1 on each insert.
        db::Query q(tr, "INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                        "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)");
        q.setParam("A", a);
        q.setParam("T", e.tienda);
        q.execute();
        e.articulos.push_back(a);
    }
    return e;
}

// TLS is checked against the test CA, and tienda.example.com is routed to the fake, so no real
// host is contacted.
net::HttpClientSettings red(const testkit::FakeWooCommerce& tienda) {
    return {.caFile = testkit::testCaFile(), .timeoutMs = 60000, .connectTo = {tienda.connectTo("tienda.example.com")}};
}

// One side of the comparison: a fresh company with n articles, its connection inside an engine
// context, and the account's WooCommerce settings. Members are built in declaration order, so
// fresh and ui exist before ctx takes ui and before the body moves fresh.conn.
struct Lado {
    bench::FreshCompany<Empresa> fresh;
    testkit::FakeUi ui;
    engine::EngineContext ctx;
    Lado(const testkit::FakeWooCommerce& tienda, int n)
        : fresh([n](db::Transaction& tr) { return siembra(tr, n); }), ctx(ui, red(tienda)) {
        // After the move fresh.conn is empty; the seeded ids stay readable in fresh.company.
        ctx.connection = std::move(fresh.conn);
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        engine::WooCommerceSettings& w = ctx.stores.wooCommerce[0];
        w.enabled = true;
        w.URL = "https://tienda.example.com/";
        w.Key = "ck_clave";
        w.Secret = "cs_secreto";
        w.EsOauth = "N";
        w.NoSincImg = "S";
        w.NoSincDesc = "N";
        w.SincTitulo = "NA";
        w.AgregaNotas = "NA";
        w.TipoStock = "A";
        w.RolClaveID = static_cast<int>(seed::kPrincipalKeyRole);
    }
};

// Each call builds a new Lado, so no round sees another round's database changes.
Timing push(const testkit::FakeWooCommerce& tienda, int n, bench::Verdict& verdict) {
    Lado l(tienda, n);
    Stopwatch sw;
    const engine::woocommerce::ResultadoArticulos r =
        engine::woocommerce::ArticulosWooCommerce(l.ctx, 1, db::Timestamp::date(1900, 1, 1));
    const Timing t = sw.stop();
    // A shortfall goes to the verdict and fails the run; the event log is printed to help find the
    // cause.
    if (!verdict.work("articles updated by the push:", r.actualizados, n)) std::fprintf(stderr, "%s\n", l.ctx.mEventos.text().c_str());
    return t;
}

// The gatherer over a snapshot downloaded beforehand, not counted (the download's requests are among
// the push's, replayed apart); the fake's record starts after the download.
Timing gatherer(testkit::FakeWooCommerce& tienda, int n) {
    Lado l(tienda, n);
    const Empresa& e = l.fresh.company;
    // The transaction is started by hand here and committed only after the stopwatch stops, so the
    // commit is not in the figure.
    l.ctx.trTrans->start();
    if (!engine::woocommerce::TemArtWooCm(l.ctx, 1, e.tienda)) std::fprintf(stderr, "the download failed\n");
    // Clearing here keeps the download's requests out of the fake's record, so the record holds
    // only what the loop sends.
    tienda.store().clearRequests();
    engine::DatosArticuloEntrada en;
    en.OpcionAlm = "A";
    en.Tienda = "O";
    en.IdTienda = e.tienda;
    en.AlmacenId = static_cast<int>(e.almacen);
    en.PrecioID = static_cast<int>(e.lista);
    // These fields match what Lado sets for the push (principal key role, TipoStock "A"), so both
    // sides read the same options.
    en.RolclaveID = static_cast<int>(seed::kPrincipalKeyRole);
    en.TipoStock = "A";
    en.gProceso = l.ctx.gProceso;
    en.cuenta = engine::opcionesCuentaArticulos(l.ctx.stores, en.Tienda);
    int actualizaciones = 0;
    Stopwatch sw;
    for (int64_t a : e.articulos) {
        en.ArticuloID = static_cast<int>(a);
        engine::DatosArticuloResultado d;
        // Only results marked "Update" count. Each seeded SKU has a matching fake product, so n is
        // expected.
        if (engine::DatosProcesarArtV2(l.ctx, en, d) && d.TipoEnvio == "Update") ++actualizaciones;
    }
    const Timing t = sw.stop();
    l.ctx.trTrans->commit();
    // Unlike push, a shortfall here is only printed; it does not fail the verdict.
    if (actualizaciones != n) std::fprintf(stderr, "the gatherer found %d of %d products\n", actualizaciones, n);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which leaves no articles.
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    testkit::FakeWooCommerce tienda;
    // Product ids 1..n carry the same SKUs as the seeded articles, so every article finds its
    // product.
    for (int i = 1; i <= n; ++i)
        tienda.addProduct({{"id", i}, {"sku", "SKU-" + std::to_string(i)}, {"title", "Artículo " + std::to_string(i)}});

    // A short run of the gatherer first, not counted: the first side of a run would pay the database
    // server's warm-up.
    gatherer(tienda, std::min(n, 20));
    // The target is a share that must be at least 70 %; SORVEX_BENCH_TARGET can replace the value.
    bench::Verdict verdict("push rate / (gatherer + its requests) rate", {70});
    std::printf("articles updated by the direct form\n");
    bench::judgeRounds(verdict, tienda.store(), net::HttpClient(red(tienda)), n,
                       {"article", "push", "push (with download):", "gatherer:"}, [&] { return push(tienda, n, verdict); },
                       [&] { return gatherer(tienda, n); });
    // Prints the verdict line last and returns the exit code: 0 when met, 1 when not.
    return verdict.finish();
}
