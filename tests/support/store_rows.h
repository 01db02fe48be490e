#pragma once
// Store-account rows for tests: one ZELTAR_TIENDAS_LINEA row per store code, with the NOT NULL
// columns filled and any further columns the test names.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/db.h"
#include "tests/support/seed.h"

namespace sorvex::testkit {

using StoreColumns = std::vector<std::pair<std::string, db::Value>>;

// The row of `code` (an earlier row of that code is deleted) with the given columns (names from the
// tests' own literals; a named column replaces its default); returns its TIENDA_LINEA_ID.
inline int storeRow(db::Transaction& tr, const std::string& code, const StoreColumns& columns = {}) {
    {
        db::Query del(tr, "DELETE FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :TIENDA");
        del.setParam("TIENDA", code);
        del.execute();
    }
    const int64_t id = seed::newId(tr);
    StoreColumns all = {{"CALCULAR_EXISTENCIA", std::string("N")}, {"OPCION_ALMACEN", std::string("P")},
                        {"INDICAR_DESCRIPCION", std::string("NA")}, {"VENDER_SIN_EXISTENCIA", std::string("N")}};
    for (const auto& c : columns) {
        // A column the test names replaces its default.
        auto same = std::find_if(all.begin(), all.end(), [&](const auto& a) { return a.first == c.first; });
        if (same != all.end())
            same->second = c.second;
        else
            all.push_back(c);
    }
    std::string names = "TIENDA_LINEA_ID, HABILITAR, TIENDA", values = ":ID, 'S', :TIENDA";
    for (const auto& [column, value] : all) {
        names += ", " + column;
        values += ", :P_" + column;
    }
    db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (" + names + ") VALUES (" + values + ")");
    q.setParam("ID", id);
    q.setParam("TIENDA", code);
    for (const auto& [column, value] : all) q.setParam("P_" + column, value);
    q.execute();
    return static_cast<int>(id);
}

// One stock warehouse of a store account (ZELTAR_TIENDAS_ALMACENES), for the warehouse option 'L';
// none: a row without a warehouse (ALMACEN_ID NULL), as older configurators stored.
inline void storeWarehouse(db::Transaction& tr, int storeId, std::optional<int64_t> warehouseId) {
    db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID, ALMACEN_ID) "
                    "VALUES (:ID, :T, :A)");
    q.setParam("ID", seed::newId(tr));
    q.setParam("T", storeId);
    if (warehouseId)
        q.setParam("A", *warehouseId);
    else
        q.setNull("A");
    q.execute();
}

}  // namespace sorvex::testkit
