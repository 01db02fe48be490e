#pragma once
// A Shopify account that publishes the article "SKU-1" (Playera, 80 on the account's price list, 3 in
// "Almacén general") and takes orders as sales orders of series "PE", with the columns the account's
// access needs (`acceso`: URL, TIPO_ACCESO and its token or secret). Returns the account's row id.
#include <cstdint>
#include <string>

#include "platform/db/db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"

namespace sorvex::engine::shopify::test {

inline int cuentaDeArticulos(db::Transaction& tr, const std::string& codigo, const testkit::StoreColumns& acceso) {
    namespace seed = testkit::seed;
    const int64_t almacen = seed::warehouse(tr, "Almacén general", true);
    const int64_t lista = seed::priceList(tr);
    seed::article(tr, {.key = "SKU-1", .name = "Playera", .price = seed::dec("80"), .priceListId = lista,
                       .taxId = 0, .stock = seed::dec("3"), .warehouseId = almacen});
    seed::salesSeries(tr, "PE", 'P', 1);
    seed::customerType(tr, "Shopify");
    testkit::StoreColumns columnas = {
        {"PRECIO_EMPRESA_ID", lista},                 {"ALMACEN_ID", almacen},
        {"ROL_CLAVE_ART_ID", int64_t{1}},             {"TIPO_DOCTO", std::string("P")},
        {"SERIE_PEDIDO", std::string("PE")},          {"OPCION_CLIENTE_PED", std::string("N")},
        {"OPCION_SINCRONIZAR", std::string("T")},     {"CREAR_PRODUCTOS_TIENDA", std::string("S")},
        {"NO_SINC_IMAGEN_ART", std::string("S")},     {"TITULO_ARTICULO", std::string("NA")}};
    columnas.insert(columnas.end(), acceso.begin(), acceso.end());
    return testkit::storeRow(tr, codigo, columnas);
}

}  // namespace sorvex::engine::shopify::test
