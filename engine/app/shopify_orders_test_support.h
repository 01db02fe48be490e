#pragma once
// A Shopify account ("S", shop "tienda") whose orders become sales orders of series "PE" in the
// warehouse "Almacén general", for the article "SKU-1" the fake shop's orders carry.
#include <cstdint>
#include <string>

#include "platform/db/db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"

namespace sorvex::engine::testing {

// The warehouse, the article, the series, the customer type and the account's row with its access
// columns (and any other column the test names), in `tr`.
inline void cuentaShopifyDePedidos(db::Transaction& tr, const testkit::StoreColumns& acceso) {
    namespace seed = testkit::seed;
    const int64_t almacen = seed::warehouse(tr, "Almacén general", true);
    seed::article(tr, {.key = "SKU-1", .name = "Playera"});
    seed::salesSeries(tr, "PE", 'P', 1);
    seed::customerType(tr, "Shopify");
    testkit::StoreColumns columnas = {{"PRECIO_EMPRESA_ID", seed::priceList(tr)}, {"ALMACEN_ID", almacen},
                                      {"ROL_CLAVE_ART_ID", int64_t{1}},          {"TIPO_DOCTO", std::string("P")},
                                      {"SERIE_PEDIDO", std::string("PE")},       {"OPCION_CLIENTE_PED", std::string("N")},
                                      {"URL", std::string("tienda")}};
    columnas.insert(columnas.end(), acceso.begin(), acceso.end());
    testkit::storeRow(tr, "S", columnas);
}

}  // namespace sorvex::engine::testing
