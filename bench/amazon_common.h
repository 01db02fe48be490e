/*
 * Seeds, configures and connects the Amazon benchmarks in one order: seedAmazonCompany runs inside
 * the caller's transaction and returns the ids it created, and amazonSettings copies those ids
 * into the engine's Amazon settings, so it must run after seeding. amazonHttp points the HTTP
 * client at a given fake relay.
 */
#pragma once
// What the two Amazon benchmarks share: a fresh company database seeded for the Amazon account
// (articles on the account's list, warehouse, cash register, cashier), the engine context pointed at
// the fake relay on loopback and the account's settings.
#include <string>
#include <vector>

#include "engine/core/engine_context.h"
#include "fixtures/ordaxis/seed.h"
#include "tests/support/fake_amazon.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::bench {

namespace seed = fixture::seed;

// The refresh token amazonSettings stores; both benchmarks give the fake relay this same token
// with setToken.
inline const std::string kAmazonToken = "Atzr|bench";

// Ids of the seeded rows. articulos and claves are parallel: index i holds the id of article
// SKU-(i+1) and its key.
struct AmazonCompany {
    int64_t almacen = 0, caja = 0, cajero = 0, lista = 0;
    int tienda = 0;
    std::vector<int64_t> articulos;
    std::vector<std::string> claves;
};

// `articulos` articles SKU-1 .. on the account's list.
inline AmazonCompany seedAmazonCompany(db::Transaction& tr, int articulos) {
    AmazonCompany c;
    c.almacen = seed::warehouse(tr, "Almacén general", true);
    c.lista = seed::priceList(tr);
    // The store row carries the price list and warehouse; its id tags every article link inserted
    // below.
    c.tienda = testkit::storeRow(tr, "AM", {{"PRECIO_EMPRESA_ID", c.lista}, {"ALMACEN_ID", c.almacen}});
    for (int i = 0; i < articulos; ++i) {
        const std::string clave = "SKU-" + std::to_string(i + 1);
        const int64_t id = seed::article(tr, {.key = clave, .name = "Artículo " + std::to_string(i + 1),
                                              .price = seed::dec("100"), .priceListId = c.lista,
                                              .stock = seed::dec("1000"), .warehouseId = c.almacen});
        // Puts the article on the account's list; the row id comes from the ID_CATALOGOS
        // generator.
        db::Query q(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                        "TIENDA_LINEA_ID) VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)");
        q.setParam("A", id);
        q.setParam("T", c.tienda);
        q.execute();
        c.articulos.push_back(id);
        c.claves.push_back(clave);
    }
    c.caja = seed::cashRegister(tr, {.name = "Caja web", .warehouseId = c.almacen, .docType = 'O', .series = "A"});
    c.cajero = seed::cashier(tr);
    return c;
}

inline net::HttpClientSettings amazonHttp(const testkit::FakeAmazonRelay& relevo) {
    // connectTo sends requests for the relay's host name to the fake's loopback port, trusted
    // through the test CA file.
    return {.caFile = testkit::testCaFile(), .timeoutMs = 60000, .connectTo = {relevo.connectTo("relevo.sorvex.mx")}};
}

inline void amazonSettings(engine::AmazonSettings& a, const AmazonCompany& c) {
    a.enabled = true;
    a.RefreschToken = kAmazonToken;
    a.IdenClienteID = "A3VENDEDOR";
    a.RolClaveID = static_cast<int>(seed::kPrincipalKeyRole);
    a.TipoStock = "E";
    a.SincTitulo = "NA";
    a.AgregaNotas = "NA";
    a.PrecioEnTienda = "N";
    a.StockTienda = "N";
    a.TipoDocto = "O";
    a.NueCliConsig = "N";
    // The seeded ids are 64-bit; the settings hold int, so they are narrowed here.
    a.CajaID = static_cast<int>(c.caja);
    a.CajeroID = static_cast<int>(c.cajero);
    a.IdAlmacen = static_cast<int>(c.almacen);
}

}  // namespace sorvex::bench
