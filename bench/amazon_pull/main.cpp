// The Amazon order pull against its floor: N orders from the fake relay on loopback (no delay) written
// into a fresh company database by DocumentosAmazon, and in the same run the document writer alone
// writing the same N orders (EscribeOrden, consignee look-up included) into another fresh copy, plus
// the very requests the pull sent, sent again bare to the same fake. The fake counts both sides'
// requests; the program fails when the counts differ. Prints the time per order of each and the
// pull's share of the combined rate for each of 3 rounds, then the verdict on the median round
// (bench/verdict.h). Target: at least 70%.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/amazon_common.h"
#include "bench/fresh_company.h"
#include "bench/replay.h"
#include "bench/writer_floor.h"
#include "engine/connectors/amazon/amazon_orders.h"
#include "engine/core/document_writer.h"
#include "platform/net/http_client.h"
#include "tests/support/fake_ui.h"

using namespace sorvex;
using bench::Stopwatch;
using bench::Timing;

namespace {

std::string id(int i) {
    std::string s = std::to_string(i);
    return "171-" + std::string(7 - s.size(), '0') + s;
}

using FreshCompany = bench::FreshCompany<bench::AmazonCompany>;

bench::AmazonCompany seedCompany(db::Transaction& tr) { return bench::seedAmazonCompany(tr, 1); }

Timing pull(testkit::FakeAmazonRelay& relevo, int n, bench::Verdict& verdict) {
    FreshCompany fresh(seedCompany);
    testkit::FakeUi ui;
    engine::EngineContext ctx{ui, bench::amazonHttp(relevo)};
    ctx.connection = std::move(fresh.conn);
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    bench::amazonSettings(ctx.stores.amazon, fresh.company);
    ctx.dbdtpFechaIni = db::Timestamp::date(2024, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2024, 3, 3);
    relevo.store().clearRequests();
    Stopwatch sw;
    const auto r = engine::amazon::DocumentosAmazon(ctx, 2);
    const Timing t = sw.stop();
    if (!verdict.work("orders written by the pull:", r.creados, n)) std::fprintf(stderr, "%s\n", ctx.mEventos.text().c_str());
    return t;
}

Timing writer(int n, bench::Verdict* verdict = nullptr) {
    FreshCompany fresh(seedCompany);
    const bench::AmazonCompany& c = fresh.company;
    return bench::writeEach(*fresh.conn, n, [&](int i, db::Transaction&) {
        engine::OrdenDocumento o;
        o.tiendaLineaId = c.tienda;
        o.tienda = "AM";
        o.plataforma = "Amazon";
        o.tipoDocto = "O";
        o.idTienda = id(i);
        engine::DatosConsignatario d;
        d.Tipo = "N";
        d.NombreConsig = id(i);
        d.Pais = "México";
        d.Estado = "Jalisco";
        d.Ciudad = "Guadalajara";
        d.Cp = "44100";
        d.Direccion = "N/A";
        d.RFC = "XAXX010101000";
        o.consignatario = d;
        o.renglones.push_back({c.articulos[0], c.claves[0], db::Decimal::fromInt(1), db::Decimal::fromInt(116),
                               db::Decimal(), db::Decimal::fromInt(116)});
        o.cajaId = c.caja;
        o.cajeroId = c.cajero;
        o.etiquetaCobro = "AM";
        o.referencia = o.idTienda;
        o.referencia2 = "2024-03-02T10:00:00Z";
        return o;
    }, verdict);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    testkit::FakeAmazonRelay relevo;
    relevo.setToken(bench::kAmazonToken);
    for (int i = 1; i <= n; ++i) relevo.addOrder(testkit::FakeAmazonRelay::order(id(i)));

    // A short run of the writer first, not counted: the first side of a run would pay the database
    // server's warm-up.
    writer(20);
    bench::Verdict verdict("pull rate / (writer + its requests) rate", {70});
    bench::judgeRounds(verdict, relevo.store(), net::HttpClient(bench::amazonHttp(relevo)), n,
                       {"order", "pull", "pull:", "document writer:"}, [&] { return pull(relevo, n, verdict); },
                       [&] { return writer(n, &verdict); });
    return verdict.finish();
}
