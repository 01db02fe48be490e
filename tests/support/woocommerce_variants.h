#pragma once
// Seed helpers for WooCommerce variant groups (what the configurator stores): a group of a store
// account, its attributes, their values, and the rows that tie an article to up to three values.
#include <cstdint>
#include <string>

#include "platform/db/db.h"
#include "tests/support/seed.h"

namespace sorvex::testkit::woo {

// A group (ZELTAR_VARIANTES_WC_ENC) of the account with that store row id; returns its id.
inline int64_t variantGroup(db::Transaction& tr, int storeId, const std::string& name, const std::string& sku) {
    const int64_t id = seed::newId(tr);
    db::Query q(tr, "INSERT INTO ZELTAR_VARIANTES_WC_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, SKU) VALUES (:I, :N, :T, :S)");
    q.setParam("I", id);
    q.setParam("N", name);
    q.setParam("T", storeId);
    q.setParam("S", sku);
    q.execute();
    return id;
}

// An attribute of a group ("Talla", "Color"); returns its id.
inline int64_t variantAttribute(db::Transaction& tr, int64_t groupId, const std::string& name) {
    const int64_t id = seed::newId(tr);
    db::Query q(tr, "INSERT INTO ZELTAR_VARIANTES_WC_ATRIBUTOS (ATRIBUTO_ID, VARIANTE_ENC_ID, NOMBRE) VALUES (:I, :G, :N)");
    q.setParam("I", id);
    q.setParam("G", groupId);
    q.setParam("N", name);
    q.execute();
    return id;
}

// A value of an attribute ("CH", "Rojo"); returns its id.
inline int64_t attributeValue(db::Transaction& tr, int64_t attributeId, const std::string& name) {
    const int64_t id = seed::newId(tr);
    db::Query q(tr, "INSERT INTO ZELTAR_ATRIBUTOS_WC_VALORES (VALOR_ID, ATRIBUTO_ID, NOMBRE) VALUES (:I, :A, :N)");
    q.setParam("I", id);
    q.setParam("A", attributeId);
    q.setParam("N", name);
    q.execute();
    return id;
}

// A row of a group: the article with its SKU and up to three value ids (0 leaves the value empty).
inline int64_t variantRow(db::Transaction& tr, int64_t groupId, int64_t articleId, const std::string& key,
                          int64_t value1, int64_t value2 = 0, int64_t value3 = 0) {
    const int64_t id = seed::newId(tr);
    db::Query q(tr,
                "INSERT INTO ZELTAR_VARIANTES_WC_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID, CLAVE_ARTICULO, "
                "VALOR_ID_1, VALOR_ID_2, VALOR_ID_3) VALUES (:I, :G, :A, :C, :V1, :V2, :V3)");
    q.setParam("I", id);
    q.setParam("G", groupId);
    q.setParam("A", articleId);
    q.setParam("C", key);
    const int64_t valores[3] = {value1, value2, value3};
    for (int i = 0; i < 3; ++i) {
        const std::string p = "V" + std::to_string(i + 1);
        if (valores[i] == 0)
            q.setNull(p);
        else
            q.setParam(p, valores[i]);
    }
    q.execute();
    return id;
}

}  // namespace sorvex::testkit::woo
