// The Magento order pull against its floor: N orders from the fake Magento store on loopback (no
// delay) written into a fresh company database by DocumentosMagento, and in the same run the
// document writer alone writing the same N orders (EscribeOrden, consignee look-up included) into
// another fresh copy, plus the very requests the pull sent, sent again bare to the same fake (which
// counts both; the program fails when the counts differ). A short uncounted writer run comes first, so
// neither side pays the process's one-time start-up. Prints the time per order of each and the pull's
// share of the combined rate for each of 3 rounds, then the verdict on the median round
// (bench/verdict.h); a pull that writes fewer orders than the store holds fails it. Target: at least
// 70%.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/magento_common.h"
#include "bench/replay.h"
#include "bench/stopwatch.h"
#include "bench/writer_floor.h"
#include "engine/connectors/magento/magento_orders.h"
#include "engine/core/document_writer.h"

using namespace sorvex;
using bench::Stopwatch;
using bench::Timing;

namespace {

std::string id(int i) {
    std::string s = std::to_string(i);
    return std::string(9 - s.size(), '0') + s;
}

using FreshCompany = bench::FreshCompany<bench::MagentoCompany>;

// The company of both sides: one article.
bench::MagentoCompany seedCompany(db::Transaction& tr) { return bench::seedMagentoCompany(tr, 1); }

Timing pull(testkit::FakeMagento& tienda, int n, bench::Verdict& verdict) {
    FreshCompany fresh(seedCompany);
    testkit::FakeUi ui;
    engine::EngineContext ctx{ui, bench::magentoHttp(tienda)};
    ctx.connection = std::move(fresh.conn);
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    bench::magentoSettings(ctx.stores.magento, fresh.company);
    ctx.dbdtpFechaIni = db::Timestamp::date(2024, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2024, 3, 3);
    std::string token;
    Stopwatch sw;
    const auto r = engine::magento::DocumentosMagento(ctx, token, 2);
    const Timing t = sw.stop();
    if (!verdict.work("orders written by the pull:", r.creados, n)) std::fprintf(stderr, "%s\n", ctx.mEventos.text().c_str());
    return t;
}

Timing writer(int n, bench::Verdict* verdict = nullptr) {
    FreshCompany fresh(seedCompany);
    const bench::MagentoCompany& c = fresh.company;
    return bench::writeEach(*fresh.conn, n, [&](int i, db::Transaction&) {
        engine::OrdenDocumento o;
        o.tiendaLineaId = c.tienda;
        o.tienda = "G";
        o.plataforma = "Magento";
        o.tipoDocto = "O";
        o.idTienda = id(i);
        engine::DatosConsignatario d;
        d.Tipo = "N";
        d.NombreConsig = "Juan Pérez";
        d.Pais = "México";
        d.Estado = "Jalisco";
        d.Ciudad = "Guadalajara";
        d.Direccion = d.Notas = "Av. Vallarta 10";
        o.consignatario = d;
        o.renglones.push_back({c.articulos[0], c.claves[0], db::Decimal::fromInt(1), db::Decimal::fromInt(100),
                               db::Decimal(), db::Decimal::fromInt(100)});
        o.almacenId = c.almacen;
        o.cajaId = c.caja;
        o.cajeroId = c.cajero;
        o.formaCobroId = c.forma;
        o.referencia = o.idTienda;
        return o;
    }, verdict);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    testkit::FakeMagento tienda;
    tienda.addProduct("SKU-1");
    for (int i = 1; i <= n; ++i) tienda.addOrder(testkit::FakeMagento::order(id(i)));

    // A short run of the writer first, not counted. The database engine looks for its Unicode library
    // once per process, at its first case-insensitive comparison of a stored name (the consignee
    // look-up of the second order); that scan, about half a second, fell on whichever side ran first.
    writer(20);
    bench::Verdict verdict("pull rate / (writer + its requests) rate", {70});
    bench::judgeRounds(verdict, tienda.store(), net::HttpClient(bench::magentoHttp(tienda)), n,
                       {"order", "pull", "pull:", "document writer:"}, [&] { return pull(tienda, n, verdict); },
                       [&] { return writer(n, &verdict); });
    return verdict.finish();
}
