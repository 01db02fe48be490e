// Pushes 1,000 changed articles (half updates, half creations, one location) and then 100 variant
// groups of 10 variants as whole products to the fake Shopify shop, and compares each push's rate with
// gathering the same articles and variants through the data steps plus sending the very requests the
// push sent (but those the data steps sent themselves) again through the bare transport, to a second
// fake shop that starts as the first did; it counts both sides' requests and the program fails when
// the counts differ. Each of 3 rounds (fresh databases and fakes) prints both pushes' shares of their
// combined rates; the verdict is on the median round of each (bench/verdict.h): each at least 70%.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/replay.h"
#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "engine/connectors/shopify/shopify_products.h"
#include "engine/connectors/shopify/shopify_snapshot.h"
#include "engine/connectors/shopify/shopify_stock.h"
#include "engine/connectors/shopify/shopify_variants.h"
#include "engine/core/article_data.h"
#include "engine/core/article_list.h"
#include "engine/core/engine_context.h"
#include "fixtures/ordaxis/seed.h"
#include "tests/support/fake_shopify.h"
#include "tests/support/fake_ui.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"
#include "tests/support/variant_rows.h"

using namespace sorvex;
namespace seed = fixture::seed;
using Json = nlohmann::json;

namespace {

// The seed creates this many simple articles and the fake shop holds the first half of them; the
// product push's write and stock request counts are each checked against this number.
constexpr int kArticles = 1000;
// The variant push's write count is checked against kGroups, and its stock requests against
// kGroups * kVariants, which is 1000 variant articles.
constexpr int kGroups = 100;
constexpr int kVariants = 10;
// Both the push's settings (configura) and the floor's snapshot calls use kBase and kToken, so
// both sides address the same account URL.
const std::string kBase = "https://tienda.myshopify.com/admin/api/2023-01";
const std::string kToken = "shpat_bench";

// Ids that a round reads back from seedCompany. The article loop indexes articulos from 0 to
// kArticles - 1, and the variant loop indexes variantes[g][v] in seeding order.
struct Company {
    int64_t almacen = 0, lista = 0;
    int tienda = 0;
    std::vector<int> articulos;       // the simple articles, in key order
    std::vector<int64_t> grupos;
    std::vector<std::vector<int64_t>> variantes;  // the articles of each group
};

// The keys are shared by the database and the fake shop, so each shop sku must equal the database
// key. For example, clave(3) is "A-3" and claveVariante(2, 7) is "V-2-7".
std::string clave(int i) { return "A-" + std::to_string(i); }
std::string claveVariante(int g, int v) { return "V-" + std::to_string(g) + "-" + std::to_string(v); }

// Passed to FreshCompany, once for the push's database and once for the floor's, so both start
// from identical rows. The store row is marked with OPCION_SINCRONIZAR 'T'.
Company seedCompany(db::Transaction& tr) {
    Company c;
    c.almacen = seed::warehouse(tr, "Almacén general", true);
    c.lista = seed::priceList(tr);
    c.tienda = testkit::storeRow(tr, "S", {{"PRECIO_EMPRESA_ID", c.lista}, {"ALMACEN_ID", c.almacen},
                                           {"OPCION_SINCRONIZAR", std::string("T")}});
    // Each simple article gets price 100, stock 5 in the general warehouse and weight 1.25. These
    // are the values tienda gives the shop's copies of articles 1 to 500.
    for (int i = 1; i <= kArticles; ++i)
        c.articulos.push_back(static_cast<int>(seed::article(
            tr, {.key = clave(i), .name = "Artículo " + std::to_string(i), .price = db::Decimal::parse("100"),
                 .priceListId = c.lista, .stock = db::Decimal::fromInt(5), .warehouseId = c.almacen,
                 .weight = db::Decimal::parse("1.25")})));
    for (int g = 1; g <= kGroups; ++g) {
        const int64_t grupo = testkit::variantGroup(tr, c.tienda, "Grupo " + std::to_string(g));
        std::vector<std::string> tallas;
        for (int v = 1; v <= kVariants; ++v) tallas.push_back("T" + std::to_string(v));
        // Each group gets one option named "Talla" with kVariants values, T1 to T10.
        const testkit::VariantOption talla = testkit::variantOption(tr, grupo, "Talla", 1, tallas);
        std::vector<int64_t> articulos;
        for (int v = 1; v <= kVariants; ++v) {
            const int64_t art = seed::article(
                tr, {.key = claveVariante(g, v), .name = "Variante", .price = db::Decimal::parse("100"),
                     .priceListId = c.lista, .stock = db::Decimal::fromInt(5), .warehouseId = c.almacen});
            // Variant v takes option value v - 1 and is named g * 1000 + v. For group 2, variant 7
            // this is "2007", the same number the fake shop uses as that variant's id and the
            // variant loop puts in NomVar.
            testkit::variantRow(tr, grupo, art, claveVariante(g, v), {talla.values[v - 1], 0, 0},
                                std::to_string(g * 1000 + v));
            articulos.push_back(art);
        }
        c.grupos.push_back(grupo);
        c.variantes.push_back(articulos);
    }
    return c;
}

// The shop before the run: the first half of the articles and every group, one location.
void tienda(testkit::FakeShopify& shop) {
    // The shop has a single location, id 9001.
    shop.addLocation(9001, "Almacén general");
    // Articles 1 to 500 already exist: product id i, variant id i * 10, inventory item i * 100,
    // all with the database's sku, weight and price. Articles 501 to 1000 are absent from the
    // shop.
    for (int i = 1; i <= kArticles / 2; ++i)
        shop.addProduct(i, Json::array({{{"id", i * 10}, {"sku", clave(i)}, {"title", "Default Title"},
                                         {"inventory_item_id", i * 100}, {"inventory_policy", "deny"},
                                         {"weight", 1.25}, {"price", "100.00"}, {"compare_at_price", nullptr}}}),
                        "Artículo " + std::to_string(i));
    // Group products take ids 100000 + g, apart from the simple products' ids 1 to 500. Their
    // variants take ids g * 1000 + v, and their inventory items take ten times that.
    for (int g = 1; g <= kGroups; ++g) {
        Json variantes = Json::array();
        for (int v = 1; v <= kVariants; ++v)
            variantes.push_back({{"id", g * 1000 + v}, {"sku", claveVariante(g, v)}, {"title", "T" + std::to_string(v)},
                                 {"inventory_item_id", (g * 1000 + v) * 10}, {"inventory_policy", "deny"},
                                 {"weight", 0}, {"price", "100.00"}, {"compare_at_price", nullptr}});
        shop.addProduct(100000 + g, variantes, "Grupo " + std::to_string(g));
    }
    shop.keepProductWrites();
}

// Both contexts receive the same settings, so the push and the data steps run with the same
// account options.
void configura(engine::EngineContext& ctx) {
    engine::ShopifySettings& s = ctx.stores.shopify[0];
    s.enabled = true;
    s.URL = "tienda";
    s.URLAcceso = kBase;
    s.Access_token = kToken;
    s.RolClaveID = static_cast<int>(seed::kPrincipalKeyRole);
    s.SincImg = "N";
    s.CrearArtEnTienda = "S";
    s.SincTitulo = "NA";
    s.AgregaNotas = "NA";
    s.TipoStock = "A";
    s.PrecioEnTienda = "N";
    s.StockAlmacenSep = "N";
}

// One round: both pushes and their floors on databases and fakes of their own; each push's share goes
// to `verdict`.
void ronda(bench::Verdict& verdict) {
    // Passed to both pushes; it ignores its argument, so no pause is added to the timed runs.
    const engine::shopify::Pausa sinPausa = [](int) {};
    testkit::FakeUi ui;

    // ---- the data steps' snapshot, first (not counted): the database server's warm-up is not the push's
    // alone ----
    testkit::FakeShopify shopB;
    tienda(shopB);
    bench::FreshCompany<Company> b(seedCompany);
    engine::EngineContext ctxB{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(), .timeoutMs = 60000,
                                                          .connectTo = {shopB.connectTo("tienda.myshopify.com")}}};
    ctxB.connection = b.database.connect();
    ctxB.trTrans = std::make_unique<db::Transaction>(*ctxB.connection);
    configura(ctxB);
    // This transaction stays open through all data steps of both loops and is committed only after
    // the variant floor.
    ctxB.trTrans->start();
    engine::BuscarArticulosLocales(ctxB, b.company.tienda);
    engine::shopify::TempArtShopify(ctxB, b.company.tienda, kBase, kToken);  // the gatherers' snapshot
    engine::shopify::TempAlmacenesShopify(ctxB, b.company.tienda, kBase, kToken);

