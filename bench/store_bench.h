#pragma once
// What the PrestaShop and Linio benchmarks share: a company seeded for one store account (N articles
// "SKU-1".."SKU-N" with price and stock, a warehouse, a price list, a cash register with 'O' folios,
// a cashier), the document writer alone writing N one-line point-of-sale orders for that account
// (the floor of an order pull), and N plain requests through the web client (the floor of each
// request a connector sends: new connection, HTTP/1.0, TLS verified).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "bench/writer_floor.h"
#include "engine/core/document_writer.h"
#include "engine/core/event_log.h"
#include "fixtures/ordaxis/seed.h"
#include "tests/support/store_rows.h"

namespace sorvex::bench {

namespace seed = fixture::seed;

struct StoreCompany {
    int64_t almacen = 0, caja = 0, cajero = 0, lista = 0;
    int tienda = 0;
    std::vector<int64_t> articulos;
    std::vector<std::string> claves;
};

// The account row `codigo` and `articulos` articles; `claveRol0` also gives each article its key in
// key role 0 ("L-" + key), the role the Linio push sends.
inline StoreCompany seedStoreCompany(db::Transaction& tr, const std::string& codigo, int articulos,
                                     bool claveRol0 = false) {
    StoreCompany c;
    c.almacen = seed::warehouse(tr, "Almacén general", true);
    c.lista = seed::priceList(tr);
    c.tienda = testkit::storeRow(tr, codigo, {{"PRECIO_EMPRESA_ID", c.lista}, {"ALMACEN_ID", c.almacen}});
    for (int i = 0; i < articulos; ++i) {
        const std::string clave = "SKU-" + std::to_string(i + 1);
        const int64_t a = seed::article(tr, {.key = clave, .name = "Artículo " + std::to_string(i + 1),
                                             .price = seed::dec("100"), .priceListId = c.lista,
                                             .stock = seed::dec("1000"), .warehouseId = c.almacen});
        if (claveRol0) seed::articleKey(tr, a, "L-" + clave, 0);
        c.articulos.push_back(a);
        c.claves.push_back(clave);
    }
    c.caja = seed::cashRegister(tr, {.name = "Caja web", .warehouseId = c.almacen, .docType = 'O', .series = "A"});
    c.cajero = seed::cashier(tr);
    return c;
}

// The writer alone: n one-line point-of-sale orders ("1".."n", article SKU-1 at 100, the buyer's name
// as consignee) for the account, each under its savepoint, one commit. The orders it wrote count as the
// round's work in `verdict` when given.
inline Timing writeOrders(int n, const std::string& codigo, const std::string& plataforma, Verdict* verdict = nullptr) {
    FreshCompany<StoreCompany> fresh([&](db::Transaction& tr) { return seedStoreCompany(tr, codigo, 1); });
    const StoreCompany& c = fresh.company;
    return writeEach(*fresh.conn, n, [&](int i, db::Transaction&) {
        engine::OrdenDocumento o;
        o.tiendaLineaId = c.tienda;
        o.tienda = codigo;
        o.plataforma = plataforma;
        o.tipoDocto = "O";
        o.idTienda = std::to_string(i);
        engine::DatosConsignatario d;
        d.Tipo = "N";
        d.NombreConsig = "Juan " + std::to_string(i);
        d.Pais = "México";
        d.Estado = "Jalisco";
        d.Ciudad = "Guadalajara";
        d.Direccion = d.Notas = "Av. Juárez 10";
        o.consignatario = d;
        o.renglones.push_back({c.articulos[0], c.claves[0], db::Decimal::fromInt(1), db::Decimal::fromInt(100),
                               db::Decimal(), db::Decimal::fromInt(100)});
        o.almacenId = c.almacen;
        o.cajaId = c.caja;
        o.cajeroId = c.cajero;
        o.referencia = o.idTienda;
        return o;
    }, verdict);
}

}  // namespace sorvex::bench
