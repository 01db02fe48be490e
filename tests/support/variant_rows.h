#pragma once
// Variant groups and pending stock-change pairs for tests: a group of a store account
// (ZELTAR_VARIANTES_ENC) with its options (ZELTAR_VARIANTES_ATRIBUTOS, ZELTAR_ATRIBUTOS_VALORES),
// detail rows (ZELTAR_VARIANTES_DET, marked as changed now), images (ZELTAR_IMAGENES_ARTICULOS) and
// the pairs of ZELTAR_ARTMOD_SALDOS_IN.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "tests/support/seed.h"

namespace sorvex::testkit {

// Returns the VARIANTE_ENC_ID. An empty vendor leaves PARAMETRO1 null.
inline int64_t variantGroup(db::Transaction& tr, int storeId, const std::string& name,
                            const std::string& vendor = "") {
    const int64_t id = seed::newId(tr);
    db::Query q(tr,
                "INSERT INTO ZELTAR_VARIANTES_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, PARAMETRO1) "
                "VALUES (:ID, :NOMBRE, :TIENDA, :PARAMETRO1)");
    q.setParam("ID", id);
    q.setParam("NOMBRE", name);
    q.setParam("TIENDA", storeId);
    if (vendor.empty())
        q.setNull("PARAMETRO1");
    else
        q.setParam("PARAMETRO1", vendor);
    q.execute();
    return id;
}

struct VariantOption {
    int64_t id = 0;
    std::vector<int64_t> values;  // VALOR_ID of each value, in the order given
};

// An option of the group at `position`, with its values.
inline VariantOption variantOption(db::Transaction& tr, int64_t groupId, const std::string& name, int position,
                                   const std::vector<std::string>& values) {
    VariantOption o;
    o.id = seed::newId(tr);
    {
        db::Query q(tr,
                    "INSERT INTO ZELTAR_VARIANTES_ATRIBUTOS (ATRIBUTO_ID, VARIANTE_ENC_ID, NOMBRE, POSICION) "
                    "VALUES (:ID, :GRUPO, :NOMBRE, :POSICION)");
        q.setParam("ID", o.id);
        q.setParam("GRUPO", groupId);
        q.setParam("NOMBRE", name);
        q.setParam("POSICION", position);
        q.execute();
    }
    db::Query v(tr, "INSERT INTO ZELTAR_ATRIBUTOS_VALORES (VALOR_ID, ATRIBUTO_ID, NOMBRE) VALUES (:ID, :ATRIBUTO, :NOMBRE)");
    for (const std::string& value : values) {
        const int64_t id = seed::newId(tr);
        v.setParam("ID", id);
        v.setParam("ATRIBUTO", o.id);
        v.setParam("NOMBRE", value);
        v.execute();
        o.values.push_back(id);
    }
    return o;
}

// A detail row (article, SKU, up to three VALOR_ID, 0 for none; the shop's variant id, empty for
// none), changed now. Returns the VARIANTE_DET_ID.
inline int64_t variantRow(db::Transaction& tr, int64_t groupId, int64_t articleId, const std::string& key,
                          std::array<int64_t, 3> valueIds, const std::string& shopifyId = "") {
    const int64_t id = seed::newId(tr);
    db::Query q(tr,
                "INSERT INTO ZELTAR_VARIANTES_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID, CLAVE_ARTICULO, "
                "VALOR_ID_1, VALOR_ID_2, VALOR_ID_3, FECHA_HORA_ULT_MODIF, ATRIBUTO_SHOPIFY_ID) "
                "VALUES (:ID, :GRUPO, :ARTICULO, :CLAVE, :V1, :V2, :V3, CURRENT_TIMESTAMP, :SHOPIFY)");
    q.setParam("ID", id);
    q.setParam("GRUPO", groupId);
    q.setParam("ARTICULO", articleId);
    q.setParam("CLAVE", key);
    const char* names[3] = {"V1", "V2", "V3"};
    for (int i = 0; i < 3; ++i) {
        if (valueIds[i] > 0)
            q.setParam(names[i], valueIds[i]);
        else
            q.setNull(names[i]);
    }
    if (shopifyId.empty())
        q.setNull("SHOPIFY");
    else
        q.setParam("SHOPIFY", shopifyId);
    q.execute();
    return id;
}

// An image of an article, a variant group (its VARIANTE_ENC_ID) or a detail row (its VARIANTE_DET_ID).
inline void storeImage(db::Transaction& tr, int storeId, int64_t articleId, const std::string& url) {
    db::Query q(tr,
                "INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, IMAGEN) "
                "VALUES (:ID, :ARTICULO, :TIENDA, :IMAGEN)");
    q.setParam("ID", seed::newId(tr));
    q.setParam("ARTICULO", articleId);
    q.setParam("TIENDA", storeId);
    q.setParam("IMAGEN", url);
    q.execute();
}

// One pending stock-change pair of an article and a store account.
inline void pendingPair(db::Transaction& tr, int64_t articleId, int storeId) {
    db::Query q(tr,
                "INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)");
    q.setParam("A", articleId);
    q.setParam("T", storeId);
    q.execute();
}

inline int64_t pendingPairs(db::Transaction& tr, int64_t articleId, int storeId) {
    db::Query q(tr, "SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = :A AND TIENDA_LINEA_ID = :T");
    q.setParam("A", articleId);
    q.setParam("T", storeId);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

}  // namespace sorvex::testkit