    // ---- the pushes ----
    testkit::FakeShopify shopA;
    tienda(shopA);
    bench::FreshCompany<Company> a(seedCompany);
    engine::EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(), .timeoutMs = 60000,
                                                         .connectTo = {shopA.connectTo("tienda.myshopify.com")}}};
    ctx.connection = a.database.connect();
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    configura(ctx);
    const bench::Stopwatch swArt;
    // The push's timing includes its own snapshot, as the printed label says.
    const bool ok = engine::shopify::ArticulosShopifyV2(ctx, 1, db::Timestamp::date(1900, 1, 1), sinPausa);
    const bench::Timing push = swArt.stop();
    // The request list is copied before the clear at 597, which empties the store before the
    // variant push.
    const std::vector<testkit::RecordedRequest> enviadas = shopA.store().requests();
    const size_t escrituras = shopA.requestsOf(testkit::FakeShopify::Route::Write).size();
    const size_t stocks = shopA.requestsOf(testkit::FakeShopify::Route::Inventory).size();
    bool completo = verdict.require(ok, "the product push failed");
    // work is evaluated before && completo, so each count is printed and judged even after an
    // earlier check has failed.
    completo = verdict.work("products written by the product push:", static_cast<long>(escrituras), kArticles) && completo;
    completo = verdict.work("stock requests of the product push:", static_cast<long>(stocks), kArticles) && completo;
    if (!completo) std::fprintf(stderr, "%s\n", ctx.mEventos.text().c_str());
    shopA.store().clearRequests();
    const bench::Stopwatch swVar;
    engine::shopify::VariantesShopify(ctx, 1, db::Timestamp::date(1900, 1, 1), sinPausa);
    const bench::Timing pushVariantes = swVar.stop();
    const std::vector<testkit::RecordedRequest> enviadasVariantes = shopA.store().requests();
    // completo is reassigned here, not combined, so the event dump at 608 depends only on the
    // variant push's checks.
    completo = verdict.work("groups written by the variant push:",
                            static_cast<long>(shopA.requestsOf(testkit::FakeShopify::Route::Write).size()), kGroups);
    completo = verdict.work("stock requests of the variant push:",
                            static_cast<long>(shopA.requestsOf(testkit::FakeShopify::Route::Inventory).size()),
                            kGroups * kVariants) &&
               completo;
    if (!completo) std::fprintf(stderr, "%s\n", ctx.mEventos.text().c_str());

    // ---- the data steps and the push's requests through the bare transport ----
    const net::HttpClient client(net::HttpClientSettings{.caFile = testkit::testCaFile(), .timeoutMs = 60000,
                                                         .connectTo = {shopB.connectTo("tienda.myshopify.com")}});
    // From here on, shopB records only the data steps' requests and the replay, which is the count
    // that sameRequests compares.
    shopB.store().clearRequests();
    const bench::Stopwatch sw;
    // The data steps run for every simple article. Their results are discarded; only their time
    // and their requests count.
    for (int i = 0; i < kArticles; ++i) {
        engine::DatosArticuloEntrada e;
        e.OpcionAlm = "P";
        e.Tienda = "S";
        e.IdTienda = b.company.tienda;
        e.AlmacenId = static_cast<int>(b.company.almacen);
        e.PrecioID = static_cast<int>(b.company.lista);
        e.ArticuloID = b.company.articulos[static_cast<size_t>(i)];
        e.RolclaveID = static_cast<int>(seed::kPrincipalKeyRole);
        e.TipoStock = "A";
        e.gProceso = ctxB.gProceso;
        e.cuenta = engine::opcionesCuentaArticulos(ctxB.stores, "S");
        engine::DatosArticuloResultado d;
        engine::DatosProcesarArtV2(ctxB, e, d);
    }
    // besides removes from the push's list each request the data steps already sent, matched by
    // method and path. Together, the data steps and the replay send shopB as many requests as the
    // push sent shopA.
    bench::replay(client, bench::besides(enviadas, shopB.store().requests()));
    const bench::Timing combinado = sw.stop();
    bench::sameRequests(verdict, enviadas.size(), shopB.store().requests().size(), "product push");

    shopB.store().clearRequests();
    const bench::Stopwatch swV;
    for (int g = 0; g < kGroups; ++g)
        for (int v = 0; v < kVariants; ++v) {
            engine::DatosVarianteEntrada e;
            e.OpcionAlm = "P";
            e.Tienda = "S";
            // The variant names follow the seeding: g = 0, v = 0 gives "1001", and g = 99, v = 9
            // gives "100010".
            e.NomVar = std::to_string((g + 1) * 1000 + v + 1);
            e.IdTienda = b.company.tienda;
            e.AlmacenId = static_cast<int>(b.company.almacen);
            e.PrecioID = static_cast<int>(b.company.lista);
            e.ArticuloID = static_cast<int>(b.company.variantes[static_cast<size_t>(g)][static_cast<size_t>(v)]);
            e.TipoStock = "A";
            engine::DatosVarianteResultado d;
            engine::DatosProcesarVariante(ctxB, e, d);
        }
    bench::replay(client, bench::besides(enviadasVariantes, shopB.store().requests()));
    const bench::Timing combinadoVariantes = swV.stop();
    bench::sameRequests(verdict, enviadasVariantes.size(), shopB.store().requests().size(), "variant push");
    ctxB.trTrans->commit();

    // items/s is n / wall, and ms each is wall / n * 1000. For example, 1000 items in 2.0 s gives
    // 500.0 items/s and 2.000 ms each.
    auto linea = [](const char* nombre, const bench::Timing& t, int n) {
        std::printf("%-34s %8.1f items/s (%.3f ms each, cpu %.3f)\n", nombre, n / t.wall, t.wall / n * 1000,
                    t.cpu / n * 1000);
    };
    linea("product push (snapshot included):", push, kArticles);
    linea("gatherer + bare requests:", combinado, kArticles);
    // Both sides handle the same n, so the ratio of rates equals combined time over push time. A
    // push of 2.0 s against a combined 1.5 s prints 75%, which meets the 70% target.
    std::printf("product push rate / combined rate: %.0f%%\n", 100.0 * combinado.wall / push.wall);
    // The second argument keeps the product push's rounds and the variant push's rounds apart, so
    // each push is judged on its own median.
    verdict.round(100.0 * combinado.wall / push.wall, "product push");
    linea("variant push (whole products):", pushVariantes, kGroups * kVariants);
    linea("variant data step + bare requests:", combinadoVariantes, kGroups * kVariants);
    std::printf("variant push rate / combined rate: %.0f%%\n", 100.0 * combinadoVariantes.wall / pushVariantes.wall);
    verdict.round(100.0 * combinadoVariantes.wall / pushVariantes.wall, "variant push");
}

}  // namespace

int main() {
    // The {70} threshold is the least share, in percent, that each push must reach.
    bench::Verdict verdict("push rate / (data steps + its requests) rate", {70});
    // Each call to ronda builds new databases and fake shops, so no round reuses another round's
    // state.
    for (int round = 1; round <= bench::kRounds; ++round) {
        std::printf("round %d\n", round);
        ronda(verdict);
    }
    return verdict.finish();
}
