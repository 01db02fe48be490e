/*
 * Lists the ids of the articles the store's changed-articles procedure returns for a cut-off date,
 * in the order the query yields them.
 */
#include "engine/connectors/common/changed_articles.h"

namespace sorvex::engine::connectors {

std::vector<int> ArticulosModificados(db::Transaction& tr, int IdTienda, const db::Timestamp& FechaCorte) {
    // Grouping on the category and the article keeps one row per pair, so an article under two
    // categories comes back twice.
    db::Query q(tr,
                "SELECT ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID FROM ZELTAR_ARTICULOS_MODIFICADOS(:TIENDA_ID, :FECHA) "
                "GROUP BY ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID");
    q.setParam("TIENDA_ID", IdTienda);
    q.setParam("FECHA", FechaCorte);
    q.execute();
    std::vector<int> articulos;
    while (q.next()) articulos.push_back(static_cast<int>(q.field("ARTICULO_ID").asInt()));
    return articulos;
}

}  // namespace sorvex::engine::connectors
