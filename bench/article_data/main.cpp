// Gathers the data of every article of one store account on a fresh company database, the way an
// article push calls the gatherer once per article, and reports articles per second and the number of
// statements each article costs, for several catalogue sizes, and how the rate holds up as the
// catalogue grows: the largest size's rate against the smallest's, pass by pass, the median pass
// judged (bench/verdict.h). Target: at least 80%.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "configurator/schema/lookup_indexes.h"
#include "engine/core/article_data.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

using namespace sorvex;
namespace seed = testkit::seed;

namespace {

class ConsoleUi : public ui::UiServices {
public:
    void processEvents() override {}
    ui::TimePoint now() const override { return std::chrono::system_clock::now(); }
    void requestExit() override {}

protected:
    void showInformation(const std::string&, const std::string& text) override { std::fprintf(stderr, "box: %s\n", text.c_str()); }
    void showError(const std::string& text) override { std::fprintf(stderr, "box: %s\n", text.c_str()); }
    bool askConfirmation(const std::string&) override { return false; }
};

struct Catalogue {
    int storeId = 0;
    int priceList = 0;
    int customerType = 0;
    std::vector<int> articles;
};

// N articles with key, price, VAT and stock in two warehouses (every tenth a kit of two of them), a
// WooCommerce account 1 that sums both warehouses, one customer of the account's customer type with a
// 10 % policy, half of the articles in the run's catalogue snapshot and half with a listing link.
Catalogue seedCatalogue(db::Connection& connection, int n, bool conFilas) {
    db::Transaction tr(connection);
    tr.start();
    Catalogue c;
    c.priceList = static_cast<int>(seed::priceList(tr, "Precio de lista"));
    const int64_t wh1 = seed::warehouse(tr, "Almacén 1"), wh2 = seed::warehouse(tr, "Almacén 2");
    c.customerType = static_cast<int>(seed::customerType(tr, "Woocommerce"));
    const seed::Customer customer = seed::customer(tr, {.typeId = c.customerType});
    seed::discountPolicy(tr, {.customerId = customer.id, .discount = seed::dec("10")});

    c.storeId = static_cast<int>(seed::newId(tr));
    {
        db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                        "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, MONEDA_ID, OPCION_SINCRONIZAR) "
                        "VALUES (:ID, 'S', 'O', 'N', 'L', 'NV', 'N', 1, 'T')");
        q.setParam("ID", c.storeId);
        q.execute();
    }
    db::Query almacen(tr, "INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID, ALMACEN_ID) "
                          "VALUES (:ID, :T, :A)");
    for (int64_t wh : {wh1, wh2}) {
        almacen.setParam("ID", seed::newId(tr));
        almacen.setParam("T", c.storeId);
        almacen.setParam("A", wh);
        almacen.execute();
    }

    db::Query snapshot(tr, "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, "
                           "TIENDA, PROCESO, ES_VARIANTE) VALUES (-1, :P, :S, :SKU, :T, 1, 'N')");
    db::Query link(tr, "INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, "
                       "ID_TIENDA, STOCK_ENVIADO) VALUES (-1, :T, :A, :ID, 1)");
    for (int i = 0; i < n; ++i) {
        const std::string key = "ART-" + std::to_string(i);
        const bool kit = i % 10 == 9;
        const int64_t id = seed::article(tr, {.key = key, .name = "Artículo " + std::to_string(i),
                                              .price = seed::dec("100.50"), .priceListId = c.priceList, .kit = kit,
                                              .salesNotes = "Notas del artículo"});
        if (kit) {
            seed::kitComponent(tr, id, c.articles[c.articles.size() - 1], seed::dec("1"));
            seed::kitComponent(tr, id, c.articles[c.articles.size() - 2], seed::dec("2"));
        } else {
            seed::stock(tr, id, wh1, seed::dec("5"));
            seed::stock(tr, id, wh2, seed::dec("2.5"));
        }
        if (conFilas && i % 2 == 0) {
            snapshot.setParam("P", std::to_string(100000 + i));
            snapshot.setParam("S", std::to_string(200000 + i));
            snapshot.setParam("SKU", key);
            snapshot.setParam("T", c.storeId);
            snapshot.execute();
            link.setParam("T", c.storeId);
            link.setParam("A", id);
            link.setParam("ID", std::to_string(100000 + i));
            link.execute();
        }
        c.articles.push_back(static_cast<int>(id));
    }
    tr.commit();
    return c;
}

constexpr int kPasses = 9;  // at every size; the median is printed

struct Figures {
    int articles = 0;
    bench::Timing time;
    int minStatements = 1 << 30, maxStatements = 0;
    long totalStatements = 0;
    int failures = 0;
    int passes = 0;
};

