/*
 * Writes listing links into ZELTAR_ARTICULOS_ENVIADOS, either on a given transaction or on the
 * context's main transaction through the second overload. The caller's Tipo picks one of three
 * cases: an insert, an update of every row of the store line and article pair, or nothing.
 */
#include "engine/core/listing_links.h"

#include "engine/core/engine_context.h"

namespace sorvex::engine {

bool ProcesarArticulos(db::Transaction& tr, std::string_view Tipo, int IdTiendaLinea, int ArtID,
                       const std::string& IdEnTienda, const db::Decimal& Unidades) {
    // Rounding happens before either statement, so 2.123456 is stored as 2.12346 by an insert and
    // by an update alike.
    const db::Decimal unidades = Unidades.round(5, db::Rounding::HalfUp);
    if (Tipo == "N") {
        db::Query q(tr,
                    "INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, "
                    "ID_TIENDA, STOCK_ENVIADO) "
                    "VALUES (:ARTICULO_ENVIADO_ID, :TIENDA_LINEA_ID, :ARTICULO_ID, :ID_TIENDA, :STOCK_ENVIADO); ");
        q.setParam("ARTICULO_ENVIADO_ID", -1);
        q.setParam("TIENDA_LINEA_ID", IdTiendaLinea);
        q.setParam("ARTICULO_ID", ArtID);
        q.setParam("ID_TIENDA", IdEnTienda);
        q.setParam("STOCK_ENVIADO", unidades);
        q.execute();
    } else if (Tipo == "S") {
        // A pair without rows gets none here, because the UPDATE simply matches zero rows.
        db::Query q(tr,
                    "UPDATE ZELTAR_ARTICULOS_ENVIADOS "
                    "SET ID_TIENDA = :ID_TIENDA, "
                    "    STOCK_ENVIADO = :STOCK_ENVIADO "
                    "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                    "and ARTICULO_ID = :ARTICULO_ID ");
        q.setParam("ID_TIENDA", IdEnTienda);
        q.setParam("STOCK_ENVIADO", unidades);
        q.setParam("TIENDA_LINEA_ID", IdTiendaLinea);
        q.setParam("ARTICULO_ID", ArtID);
        q.execute();
    }
    // The result never depends on what ran; a failed statement leaves through execute as an
    // exception instead.
    return true;
}

bool ProcesarArticulos(EngineContext& ctx, std::string_view Tipo, int IdTiendaLinea, int ArtID,
                       const std::string& IdEnTienda, const db::Decimal& Unidades) {
    return ProcesarArticulos(*ctx.trTrans, Tipo, IdTiendaLinea, ArtID, IdEnTienda, Unidades);
}

}  // namespace sorvex::engine
