// The WooCommerce order pulls against their floor (see README.md).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/replay.h"
#include "bench/statement_clock.h"
#include "bench/stopwatch.h"
#include "bench/writer_floor.h"
#include "engine/connectors/woocommerce/woocommerce_orders.h"
#include "engine/core/document_writer.h"
#include "fixtures/ordaxis/seed.h"
#include "tests/support/fake_ui.h"
#include "tests/support/fake_woocommerce.h"
#include "tests/support/schema_db.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Stopwatch;
using bench::Timing;
namespace seed = fixture::seed;

namespace {

constexpr int kLineas = 5;
constexpr int kHistoria = 3000;  // orders of as many buyers pulled by an earlier run, for the history point

struct Empresa {
    int64_t almacen = 0, caja = 0, cajero = 0, tipo = 0, cliente = 0;
    int tienda = 0;
    std::vector<int64_t> articulos;
};

Empresa siembra(db::Transaction& tr) {
    Empresa e;
    e.almacen = seed::warehouse(tr, "Almacén general", true);
    const int64_t lista = seed::priceList(tr);
    e.tienda = testkit::storeRow(tr, "O", {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", e.almacen}});
    for (int i = 1; i <= kLineas; ++i)
        e.articulos.push_back(seed::article(tr, {.key = "SKU-" + std::to_string(i), .name = "Artículo " + std::to_string(i),
                                                 .price = seed::dec("100"), .priceListId = lista,
                                                 .stock = seed::dec("100000"), .warehouseId = e.almacen}));
    e.caja = seed::cashRegister(tr, {.name = "Caja web", .warehouseId = e.almacen, .docType = 'O', .series = "A"});
    e.cajero = seed::cashier(tr);
    e.tipo = seed::customerType(tr, "Woocommerce");
    e.cliente = seed::customer(tr, {.name = "Ventas WooCommerce", .typeId = e.tipo}).id;
    return e;
}

void ajustes(engine::WooCommerceSettings& w, const Empresa& e) {
    w.enabled = true;
    w.URL = "https://tienda.example.com/";
    w.Key = "ck_clave";
    w.Secret = "cs_secreto";
    w.TipoDocto = "O";
    w.NueCliConsig = "C";
    w.ClienteID = static_cast<int>(e.cliente);
    w.TipoClienteID = static_cast<int>(e.tipo);
    w.CajaID = static_cast<int>(e.caja);
    w.CajeroID = static_cast<int>(e.cajero);
    w.IdAlmacen = static_cast<int>(e.almacen);
    w.CompUni = "N";
    w.AgregarSerieLote = "N";
    w.CPColonia = "billing_colonia";
}

net::HttpClientSettings red(const testkit::FakeWooCommerce& tienda, const testkit::FakeRelevoWooCommerce& relevo) {
    return {.caFile = testkit::testCaFile(), .timeoutMs = 60000,
            .connectTo = {tienda.connectTo("tienda.example.com"), relevo.connectTo("relevo.sorvex.mx")}};
}

// The requests both fakes recorded since they were last cleared.
std::vector<testkit::RecordedRequest> recibidas(testkit::FakeWooCommerce& tienda, testkit::FakeRelevoWooCommerce& relevo) {
    std::vector<testkit::RecordedRequest> r = tienda.store().requests();
    for (testkit::RecordedRequest& q : relevo.store().requests()) r.push_back(std::move(q));
    return r;
}

void olvida(testkit::FakeWooCommerce& tienda, testkit::FakeRelevoWooCommerce& relevo) {
    tienda.store().clearRequests();
    relevo.store().clearRequests();
}

// Orders 1..n of kLineas lines in both fakes, the colonia particular field of each set.
void pedidos(testkit::FakeWooCommerce& tienda, testkit::FakeRelevoWooCommerce& relevo, int n) {
    for (int i = 1; i <= n; ++i) {
        const std::string id = std::to_string(i);
        for (bool r : {false, true}) {
            nlohmann::json o = testkit::WooCommerceOrders::order(id, r);
            o["line_items"] = nlohmann::json::array();
            for (int l = 1; l <= kLineas; ++l) o["line_items"].push_back(testkit::WooCommerceOrders::line("SKU-" + std::to_string(l), "100.00"));
            (r ? static_cast<testkit::WooCommerceOrders&>(relevo) : tienda).addOrder(o);
            (r ? static_cast<testkit::WooCommerceOrders&>(relevo) : tienda).setParticulares(id, {{"billing_colonia", "Centro"}});
        }
    }
}

struct Pull {
    Timing t;
    std::vector<testkit::RecordedRequest> enviadas;  // the pull's requests, as the fakes received them
};

// What an earlier run pulled: its own fakes, holding `n` orders of as many buyers, kept by option 'C'
// as addresses of the account's customer.
struct Historia {
    testkit::FakeWooCommerce tienda;
    testkit::FakeRelevoWooCommerce relevo;
    int n = 0;
    explicit Historia(int ordenes) : n(ordenes) {
        for (int i = 1; i <= n; ++i) {
            nlohmann::json o = testkit::WooCommerceOrders::order(std::to_string(100000 + i));
            o["billing_address"]["first_name"] = "Comprador " + std::to_string(i);
            tienda.addOrder(o);
        }
    }
};

// One pull of what `tienda` and `relevo` hold into `conn`'s database (`conn` is handed back), timed;
// with `perfil`, each statement's time goes there. `que` names it in a shortfall of `n` orders.
Timing corre(std::unique_ptr<db::Connection>& conn, const Empresa& e, testkit::FakeWooCommerce& tienda,
             testkit::FakeRelevoWooCommerce& relevo, int n, bool porRelevo, bench::Verdict* verdict,
             const std::string& que, bench::StatementTimes* perfil = nullptr) {
    testkit::FakeUi ui;
    engine::EngineContext ctx{ui, red(tienda, relevo)};
    ctx.connection = std::move(conn);
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    ajustes(ctx.stores.wooCommerce[0], e);
    ctx.dbdtpFechaIni = db::Timestamp::date(2024, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2024, 3, 5);
    olvida(tienda, relevo);
    std::optional<bench::StatementClock> reloj;
    if (perfil) reloj.emplace(*ctx.connection, *perfil);
    Stopwatch sw;
    const auto r = porRelevo ? engine::woocommerce::DocumentosWooCommerceOAuth(ctx, 1, 2)
                             : engine::woocommerce::DocumentosWooCommerce(ctx, 1, 2);
    const Timing t = sw.stop();
    reloj.reset();
    if (verdict && !verdict->work("orders written by the " + que + ":", r.creados, n))
        std::fprintf(stderr, "%s\n", ctx.mEventos.text().c_str());
    ctx.trTrans.reset();
    conn = std::move(ctx.connection);
    return t;
}

// The pull of the n orders the fakes hold into a fresh company database; with `historia`, into one
// where an earlier run (untimed) pulled that history's orders first.
Pull pull(testkit::FakeWooCommerce& tienda, testkit::FakeRelevoWooCommerce& relevo, int n, bool porRelevo,
          bench::Verdict* verdict = nullptr, Historia* historia = nullptr, bench::StatementTimes* perfil = nullptr) {
    bench::FreshCompany<Empresa> fresh(siembra);
    if (historia)
        corre(fresh.conn, fresh.company, historia->tienda, historia->relevo, historia->n, false, verdict, "earlier run");
    const std::string que = std::string(porRelevo ? "relay" : "direct") + " pull" + (historia ? " after the history" : "");
    const Timing t = corre(fresh.conn, fresh.company, tienda, relevo, n, porRelevo, verdict, que, perfil);
    return {t, recibidas(tienda, relevo)};
}

Timing writer(int n, bench::Verdict& verdict) {
    bench::FreshCompany<Empresa> fresh(siembra);
    const Empresa& e = fresh.company;
    return bench::writeEach(*fresh.conn, n, [&](int i, db::Transaction&) {
        engine::OrdenDocumento o;
        o.tiendaLineaId = e.tienda;
        o.tienda = "O";
        o.plataforma = "WooCommerce";
        o.tipoDocto = "O";
        o.idTienda = std::to_string(i);
        engine::DatosConsignatario d;
        d.Tipo = "C";
        d.NombreConsig = "Juan Pérez";
        d.Pais = "México";
        d.Estado = "Jalisco";
        d.Ciudad = "Guadalajara";
        d.Direccion = "Av. Juárez 10\rCentro";
        d.Colonia = "Centro";
        d.TipoClienteID = e.tipo;
        o.consignatario = d;
        o.clienteId = e.cliente;
        for (int l = 0; l < kLineas; ++l)
            o.renglones.push_back({e.articulos[l], "SKU-" + std::to_string(l + 1), db::Decimal::fromInt(1),
                                   db::Decimal::fromInt(100), db::Decimal(), db::Decimal::fromInt(100)});
        o.almacenId = e.almacen;
        o.cajaId = e.caja;
        o.cajeroId = e.cajero;
        o.referencia = o.idTienda;
        return o;
    }, &verdict);
}

// The pull's own requests sent again bare; `enviadas` is the count the fakes received this time.
Timing requests(testkit::FakeWooCommerce& tienda, testkit::FakeRelevoWooCommerce& relevo, const Pull& p,
                size_t& enviadas) {
    olvida(tienda, relevo);
    const Timing t = bench::replay(net::HttpClient(red(tienda, relevo)), p.enviadas);
    enviadas = recibidas(tienda, relevo).size();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    testkit::FakeWooCommerce tienda;
    testkit::FakeRelevoWooCommerce relevo;
    pedidos(tienda, relevo, n);

    // A short pull first, not counted, with fakes and a database of its own: the first database work
    // and the first UPPER() of a process pay one-time set-ups of the embedded server (the first
    // UPPER() alone took 0.3-0.9 s) that would otherwise land on whichever side runs first.
    {
        testkit::FakeWooCommerce t;
        testkit::FakeRelevoWooCommerce r;
        pedidos(t, r, 20);
        pull(t, r, 20, false);
    }
    Historia historia(kHistoria);
    bench::Verdict verdict("pull rate / (writer + its requests) rate", {70});
    std::vector<double> crecimiento;
    for (int round = 1; round <= bench::kRounds; ++round) {
        std::printf("round %d\n", round);
        const Pull directa = pull(tienda, relevo, n, false, &verdict);
        const Pull conHistoria = pull(tienda, relevo, n, false, &verdict, &historia);
        const Pull porRelevo = pull(tienda, relevo, n, true, &verdict);
        const Timing w = writer(n, verdict);
        size_t deDirecta = 0, deRelevo = 0;
        const Timing qDirecta = requests(tienda, relevo, directa, deDirecta);
        const Timing qRelevo = requests(tienda, relevo, porRelevo, deRelevo);
        const double porEscritor = w.wall / n * 1000;
        std::printf("orders: %d of %d lines, colonia configured\n", n, kLineas);
        // CPU time too: the embedded database runs in this process, the fakes in threads of it.
        std::printf("document writer:      %8.3f ms per order (cpu %.3f)\n", porEscritor, w.cpu / n * 1000);
        for (const auto& [nombre, p, q, cuenta] : {std::tuple{"direct", &directa, qDirecta, deDirecta},
                                                   std::tuple{"relay", &porRelevo, qRelevo, deRelevo}}) {
            std::printf("%s pull:          %8.3f ms per order (cpu %.3f)\n", nombre, p->t.wall / n * 1000,
                        p->t.cpu / n * 1000);
            std::printf("its requests again:   %8.3f ms per order (cpu %.3f)\n", q.wall / n * 1000, q.cpu / n * 1000);
            bench::sameRequests(verdict, p->enviadas.size(), cuenta);
            const double parte = (porEscritor + q.wall / n * 1000) / (p->t.wall / n * 1000) * 100;
            std::printf("%s pull rate / (writer + its requests) rate: %.0f%%\n", nombre, parte);
            verdict.round(parte, std::string(nombre) + " pull");
        }
        crecimiento.push_back(conHistoria.t.wall / directa.t.wall);
        std::printf("direct pull after %d orders of other buyers: %8.3f ms per order (cpu %.3f)\n", kHistoria,
                    conHistoria.t.wall / n * 1000, conHistoria.t.cpu / n * 1000);
    }
    // The growth with the history has no target: it is the ERP's (README.md), as the pass below shows.
    std::printf("direct pull after history / new company: %.2f (median of %d rounds; no target)\n",
                bench::median(crecimiento), bench::kRounds);
    bench::StatementTimes nueva, historica;
    pull(tienda, relevo, n, false, &verdict, nullptr, &nueva);
    pull(tienda, relevo, n, false, &verdict, &historia, &historica);
    bench::printGrowth(nueva, historica, n);
    return verdict.finish();
}
