/*
 * Seeds the rows the Magento account needs and shapes the engine's view of the fake store.
 * seedMagentoCompany runs inside a transaction the caller opens and commits, and returns the new
 * row ids. magentoSettings copies those ids into the account settings, so it runs after seeding.
 * magentoHttp sends the settings' host to the fake store with the test CA.
 */
#pragma once
// What the two Magento benchmarks share: a fresh company database seeded for the Magento account
// (articles, warehouse, cash register, cashier, payment form), the engine context pointed at the fake
// Magento store on loopback and the account's settings.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_context.h"
#include "fixtures/ordaxis/seed.h"
#include "tests/support/fake_magento.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::bench {

namespace seed = fixture::seed;

// Ids of the seeded rows. articulos and claves run in step: index i holds the article id and its
// key, SKU-(i+1).
struct MagentoCompany {
    int64_t almacen = 0, caja = 0, cajero = 0, forma = 0, lista = 0;
    int tienda = 0;
    std::vector<int64_t> articulos;
    std::vector<std::string> claves;
};

inline MagentoCompany seedMagentoCompany(db::Transaction& tr, int articulos) {
    MagentoCompany c;
    c.almacen = seed::warehouse(tr, "Almacén general", true);
    c.lista = seed::priceList(tr);
    // The store row points at the price list and warehouse, so those two are seeded first.
    c.tienda = testkit::storeRow(tr, "G", {{"PRECIO_EMPRESA_ID", c.lista}, {"ALMACEN_ID", c.almacen}});
    for (int i = 0; i < articulos; ++i) {
        const std::string clave = "SKU-" + std::to_string(i + 1);
        // Keys start at SKU-1, which is the product the pull benchmark adds to the fake store.
        c.articulos.push_back(seed::article(tr, {.key = clave, .name = "Artículo " + std::to_string(i + 1),
                                                 .price = seed::dec("100"), .priceListId = c.lista,
                                                 .stock = seed::dec("1000"), .warehouseId = c.almacen}));
        c.claves.push_back(clave);
    }
    c.caja = seed::cashRegister(tr, {.name = "Caja web", .warehouseId = c.almacen, .docType = 'O', .series = "A"});
    c.cajero = seed::cashier(tr);
    c.forma = seed::paymentForm(tr, "Tarjeta", 'O');
    return c;
}

// connectTo routes tienda.example.com, the host in magentoSettings' URL, to the fake store on
// loopback.
inline net::HttpClientSettings magentoHttp(const testkit::FakeMagento& tienda) {
    return {.caFile = testkit::testCaFile(), .timeoutMs = 60000, .connectTo = {tienda.connectTo("tienda.example.com")}};
}

inline void magentoSettings(engine::MagentoSettings& g, const MagentoCompany& c) {
    g.enabled = true;
    g.URL = "https://tienda.example.com/";
    g.Usuario = "admin";
    g.Contrasena = "secreto";
    g.TipoDocto = "O";
    g.NueCliConsigPed = "N";
    // The 64-bit ids are narrowed to the settings' int fields.
    g.CajaID = static_cast<int>(c.caja);
    g.CajeroID = static_cast<int>(c.cajero);
    g.FormaCobro = static_cast<int>(c.forma);
    g.IdAlmacen = static_cast<int>(c.almacen);
    g.AgregaNotas = "NA";
    g.NoSincImg = "S";
    g.NoSincDesc = "N";
    g.PrecioEnTienda = "N";
    g.StockTienda = "N";
    g.TipoStock = "E";
}

}  // namespace sorvex::bench