// The configurator's look-up indexes dropped: the schema as the numbered steps alone leave it.
void dropLookupIndexes(db::Connection& connection) {
    db::Transaction tr(connection);
    tr.start();
    for (const schema::LookupIndex& index : schema::kLookupIndexes)
        tr.executeImmediate(std::string("DROP INDEX ") + index.name);
    tr.commit();
}

// One catalogue size: its own company database, seeded, with the engine's main transaction open.
struct Size {
    testkit::SchemaDatabase database;
    ConsoleUi ui;
    engine::EngineContext ctx{ui};
    Catalogue c;
    Figures f;
    std::vector<bench::Timing> times;

    Size(int n, bool conFilas, bool sinIndices) {
        ctx.connection = database.connect();
        if (sinIndices) dropLookupIndexes(*ctx.connection);
        c = seedCatalogue(*ctx.connection, n, conFilas);
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.trTrans->start();
        f.articles = n;
    }

    // One pass of the gatherer over every article; statements are counted on the first pass.
    void pass() {
        const bool first = f.passes == 0;
        const bench::Stopwatch sw;
        for (int id : c.articles) {
            engine::DatosArticuloEntrada e;
            e.OpcionAlm = "L";
            e.Tienda = "O";
            e.IdTienda = c.storeId;
            e.PrecioID = c.priceList;
            e.ArticuloID = id;
            e.RolclaveID = static_cast<int>(seed::kPrincipalKeyRole);
            e.TipoStock = "D";
            e.gProceso = 1;
            e.cuenta.AgregaNotas = "NV";
            e.cuenta.SincTitulo = "NA";
            e.cuenta.TipoClienteID = c.customerType;
            engine::DatosArticuloResultado r;
            const bool ok = engine::DatosProcesarArtV2(ctx, e, r);
            if (!first) continue;
            if (!ok) ++f.failures;
            f.totalStatements += r.Sentencias;
            f.minStatements = std::min(f.minStatements, r.Sentencias);
            f.maxStatements = std::max(f.maxStatements, r.Sentencias);
        }
        times.push_back(sw.stop());
        ++f.passes;
    }

    Figures finish() {
        std::sort(times.begin(), times.end(), [](const bench::Timing& a, const bench::Timing& b) { return a.wall < b.wall; });
        f.time = times[times.size() / 2];
        ctx.trTrans->commit();
        if (f.failures > 0) {
            std::fprintf(stderr, "%d articles failed; last event-log lines:\n", f.failures);
            const auto& lines = ctx.mEventos.lines();
            for (size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i)
                std::fprintf(stderr, "  %s\n", lines[i].c_str());
        }
        return f;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Sizes as arguments; "--vacio": no snapshot rows and no links (every article decides "Create");
    // "--sin-indices": without the configurator's look-up indexes.
    std::vector<int> sizes;
    bool conFilas = true, sinIndices = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--vacio")
            conFilas = false;
        else if (arg == "--sin-indices")
            sinIndices = true;
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {1000, 5000, 20000};
    std::printf("%10s %7s %10s %12s %10s %12s %22s\n", "articles", "passes", "seconds", "articles/s", "cpu s",
                "per cpu s", "statements/article");
    // The gatherer only reads, so it runs again over the same rows: the same number of passes at every
    // size, the sizes taking turns pass after pass so that a change in the machine's load falls on all
    // of them, and the median pass is the figure.
    std::vector<std::unique_ptr<Size>> runs;
    for (int n : sizes) runs.push_back(std::make_unique<Size>(n, conFilas, sinIndices));
    for (int pass = 0; pass < kPasses; ++pass)
        for (auto& run : runs) run->pass();
    // Target: the largest catalogue keeps at least 80 % of the smallest one's rate, pass by pass.
    bench::Verdict verdict("rate at the largest size / at the smallest", {80});
    const Size& small = *runs.front();
    const Size& large = *runs.back();
    if (runs.size() >= 2)
        for (int pass = 0; pass < kPasses; ++pass)
            verdict.round(100 * (large.f.articles / large.times[pass].wall) / (small.f.articles / small.times[pass].wall));
    for (auto& run : runs) {
        const Figures f = run->finish();
        std::printf("%10d %7d %10.2f %12.0f %10.2f %12.0f %10.2f (min %d, max %d)\n", f.articles, f.passes, f.time.wall,
                    f.articles / f.time.wall, f.time.cpu, f.articles / f.time.cpu,
                    static_cast<double>(f.totalStatements) / f.articles, f.minStatements, f.maxStatements);
        std::fflush(stdout);
        verdict.work(std::to_string(f.articles) + " articles: gathered without failure", f.articles - f.failures,
                     f.articles);
    }
    return verdict.finish();
}
