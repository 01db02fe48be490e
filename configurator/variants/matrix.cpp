/*
 * Names each store kind's variant tables and rebuilds a header's detail rows from the combinations
 * its matrix procedure gives. Every detail row is first marked 'N'. Each combination then confirms
 * its matching row as 'S' or inserts a new one, and rows still not 'S' are deleted last. All the
 * work runs in the caller's transaction, so committing or undoing it is left to the caller.
 */
#include "configurator/variants/matrix.h"

#include <vector>

#include "shared/gencatid.h"

namespace sorvex::variants {

const TablasVariante& tablasShopify() {
    static const TablasVariante t{"ZELTAR_VARIANTES_ENC", "ZELTAR_VARIANTES_ATRIBUTOS", "ZELTAR_ATRIBUTOS_VALORES",
                                  "ZELTAR_VARIANTES_DET", "ZELTAR_VARIANTES_MATRIZ", 3};
    return t;
}
const TablasVariante& tablasWooCommerce() {
    static const TablasVariante t{"ZELTAR_VARIANTES_WC_ENC", "ZELTAR_VARIANTES_WC_ATRIBUTOS",
                                  "ZELTAR_ATRIBUTOS_WC_VALORES", "ZELTAR_VARIANTES_WC_DET",
                                  "ZELTAR_VARIANTES_WC_MATRIZ", 3};
    return t;
}
// The portal's tables carry six value positions instead of three.
const TablasVariante& tablasPortal() {
    static const TablasVariante t{"DUNAPORT_VARIANTES_ENC", "DUNAPORT_VARIANTES_ATRIBUTOS", "DUNAPORT_ATRIBUTOS_VALORES",
                                  "DUNAPORT_VARIANTES_DET", "DUNAPORT_VARIANTES_MATRIZ", 6};
    return t;
}

void GeneraMatriz(db::Transaction& tr, const TablasVariante& t, int64_t varianteEncId) {
    {
        db::Query q(tr, "UPDATE " + t.detalle + " SET VALIDADO = 'N' WHERE VARIANTE_ENC_ID = :E");
        q.setParam("E", varianteEncId);
        q.execute();
    }
    std::vector<std::vector<int64_t>> combinaciones;
    {
        std::string columnas;
        // The procedure's columns have no underscore: with 3 positions this builds VALOR_ID1,
        // VALOR_ID2, VALOR_ID3, while the detail table uses VALOR_ID_1 to VALOR_ID_3.
        for (int i = 1; i <= t.posiciones; ++i) columnas += (i > 1 ? ", VALOR_ID" : "VALOR_ID") + std::to_string(i);
        db::Query q(tr, "SELECT " + columnas + " FROM " + t.matriz + "(:E)");
        q.setParam("E", varianteEncId);
        q.execute();
        // All combinations are read before any write begins.
        while (q.next()) {
            std::vector<int64_t> c;
            // A null value becomes 0.
            for (int i = 0; i < t.posiciones; ++i) c.push_back(q.field(i).isNull() ? 0 : q.field(i).asInt());
            combinaciones.push_back(std::move(c));
        }
    }
    std::string donde, columnas, valores;
    for (int i = 1; i <= t.posiciones; ++i) {
        const std::string n = std::to_string(i);
        // COALESCE makes a null stored position equal the 0 read for a null combination value.
        donde += " AND COALESCE(VALOR_ID_" + n + ", 0) = :V" + n;
        columnas += ", VALOR_ID_" + n;
        valores += ", :V" + n;
    }
    for (const auto& c : combinaciones) {
        int64_t existente = 0;
        {
            // Runs in the same transaction, so a combination the procedure repeats finds the row
            // inserted for its first occurrence and is only confirmed.
            db::Query q(tr, "SELECT FIRST 1 VARIANTE_DET_ID FROM " + t.detalle + " WHERE VARIANTE_ENC_ID = :E" + donde);
            q.setParam("E", varianteEncId);
            for (int i = 0; i < t.posiciones; ++i) q.setParam("V" + std::to_string(i + 1), c[i]);
            q.execute();
            if (q.next()) existente = q.field(0).asInt();
        }
        if (existente != 0) {
            db::Query q(tr, "UPDATE " + t.detalle + " SET VALIDADO = 'S' WHERE VARIANTE_DET_ID = :D");
            q.setParam("D", existente);
            q.execute();
            continue;
        }
        // A new row has no article, and its positions are stored as read, 0 included.
        db::Query q(tr, "INSERT INTO " + t.detalle + " (VARIANTE_DET_ID, VARIANTE_ENC_ID" + columnas +
                            ", VALIDADO) VALUES (:D, :E" + valores + ", 'S')");
        q.setParam("D", GenCatId(tr));
        q.setParam("E", varianteEncId);
        for (int i = 0; i < t.posiciones; ++i) q.setParam("V" + std::to_string(i + 1), c[i]);
        q.execute();
    }
    // COALESCE also removes rows whose VALIDADO is null.
    db::Query q(tr, "DELETE FROM " + t.detalle + " WHERE VARIANTE_ENC_ID = :E AND COALESCE(VALIDADO, 'N') <> 'S'");
    q.setParam("E", varianteEncId);
    q.execute();
}

}  // namespace sorvex::variants
