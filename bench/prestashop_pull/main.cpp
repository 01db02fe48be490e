// The PrestaShop order pull against its floor: N orders from the fake relay on loopback (no delay)
// written into a fresh company database by DocumentosPrestaShop, and in the same run the document
// writer alone writing N orders into another fresh copy, plus the plain requests the pull must send
// without reusing a reply: per order its customer, address, country and state, and the count and
// page requests. Prints the time per order of each and the pull's share of the combined rate.
// Target: at least 70%.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/store_bench.h"
#include "engine/connectors/prestashop/prestashop_orders.h"
#include "engine/connectors/prestashop/prestashop_relay.h"
#include "shared/text_cleaning.h"
#include "tests/support/fake_prestashop.h"
#include "tests/support/fake_ui.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using bench::Timing;

namespace {

const char* const kShop = "https://clave-ps@tienda.example.com/";

net::HttpClientSettings http(const testkit::FakePrestaShopRelay& relevo) {
    return {.caFile = testkit::testCaFile(), .timeoutMs = 60000, .connectTo = {relevo.connectTo("relevo.sorvex.mx")}};
}

Timing pull(testkit::FakePrestaShopRelay& relevo, int n) {
    bench::FreshCompany<bench::StoreCompany> fresh([](db::Transaction& tr) { return bench::seedStoreCompany(tr, "PS", 1); });
    testkit::FakeUi ui;
    engine::EngineContext ctx{ui, http(relevo)};
    ctx.connection = std::move(fresh.conn);
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    engine::PrestaShopSettings& ps = ctx.stores.prestaShop;
    ps.enabled = true;
    ps.Token = "clave-ps";
    ps.URL = "tienda.example.com/";
    ps.TipoDocto = "O";
    ps.NueCliConsigPed = "N";
    ps.CajaID = static_cast<int>(fresh.company.caja);
    ps.CajeroID = static_cast<int>(fresh.company.cajero);
    ps.IdAlmacen = static_cast<int>(fresh.company.almacen);
    ps.CompUni = "N";
    ps.AgregarSerieLote = "N";
    ctx.dbdtpFechaIni = db::Timestamp::date(2024, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2024, 3, 3);
    bench::Stopwatch sw;
    const auto r = engine::prestashop::DocumentosPrestaShop(ctx, 2);
    const Timing t = sw.stop();
    if (r.creados != n) std::fprintf(stderr, "the pull wrote %d of %d orders:\n%s\n", r.creados, n, ctx.mEventos.text().c_str());
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    testkit::FakePrestaShopRelay relevo;
    relevo.setShop(kShop);
    for (int i = 1; i <= n; ++i) relevo.addOrder(testkit::FakePrestaShopRelay::order(std::to_string(i), "REF-" + std::to_string(i)));

    const Timing p = pull(relevo, n);
    const Timing w = bench::writeOrders(n, "PS", "PrestaShop");
    const net::HttpClient client(http(relevo));
    const std::string tienda = cifraBase64(kShop);
    const engine::prestashop::Consulta periodo = {{"Tienda", tienda}, {"FechaIni", "2024-03-01"},
                                                  {"FechaFin", "2024-03-03"}};
    std::vector<std::string> urls = {engine::prestashop::urlRelay("ordenes.php", periodo)};
    // The pages the pull asks: one more than the count needs, the last two from the same offset.
    const int paginas = n / 100 + 1;
    for (int pagina = 0; pagina <= paginas; ++pagina) {
        engine::prestashop::Consulta consulta = periodo;
        consulta.emplace_back("ini", std::to_string(std::min(pagina * 100, n)));
        urls.push_back(engine::prestashop::urlRelay("ordenesDet.php", consulta));
    }
    for (int i = 1; i <= n; ++i) {
        const std::string id = std::to_string(i);
        urls.push_back(engine::prestashop::urlRelay("cliente.php", {{"Tienda", tienda}, {"ClienteID", id}}));
        urls.push_back(engine::prestashop::urlRelay("direccion.php", {{"Tienda", tienda}, {"dirID", id}}));
        urls.push_back(engine::prestashop::urlRelay("pais.php", {{"Tienda", tienda}, {"PaisID", "157"}}));
        urls.push_back(engine::prestashop::urlRelay("estado.php", {{"Tienda", tienda}, {"EstadoID", "14"}}));
    }
    size_t siguiente = 0;
    const Timing q = bench::plainRequests(static_cast<int>(urls.size()), [&] {
        return client.get(urls[siguiente++], {"Content-Type:application/json"}).status;
    });
    std::printf("reference requests: %zu (4 per order, the count and %d pages)\n", urls.size(), paginas + 1);
    bench::report("order", n, "pull:", p, "document writer:", w, q);
    return 0;
}
