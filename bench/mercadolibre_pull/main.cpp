// The Mercado Libre order pull of 1,000 orders of 3 lines (20 pages, commission on, two payments
// each) from the loopback fake into a fresh company database, against the same work done plainly:
// the document writer on the same orders as OrdenDocumento records, plus the very requests the pull
// sent, sent again bare to the same fake. The fake counts both sides' requests; the program fails
// when the counts differ. Prints both rates and their ratio for each of 3 rounds, then the verdict on
// the median round (bench/verdict.h). Target: at least 70%.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/replay.h"
#include "bench/stopwatch.h"
#include "bench/writer_floor.h"
#include "engine/connectors/mercadolibre/mercadolibre_worker.h"
#include "engine/core/document_writer.h"
#include "fixtures/ordaxis/seed.h"
#include "platform/db/db.h"
#include "tests/support/fake_mercadolibre.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using db::Decimal;
using testkit::FakeMercadoLibre;
namespace seed = fixture::seed;

namespace {

// Every rate below is kOrders divided by a time in seconds, so the printed figures are orders per
// second.
constexpr int kOrders = 1000;
constexpr int kLines = 3;
const std::string kUser = "770001";
const std::string kToken = "APP_USR-banco";

// Row ids the seeding step returns; articulos holds one article per order line, in line order, so
// line l of every order uses articulos[l].
struct Company {
    int64_t lista = 0, almacen = 0, caja = 0, cajero = 0, formaCobro = 0, tipoCliente = 0;
    std::vector<int64_t> articulos;
};

using FreshCompany = bench::FreshCompany<Company>;

// Each article gets stock of 1,000,000 in the online warehouse, far above the 1,000 units the
// orders take from each article. Keys ART-1 to ART-3 are the SKUs the fake's order lines carry.
Company seedCompany(db::Transaction& tr) {
    Company c;
    c.lista = seed::priceList(tr);
    c.almacen = seed::warehouse(tr, "Tienda en línea", false, seed::kHeadOffice);
    c.caja = seed::cashRegister(tr, {.name = "Caja ML", .warehouseId = c.almacen, .docType = 'O', .series = "M", .next = 1});
    c.cajero = seed::cashier(tr, "Cajero ML");
    c.formaCobro = seed::paymentForm(tr, "Mercado Pago");
    c.tipoCliente = seed::customerType(tr, "Mercadolibre");
    for (int i = 0; i < kLines; ++i) {
        const int64_t id = seed::article(tr, {.key = "ART-" + std::to_string(i + 1), .name = "Artículo " + std::to_string(i + 1)});
        seed::stock(tr, id, c.almacen, Decimal::fromInt(1000000));
        c.articulos.push_back(id);
    }
    testkit::storeRow(tr, "M", {{"PRECIO_EMPRESA_ID", c.lista}, {"OPCION_ALMACEN", std::string("T")}});
    return c;
}

// Order ids run from 3000000000 and payment ids from 8000000000, so the two ranges never meet for
// 1,000 orders.
std::string orderId(int i) { return std::to_string(3000000000LL + i); }
// Each order gets two payment ids in a row: order 5 has payments 8000000010 (n = 0) and 8000000011
// (n = 1).
std::string paymentId(int i, int n) { return std::to_string(8000000000LL + 2 * i + n); }
std::string buyer(int i) { return "Comprador " + std::to_string(i); }

// Scripts the whole store: per order a shipment naming the buyer, an order detail, two payments
// each charging 12.5, and finally the order list under the seller kUser.
void scriptFake(FakeMercadoLibre& ml) {
    ml.aplicacion({.clientId = "cliente", .secret = "secreto", .token = kToken, .userId = kUser});
    std::vector<nlohmann::json> orders;
    for (int i = 0; i < kOrders; ++i) {
        FakeMercadoLibre::Orden o{.id = orderId(i), .sellerId = kUser, .pagos = {paymentId(i, 0), paymentId(i, 1)}};
        // Emptied first, so the order carries only the kLines lines pushed below.
        o.lineas.clear();
        for (int l = 0; l < kLines; ++l)
            o.lineas.push_back({.itemId = "MLM" + std::to_string(l), .sku = "ART-" + std::to_string(l + 1),
                                .precio = 116, .cantidad = 1, .bruto = 116, .elementId = std::to_string(l), .comision = 12});
        orders.push_back(FakeMercadoLibre::orden(o));
        nlohmann::json envio = FakeMercadoLibre::envioNormal();
        envio["receiver_address"]["receiver_name"] = buyer(i);
        ml.envio(o.id, envio);
        ml.detalleOrden(o.id, {{"id", o.id}, {"buyer", {{"first_name", "Comprador"}, {"last_name", std::to_string(i)}}}});
        // This n is the payment's index, 0 or 1, as paymentId expects.
        for (int n = 0; n < 2; ++n) ml.pago(paymentId(i, n), FakeMercadoLibre::pagoConCargos({{.importe = 12.5}}));
    }
    ml.ordenes(kUser, orders);
}

// Points the pull at the seeded register, cashier, payment form, warehouse and customer type;
// DsctoExtra is "S" here, and orderRecord gives each order an extra discount.
void settings(engine::MercadoLibreSettings& s, const Company& c) {
    s.enabled = true;
    s.IdenClienteID = "cliente";
    s.Secret = "secreto";
    s.TipoDocto = "O";
    s.CajaID = static_cast<int>(c.caja);
    s.CajeroID = static_cast<int>(c.cajero);
    s.FormaCobro = static_cast<int>(c.formaCobro);
    s.IdAlmacen = static_cast<int>(c.almacen);
    s.NueCliConsig = "N";
    s.TipoClienteID = static_cast<int>(c.tipoCliente);
    s.DsctoExtra = "S";
    s.CreaProdEnPed = "N";
    s.UsaMercadoFull = "N";
}

// ---- The pull -----------------------------------------------------------------------------------

bench::Timing runPull(FreshCompany& fresh, FakeMercadoLibre& ml, bench::Verdict& verdict) {
    testkit::FakeUi ui;
    engine::EngineContext ctx(ui, ml.clientSettings(10000));
    ctx.connection = fresh.database.connect();
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    // The pull reads orders only within this window.
    ctx.dbdtpFechaIni = db::Timestamp::date(2026, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2026, 3, 10);
    settings(ctx.stores.mercadoLibre[0], fresh.company);
    // Cleared before timing, so the requests main copies after the pull are the pull's alone.
    ml.store().clearRequests();
    bench::Stopwatch sw;
    const auto r = engine::mercadolibre::DocumentosMercadoLibre(ctx, 1, 2);
    const bench::Timing t = sw.stop();
    // require and work are both checked through the verdict, so a short or failed pull makes the
    // program fail rather than print a rate for less work.
    verdict.require(r.ok, "the pull failed: " + r.error);
    verdict.work("orders written by the pull:", r.creados, kOrders);
    return t;
}

// ---- The same work done plainly ----------------------------------------------------------------

engine::OrdenDocumento orderRecord(const Company& c, int i) {
    engine::OrdenDocumento o;
    o.tiendaLineaId = 0;
    o.tienda = "M";
    o.plataforma = "Mercado Libre";
    o.tipoDocto = "O";
    o.idTienda = orderId(i);
    o.descripcion = "La comisión de Mercado libre fue agregada como descuento extra por el importe de $25 del pago " +
                    paymentId(i, 1);
    // 25.0000 at scale 4: the two payments' charges of 12.5 each, as the description says.
    o.descuento = Decimal(250000, 4);
    engine::DatosConsignatario d;
    d.Tipo = "N";
    d.NombreConsig = buyer(i);
    d.Contacto = buyer(i);
    d.Pais = "México";
    d.Estado = "Ciudad de México";
    d.Ciudad = "Cuauhtémoc";
    d.Cp = "06600";
    d.Tel1 = "5512345678";
    d.Direccion = "Av. Reforma 222";
    d.Notas = "Entre calles";
    d.RFC = "XAXX010101000";
    d.TipoClienteID = c.tipoCliente;
    o.consignatario = d;
    for (int l = 0; l < kLines; ++l)
        o.renglones.push_back({c.articulos[l], "ART-" + std::to_string(l + 1), Decimal::fromInt(1),
                               Decimal::fromInt(116), Decimal(), Decimal::fromInt(116)});
    o.cajaId = c.caja;
    o.cajeroId = c.cajero;
    o.formaCobroId = c.formaCobro;
    o.etiquetaCobro = "M";
    o.referencia = orderId(i);
    // The second payment's id, the same one the description names.
    o.referencia2 = paymentId(i, 1);
    return o;
}

// The writer alone on the same orders, each under its savepoint, one commit.
bench::Timing runWriter(FreshCompany& fresh, bench::Verdict& verdict) {
    // All records are built before writeEach runs, so building them stays out of the writer's
    // time.
    std::vector<engine::OrdenDocumento> records;
    for (int i = 0; i < kOrders; ++i) records.push_back(orderRecord(fresh.company, i));
    return bench::writeEach(
        *fresh.conn, kOrders, [&](int i, db::Transaction&) -> const engine::OrdenDocumento& { return records[i - 1]; }, &verdict);
}

}  // namespace

