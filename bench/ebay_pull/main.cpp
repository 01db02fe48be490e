// Writes N eBay orders (default 500, or the first argument) from the fake eBay Trading API on
// loopback, without delay, into a fresh company database through the eBay order pull, and in the same
// run measures what the pull cannot do without: the document writer writing the same orders into
// another fresh database, plus the very requests the pull sent, sent again bare to the same fake
// (which counts both; the program fails when the counts differ). Prints the time per order of both
// and the pull's share of the combined rate for each of 3 rounds, then the verdict on the median
// round (bench/verdict.h). Target: at least 70%.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/replay.h"
#include "bench/stopwatch.h"
#include "bench/writer_floor.h"
#include "engine/connectors/ebay/ebay_worker.h"
#include "engine/core/document_writer.h"
#include "fixtures/ordaxis/seed.h"
#include "platform/db/db.h"
#include "tests/support/fake_ebay.h"
#include "tests/support/fake_store.h"
#include "tests/support/fake_ui.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Stopwatch;
using bench::Timing;
using db::Decimal;
namespace seed = fixture::seed;

namespace {

constexpr int kLines = 2;

struct Company {
    int64_t almacen = 0, caja = 0, cajero = 0, tienda = 0;
    std::vector<int64_t> articulos;
};

using FreshCompany = bench::FreshCompany<Company>;

Company seedCompany(db::Transaction& tr) {
    Company c;
    c.almacen = seed::warehouse(tr, "Tienda eBay");
    c.caja = seed::cashRegister(tr, {.name = "Caja eBay", .warehouseId = c.almacen, .docType = 'O', .series = "EB"});
    c.cajero = seed::cashier(tr, "Cajero eBay");
    const int64_t lista = seed::priceList(tr, "Precio eBay");
    for (int i = 1; i <= kLines; ++i)
        c.articulos.push_back(seed::article(tr, {.key = "SKU-" + std::to_string(i), .name = "Artículo " + std::to_string(i)}));
    c.tienda = testkit::storeRow(tr, "E", {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", c.almacen},
                                          {"TOKEN", std::string("ebay-token")}});
    return c;
}

std::vector<testkit::EbayOrder> orders(int n) {
    std::vector<testkit::EbayOrder> out;
    for (int i = 1; i <= n; ++i) {
        testkit::EbayOrder o;
        o.orderId = "ORD-" + std::to_string(i);
        for (int l = 1; l <= kLines; ++l)
            o.transactions.push_back({.sku = "SKU-" + std::to_string(l), .quantity = "2", .price = "15.25"});
        out.push_back(o);
    }
    return out;
}

void settings(engine::EngineContext& ctx, const Company& c) {
    engine::EbaySettings& e = ctx.stores.ebay;
    e.enabled = true;
    e.Access_token = "ebay-token";
    e.TipoDocto = "O";
    e.NueCliConsig = "N";
    e.CajaID = static_cast<int>(c.caja);
    e.CajeroID = static_cast<int>(c.cajero);
    e.IdAlmacen = static_cast<int>(c.almacen);
    ctx.dbdtpFechaIni = {2026, 12, 1, 0, 0, 0, 0};
    ctx.dbdtpFechaFin = {2026, 12, 13, 23, 59, 59, 0};
    ctx.relojServidor = [] { return db::Timestamp{2026, 12, 13, 18, 0, 0, 0}; };
}

// The document writer alone: the same n orders (consignee included) into a fresh database of their
// own, each under its savepoint, one commit.
Timing writeOrders(int n, bench::Verdict* verdict = nullptr) {
    FreshCompany writerDb(seedCompany);
    const Company& c2 = writerDb.company;
    return bench::writeEach(*writerDb.conn, n, [&](int i, db::Transaction&) {
        engine::OrdenDocumento o;
        o.tiendaLineaId = c2.tienda;
        o.tienda = "E";
        o.plataforma = "Ebay";
        o.tipoDocto = "O";
        o.idTienda = "ORD-" + std::to_string(i);
        o.referencia = o.idTienda;
        o.cajaId = c2.caja;
        o.cajeroId = c2.cajero;
        o.almacenId = c2.almacen;
        engine::DatosConsignatario d;
        d.Tipo = "N";
        d.NombreConsig = "Juan Pérez";
        d.Pais = "México";
        d.Estado = "Nuevo León";
        d.Ciudad = "Monterrey";
        d.Cp = "64000";
        d.Direccion = "Av. Constitución 100";
        o.consignatario = d;
        for (int l = 0; l < kLines; ++l) {
            const Decimal unidades = Decimal::fromInt(2), precio = Decimal(1525, 2);
            o.renglones.push_back({c2.articulos[static_cast<size_t>(l)], "SKU-" + std::to_string(l + 1), unidades, precio,
                                   Decimal(), precio * unidades});
        }
        return o;
    }, verdict);
}

// One counted pull of the n orders into a fresh company; `sent` gets the requests it sent. When it did
// not write every order, `verdict` fails the run (the run's lines on stderr).
void pullOrders(testkit::FakeStore& store, const net::HttpClientSettings& http, int n, Timing& t,
                std::vector<testkit::RecordedRequest>& sent, bench::Verdict& verdict) {
    FreshCompany pullDb(seedCompany);
    testkit::FakeUi ui;
    engine::EngineContext ctx(ui, http);
    ctx.connection = std::move(pullDb.conn);
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    settings(ctx, pullDb.company);
    engine::ebay::EbayWorker worker(ctx);
    store.clearRequests();
    Stopwatch sw;
    worker.Documentos(2);
    t = sw.stop();
    sent = store.requests();
    if (!verdict.require(ctx.mEventos.contains("Se crearon " + std::to_string(n) + " documento(s)"),
                         "the pull did not write every order"))
        std::fprintf(stderr, "%s\n", ctx.mEventos.text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 500;
    testkit::FakeStore store({.tls = true});
    testkit::FakeEbay ebay(store);
    ebay.setOrders(orders(n));
    const net::HttpClientSettings http{.caFile = testkit::testCaFile(), .connectTo = {ebay.connectTo()}};

    // A short run of the writer first, not counted: the first database work of a process pays the
    // server's warm-up (the first upper-casing of an accented name alone loads the Unicode library,
    // a few hundred ms on this machine), which the side measured first would otherwise carry alone.
    writeOrders(20);

    // Rounds of the three measures side by side, so a change in the machine's load touches both sides
    // of a round alike; the median round's figures are printed.
    bench::Verdict verdict("pull rate / (writer + its requests) rate", {70});
    std::vector<double> cpuShares;
    for (int round = 0; round < bench::kRounds; ++round) {
        // The pull, into a fresh company.
        Timing pull;
        std::vector<testkit::RecordedRequest> sent;
        pullOrders(store, http, n, pull, sent, verdict);

        // The document writer alone, the same orders into another fresh database.
        const Timing writer = writeOrders(n, &verdict);

        // The pull's own requests again, to the same fake.
        store.clearRequests();
        const Timing requests = bench::replay(net::HttpClient(http), sent);
        bench::sameRequests(verdict, sent.size(), store.requests().size());

        cpuShares.push_back(100.0 * (writer.cpu + requests.cpu) / pull.cpu);
        std::printf("round %d: pull %.3f ms, writer %.3f ms, requests %.3f ms per order: %.0f%% (cpu %.0f%%)\n",
                    round + 1, pull.wall * 1000 / n, writer.wall * 1000 / n, requests.wall * 1000 / n,
                    100.0 * (writer.wall + requests.wall) / pull.wall, cpuShares.back());
        verdict.round(100.0 * (writer.wall + requests.wall) / pull.wall);
    }

    // The process's CPU time (the database engine and the fake run inside it) moves less with the
    // machine's load than the wall clock.
    std::printf("orders: %d; the share in CPU time: %.0f%% (median round)\n", n, bench::median(cpuShares));
    return verdict.finish();
}
