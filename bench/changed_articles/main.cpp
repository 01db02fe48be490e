// The changed-articles procedure as an article push calls it (connectors::ArticulosModificados, once
// per push) on catalogues of 1,000 and 10,000 articles, on a fresh company each: every article with a
// price and an image, in the list of two accounts; after the cut-off 10 % of the articles, 5 % of the
// prices and 4 % of the images changed, and one article in 50 has a stock change waiting. Each size
// is timed twice: with the index statistics a new install has (measured while the tables were
// empty), and after the configurator's next start has measured them again. Prints the median of
// equal passes, the rows read per call (deterministic) and the ratio of the largest size to the
// smallest, pass by pass. Target: at most 12 times the time at 1,000 for 10 times the articles, the
// median pass in each state (bench/verdict.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "configurator/schema/lookup_indexes.h"
#include "engine/connectors/common/changed_articles.h"
#include "fixtures/ordaxis/seed.h"
#include "platform/db/db.h"
#include "tests/support/fake_ui.h"

using namespace sorvex;
namespace seed = fixture::seed;

namespace {

constexpr int kPasses = 9;  // at every size and state, after one untimed pass; the median counts
constexpr double kTarget = 12;

const db::Timestamp kOld = db::Timestamp::date(2026, 1, 1);
const db::Timestamp kCutOff = db::Timestamp::date(2026, 6, 1);
const db::Timestamp kNew = db::Timestamp::date(2026, 7, 1);

// Which articles changed, by their position in the catalogue.
bool articleChanged(int i) { return i % 10 == 0; }
bool priceChanged(int i) { return i % 20 == 1; }
bool imageChanged(int i) { return i % 25 == 2; }
bool stockPending(int i) { return i % 50 == 3; }

struct Company {
    int account = 0;
    size_t expected = 0;  // list rows of the account the procedure must give
};

Company seedCompany(db::Transaction& tr, int n) {
    const int64_t priceList = seed::priceList(tr, "Precio de lista");
    const int64_t customerType = seed::customerType(tr, "Woocommerce");
    const seed::Customer customer = seed::customer(tr, {.typeId = customerType});
    seed::discountPolicy(tr, {.customerId = customer.id, .discount = seed::dec("10"), .modified = kOld});

    int accounts[2] = {0, 0};
    for (int& id : accounts) {
        id = static_cast<int>(seed::newId(tr));
        // WooCommerce first, whose customer type is seeded.
        db::ejecuta(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                        "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, PRECIO_EMPRESA_ID, "
                        "OPCION_SINCRONIZAR) VALUES (:ID, 'S', :TIENDA, 'N', 'P', 'NA', 'N', :LISTA, 'T')",
                    {{"ID", id}, {"TIENDA", std::string(&id == &accounts[0] ? "O" : "S")}, {"LISTA", priceList}});
    }
    Company c{.account = accounts[0]};
    for (int i = 0; i < n; ++i) {
        const int64_t article = seed::article(
            tr, {.key = "ART-" + std::to_string(i), .name = "Artículo " + std::to_string(i),
                 .modified = articleChanged(i) ? kNew : kOld});
        seed::price(tr, article, priceList, seed::dec("100.50"), seed::kNationalCurrency,
                    priceChanged(i) ? kNew : kOld);
        for (int a : accounts)
            db::ejecuta(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                            "TIENDA_LINEA_ID, CLASIFICADOR, FECHA_HORA_ULT_MODIF) VALUES (:ID, :A, :T, 'Tazas', :F)",
                        {{"ID", seed::newId(tr)}, {"A", article}, {"T", a}, {"F", kOld}});
        db::ejecuta(tr, "INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, "
                        "TIENDA_LINEA_ID, IMAGEN, FECHA_HORA_ULT_MODIF) VALUES (:ID, :A, :T, 'taza.jpg', :F)",
                    {{"ID", seed::newId(tr)}, {"A", article}, {"T", accounts[0]}, {"F", imageChanged(i) ? kNew : kOld}});
        if (stockPending(i))
            db::ejecuta(tr, "INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                            "VALUES (:ID, :A, :T)",
                        {{"ID", seed::newId(tr)}, {"A", article}, {"T", accounts[0]}});
        if (articleChanged(i) || priceChanged(i) || imageChanged(i) || stockPending(i)) ++c.expected;
    }
    return c;
}

using FreshCompany = bench::FreshCompany<Company>;

// Rows read and pages fetched by this connection so far, from the monitoring tables (a transaction of
// their own: the monitoring snapshot is taken once per transaction).
struct Reads {
    int64_t rows = 0, fetches = 0, pageReads = 0;
};

Reads readsSoFar(db::Connection& conn) {
    db::Transaction tr(conn);
    tr.start();
    db::Query q(tr, "SELECT R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS, I.MON$PAGE_FETCHES, I.MON$PAGE_READS "
                    "FROM MON$ATTACHMENTS A JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                    "JOIN MON$IO_STATS I ON I.MON$STAT_ID = A.MON$STAT_ID "
                    "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    q.execute();
    q.next();
    Reads r{q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()};
    tr.commit();
    return r;
}

struct Figures {
    int articles = 0;
    double wall = 0, cpu = 0;  // seconds per call, medians
    std::vector<double> walls;  // seconds per call, pass by pass
    Reads reads;               // per call
    size_t rows = 0;
};

// One call, in a transaction of its own as a push's.
size_t call(db::Connection& conn, int account) {
    db::Transaction tr(conn);
    tr.start();
    const size_t rows = engine::connectors::ArticulosModificados(tr, account, kCutOff).size();
    tr.commit();
    return rows;
}

using bench::median;

// Every size in turn, pass after pass, so that a change in the machine's load falls on all of them.
std::vector<Figures> measure(std::vector<std::unique_ptr<FreshCompany>>& companies, const std::vector<int>& sizes) {
    std::vector<Figures> figures(companies.size());
    std::vector<std::vector<double>> walls(companies.size()), cpus(companies.size());
    for (size_t i = 0; i < companies.size(); ++i) {
        FreshCompany& c = *companies[i];
        figures[i].articles = sizes[i];
        call(*c.conn, c.company.account);  // untimed: loads the procedure and reads the pages
        const Reads before = readsSoFar(*c.conn);
        figures[i].rows = call(*c.conn, c.company.account);
        const Reads after = readsSoFar(*c.conn);
        figures[i].reads = {after.rows - before.rows, after.fetches - before.fetches, after.pageReads - before.pageReads};
    }
    for (int pass = 0; pass < kPasses; ++pass) {
        for (size_t i = 0; i < companies.size(); ++i) {
            const bench::Stopwatch sw;
            call(*companies[i]->conn, companies[i]->company.account);
            const bench::Timing t = sw.stop();
            walls[i].push_back(t.wall);
            cpus[i].push_back(t.cpu);
        }
    }
    for (size_t i = 0; i < companies.size(); ++i) {
        figures[i].walls = walls[i];
        figures[i].wall = median(walls[i]);
        figures[i].cpu = median(cpus[i]);
    }
    return figures;
}

void print(const char* state, const Figures& f) {
    std::printf("%-16s %8d %6zu %10.2f %10.2f %12lld %12lld %12lld\n", state, f.articles, f.rows, 1e3 * f.wall,
                1e3 * f.cpu, static_cast<long long>(f.reads.rows), static_cast<long long>(f.reads.fetches),
                static_cast<long long>(f.reads.pageReads));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000};

    std::vector<std::unique_ptr<FreshCompany>> companies;
    for (int n : sizes)
        companies.push_back(std::make_unique<FreshCompany>([n](db::Transaction& tr) { return seedCompany(tr, n); }));

    std::printf("%d passes each, the median counts\n", kPasses);
    std::printf("%-16s %8s %6s %10s %10s %12s %12s %12s\n", "statistics", "articles", "rows", "ms/call", "cpu ms",
                "rows read", "page fetches", "page reads");
    enum { kInstalled, kMeasured };
    std::vector<Figures> figures[2];
    figures[kInstalled] = measure(companies, sizes);
    for (const Figures& f : figures[kInstalled]) print("as installed", f);
    for (auto& c : companies) {
        // What the configurator does at every start, after the ladder: the kept indexes, then their
        // selectivity measured again on the tables as they are now.
        testkit::FakeUi ui;
        {
            db::Transaction tr(*c->conn);
            schema::keepLookupIndexes(tr, ui);
        }
        for (const std::string& box : ui.texts()) std::fprintf(stderr, "box: %s\n", box.c_str());
        // A procedure's plans are made when a connection first loads it: the engine's next run connects anew.
        c->conn = c->database.connect();
    }
    figures[kMeasured] = measure(companies, sizes);
    for (const Figures& f : figures[kMeasured]) print("measured again", f);

    bench::Verdict verdict("time of the largest size / the smallest's, per tenfold articles", {kTarget, true, "x"});
    for (const auto& state : figures) {
        for (size_t i = 0; i < sizes.size(); ++i)
            verdict.work(std::to_string(sizes[i]) + " articles: rows given", static_cast<long>(state[i].rows),
                         static_cast<long>(companies[i]->company.expected));
    }
    // The time's ratio moves with the machine's load (x7 to x17 between single calls on a shared
    // machine), so it is taken pass by pass (the sizes take turns) and the median pass counts; the rows
    // read are exact, and a plan that reads a growing table once per article shows there as a ratio
    // near the square of the sizes' one: that fails too.
    for (int state : {kInstalled, kMeasured}) {
        if (sizes.size() < 2) break;
        const Figures& small = figures[state].front();
        const Figures& large = figures[state].back();
        const double scale = static_cast<double>(large.articles) / small.articles;
        const char* nombre = state == kInstalled ? "as installed" : "measured again";
        for (int pass = 0; pass < kPasses; ++pass)
            verdict.round(large.walls[pass] / small.walls[pass] * 10 / scale, nombre);
        const double rows = static_cast<double>(large.reads.rows) / small.reads.rows;
        std::printf("%s: %d against %d articles: time x%.1f (cpu x%.1f; medians); rows read x%.1f\n", nombre,
                    large.articles, small.articles, large.wall / small.wall, large.cpu / small.cpu, rows);
        verdict.require(rows <= kTarget * scale / 10, "the rows read grow faster than the catalogue");
    }
    return verdict.finish();
}