int main() {
    try {
        FakeMercadoLibre ml;
        // Scripted once; every round's pull and replay use the same fake.
        scriptFake(ml);
        bench::Verdict verdict("pull rate / (writer + its requests) rate", {70});
        for (int round = 1; round <= bench::kRounds; ++round) {
            std::printf("round %d\n", round);
            bench::Timing pull, writer;
            {
                // A fresh company for each side, so the writer never finds the orders the pull
                // already wrote.
                FreshCompany fresh(seedCompany);
                pull = runPull(fresh, ml, verdict);
                // The pull should leave one processed mark per order, 1,000 in all.
                verdict.work("processed marks left by the pull:",
                             fresh.count("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS"), kOrders);
            }
            // Copied before the writer side runs and before the store's requests are cleared for
            // the replay.
            const std::vector<testkit::RecordedRequest> sent = ml.store().requests();
            {
                FreshCompany fresh(seedCompany);
                writer = runWriter(fresh, verdict);
            }
            // Cleared so that after the replay the store holds only the replayed requests, which
            // sameRequests compares with the pull's count.
            ml.store().clearRequests();
            const bench::Timing requests = bench::replay(net::HttpClient(ml.clientSettings(10000)), sent);
            bench::sameRequests(verdict, sent.size(), ml.store().requests().size());
            // The floor is the writer's time plus the replay's time, for wall time and for CPU
            // time alike.
            const bench::Timing plain{.wall = writer.wall + requests.wall, .cpu = writer.cpu + requests.cpu};
            const double pw = kOrders / pull.wall, pc = kOrders / pull.cpu;
            const double bw = kOrders / plain.wall, bc = kOrders / plain.cpu;
            std::printf("%d orders of %d lines, 20 pages, commission on, two payments each, from the loopback fake\n",
                        kOrders, kLines);
            std::printf("%-36s %14s %14s\n", "", "orders/s wall", "orders/s CPU");
            std::printf("%-36s %14.1f %14.1f\n", "document writer", kOrders / writer.wall, kOrders / writer.cpu);
            std::printf("%-36s %14.1f %14.1f\n", "the pull's requests again", kOrders / requests.wall,
                        kOrders / requests.cpu);
            std::printf("%-36s %14.1f %14.1f\n", "writer + requests", bw, bc);
            std::printf("%-36s %14.1f %14.1f\n", "order pull", pw, pc);
            std::printf("%-36s %13.0f%% %13.0f%%\n", "pull / combined", 100 * pw / bw, 100 * pc / bc);
            // Wall-time share judged: pull 10 s against writer plus requests 8 s gives pw = 100,
            // bw = 125, so 80%, which meets the 70% target.
            verdict.round(100 * pw / bw);
        }
        return verdict.finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_mercadolibre_pull: %s\n", e.what());
        return 1;
    }
}
