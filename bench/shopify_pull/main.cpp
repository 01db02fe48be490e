// Pulls 1,000 Shopify orders of 5 lines (types 'V' and 'P') from the fake shop into a fresh company
// database, and compares the time per order with writing the same orders straight through the
// document writer plus the very requests the pull sent, sent again bare to the same fake holding the
// same orders. The fake counts both sides' requests; the program fails when the counts differ. Each of
// 3 rounds prints its times per order and the pull's share of the combined rate; the verdict is on the
// median round (bench/verdict.h). Target: at least 70%.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/replay.h"
#include "bench/stopwatch.h"
#include "bench/writer_floor.h"
#include "engine/connectors/shopify/shopify_orders.h"
#include "engine/core/document_writer.h"
#include "engine/core/engine_context.h"
#include "fixtures/ordaxis/seed.h"
#include "tests/support/fake_shopify.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
namespace seed = fixture::seed;
using Json = nlohmann::json;

namespace {

constexpr int kLines = 5;

struct Company {
    int64_t almacen = 0, caja = 0, cajero = 0, forma = 0, tipoCliente = 0;
    int tiendas[2] = {0, 0};
};

Company seedCompany(db::Transaction& tr) {
    Company c;
    c.almacen = seed::warehouse(tr, "Almacén general", true);
    const int64_t lista = seed::priceList(tr);
    for (int i = 1; i <= kLines; ++i) seed::article(tr, {.key = "SKU-" + std::to_string(i), .name = "Artículo"});
    c.caja = seed::cashRegister(tr, {.name = "Caja web", .warehouseId = c.almacen, .docType = 'V', .series = "B"});
    c.cajero = seed::cashier(tr);
    c.forma = seed::paymentForm(tr, "Tarjeta", 'O');
    seed::paymentReference(tr, c.forma, "ShopifyID");
    seed::salesSeries(tr, "PE", 'P', 1);
    c.tipoCliente = seed::customerType(tr, "Shopify");
    c.tiendas[0] = testkit::storeRow(tr, "S", {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", c.almacen}});
    c.tiendas[1] = testkit::storeRow(tr, "S2", {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", c.almacen}});
    return c;
}

Json pedido(int i) {
    Json o = testkit::FakeShopify::order(1000 + i, "#" + std::to_string(1000 + i));
    o["line_items"] = Json::array();
    for (int l = 1; l <= kLines; ++l)
        o["line_items"].push_back({{"sku", "SKU-" + std::to_string(l)}, {"title", "Artículo"}, {"price", "115.50"},
                                   {"quantity", 2}, {"discount_allocations", Json::array()}});
    return o;
}

void configura(engine::EngineContext& ctx, const Company& c) {
    const char* tipos[2] = {"V", "P"};
    for (int i = 0; i < 2; ++i) {
        engine::ShopifySettings& s = ctx.stores.shopify[i];
        s.URLAcceso = "https://tienda.myshopify.com/admin/api/2023-01";
        s.Access_token = "shpat_bench";
        s.TipoDocto = tipos[i];
        s.NueCliConsig = "N";
        s.TipoClienteID = static_cast<int>(c.tipoCliente);
        s.CajaID = static_cast<int>(c.caja);
        s.CajeroID = static_cast<int>(c.cajero);
        s.FormaCobro = static_cast<int>(c.forma);
        s.Serie = "PE";
        s.IdAlmacen = static_cast<int>(c.almacen);
        s.StockAlmacenSep = "N";
        s.CompUni = "N";
        s.AgregarSerieLote = "N";
    }
    ctx.dbdtpFechaIni = db::Timestamp::date(2024, 3, 1);
    ctx.dbdtpFechaFin = db::Timestamp::date(2024, 3, 5);
}

// Orders `desde` .. `desde + n - 1`, half through each account.
void pedidosDe(testkit::FakeShopify& shop, int desde, int n, int cuenta) {
    shop.clearOrders();
    for (int i = desde + (cuenta - 1) * n / 2; i < desde + cuenta * n / 2; ++i) shop.addOrder(pedido(i));
}

struct Pull {
    bench::Timing t;
    int creados = 0;
    std::string eventos;
    std::vector<testkit::RecordedRequest> enviadas[2];  // the pull's requests, per account
};

// Pulls n orders through both accounts into a fresh company database.
Pull tira(testkit::FakeShopify& shop, const net::HttpClientSettings& http, int desde, int n) {
    testkit::FakeUi ui;
    testkit::SchemaDatabase database;
    engine::EngineContext ctx{ui, http};
    ctx.connection = database.connect();
    ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    ctx.trTrans->start();
    const Company c = seedCompany(*ctx.trTrans);
    ctx.trTrans->commit();
    configura(ctx, c);
    Pull p;
    for (int cuenta = 1; cuenta <= 2; ++cuenta) {
        pedidosDe(shop, desde, n, cuenta);
        shop.store().clearRequests();
        const bench::Stopwatch sw;
        p.creados += engine::shopify::DocumentosShopify(ctx, cuenta, 2).creados;
        const bench::Timing t = sw.stop();
        p.t.wall += t.wall;
        p.t.cpu += t.cpu;
        p.enviadas[cuenta - 1] = shop.store().requests();
    }
    p.eventos = ctx.mEventos.text();
    return p;
}

// The writer alone: the same orders, their articles looked up by key, into a fresh company database.
bench::Timing escritor(int pedidos, bench::Verdict& verdict) {
    bench::FreshCompany<Company> fresh(seedCompany);
    const Company& w = fresh.company;
    return bench::writeEach(*fresh.conn, pedidos, [&](int n, db::Transaction& tr) {
        const int i = n - 1;
        const bool pv = i < pedidos / 2;
        engine::OrdenDocumento o;
        o.tiendaLineaId = w.tiendas[pv ? 0 : 1];
        o.tienda = pv ? "S" : "S2";
        o.plataforma = "Shopify";
        o.tipoDocto = pv ? "V" : "P";
        o.idTienda = "#" + std::to_string(1000 + i);
        o.tipoDescuento = "P";
        o.consignatario = engine::DatosConsignatario{.Tipo = "N", .NombreConsig = "Juan Pérez", .Contacto = "Juan",
                                                     .Pais = "México", .Estado = "Jalisco", .Ciudad = "Guadalajara",
                                                     .Cp = "44100", .Tel1 = "3312345678", .Direccion = "Av. Vallarta 10",
                                                     .TipoClienteID = w.tipoCliente};
        for (int l = 1; l <= kLines; ++l)
            o.renglones.push_back({.articuloId = 0, .claveArticulo = "SKU-" + std::to_string(l),
                                   .unidades = db::Decimal::fromInt(2), .precioUnitario = db::Decimal::parse("115.5"),
                                   .descuento = {}, .importeTotal = db::Decimal::parse("231")});
        {
            db::Query q(tr, "SELECT ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :C");
            for (auto& r : o.renglones) {
                q.setParam("C", r.claveArticulo);
                q.execute();
                if (q.next()) r.articuloId = q.field(0).asInt();
            }
        }
        o.almacenId = w.almacen;
        o.cajaId = w.caja;
        o.cajeroId = w.cajero;
        o.formaCobroId = w.forma;
        o.etiquetaCobro = "SH";
        o.referencia = o.idTienda;
        o.serie = "PE";
        o.ordenCompra = std::to_string(1000 + i);
        return o;
    }, &verdict, {.notificaDoctos = "N"});
}

}  // namespace

int main(int argc, char** argv) {
    const int pedidos = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (pedidos < 2 || pedidos % 2 != 0) {
        std::fprintf(stderr, "the order count must be even and at least 2\n");
        return 2;
    }
    testkit::FakeShopify shop;
    const net::HttpClientSettings http{.caFile = testkit::testCaFile(),
                                       .timeoutMs = 60000,
                                       .connectTo = {shop.connectTo("tienda.myshopify.com")}};

    // A short pull first, not counted, on a database of its own: the first database work and the
    // first UPPER() of a process pay one-time set-ups of the embedded server (the first UPPER()
    // alone took 0.3-0.9 s) that would otherwise land on whichever side runs first.
    tira(shop, http, pedidos, 20);

    bench::Verdict verdict("pull rate / (writer + its requests) rate", {70});
    for (int round = 1; round <= bench::kRounds; ++round) {
        std::printf("round %d\n", round);
        const Pull pull = tira(shop, http, 0, pedidos);
        if (!verdict.work("orders written by the pull:", pull.creados, pedidos))
            std::fprintf(stderr, "%s\n", pull.eventos.c_str());
        const bench::Timing writer = escritor(pedidos, verdict);

        // ---- the bare transport: the pull's own requests again, the fake holding the same orders ----
        const net::HttpClient client(http);
        bench::Timing peticion{};
        size_t delPull = 0, deReferencia = 0;
        for (int cuenta = 1; cuenta <= 2; ++cuenta) {
            pedidosDe(shop, 0, pedidos, cuenta);
            shop.store().clearRequests();
            const bench::Timing t = bench::replay(client, pull.enviadas[cuenta - 1]);
            peticion.wall += t.wall;
            peticion.cpu += t.cpu;
            delPull += pull.enviadas[cuenta - 1].size();
            deReferencia += shop.store().requests().size();
        }
        bench::sameRequests(verdict, delPull, deReferencia);

        const double porPull = pull.t.wall / pedidos * 1000, porEscritor = writer.wall / pedidos * 1000,
                     porPeticion = peticion.wall / pedidos * 1000;
        std::printf("shopify pull:        %.3f ms per order (cpu %.3f)\n", porPull, pull.t.cpu / pedidos * 1000);
        std::printf("document writer:     %.3f ms per order (cpu %.3f)\n", porEscritor, writer.cpu / pedidos * 1000);
        std::printf("the pull's requests: %.3f ms per order (cpu %.3f)\n", porPeticion, peticion.cpu / pedidos * 1000);
        std::printf("pull rate / (writer + request) rate: %.0f%%\n", 100.0 * (porEscritor + porPeticion) / porPull);
        verdict.round(100.0 * (porEscritor + porPeticion) / porPull);
    }
    return verdict.finish();
}
