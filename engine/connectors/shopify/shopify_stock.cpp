/*
 * Pushes one Shopify inventory item's stock to the shop's locations through
 * inventory_levels/set.json. EnviaStockxAlmacen takes one of two paths. It can send the caller's
 * single figure to the first location row of the current snapshot. Or it can look up the article
 * by SKU, list the ERP warehouses chosen by OpcionAlm and AlmacenId, match each one by upper-cased
 * name to a location, and send that warehouse's own figure cut to whole units. UbicacionesShopify
 * caches the snapshot's location rows, keyed by account and ctx.gProceso, so one instance can
 * serve a whole run. StockTomado turns the three-way result into yes or no, and StokArtShopify
 * fills DatosProcesarVariante's input with the account's per-location setting.
 */
#include "engine/connectors/shopify/shopify_stock.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/connectors/shopify/shopify_api.h"
#include "engine/core/article_data.h"
#include "platform/text/reply_quote.h"
#include "shared/plain_id.h"

namespace sorvex::engine::shopify {

namespace {

// Allows one leading minus before a digit id, so negative stock such as "-1" passes while "1.5"
// and "--5" fail. A lone "-" is not stripped and fails the digit check.
bool esEntero(const std::string& texto) {
    return esIdNumerico(texto.size() > 1 && texto[0] == '-' ? texto.substr(1) : texto);
}

// The id selects the stock figure, and the upper-cased name finds the location.
struct Almacen {
    int id;
    std::string nombre;
};

// The warehouses to serve, each with its name upper-cased by the database (as the location names are).
std::vector<Almacen> almacenes(EngineContext& ctx, const std::string& OpcionAlm, int IdTienda, int AlmacenId) {
    std::string sql;
    // With "L", the warehouses linked to the account are used, and GROUP BY folds repeated links
    // into one row. Otherwise AlmacenId is used when it is positive, else every warehouse with a
    // positive id.
    if (OpcionAlm == "L")
        sql = "SELECT A.ALMACEN_ID, UPPER(A.NOMBRE) AS NOMBRE FROM ZELTAR_TIENDAS_ALMACENES T "
              "JOIN ALMACENES A ON A.ALMACEN_ID = T.ALMACEN_ID "
              "WHERE T.TIENDA_LINEA_ID = :ID GROUP BY A.ALMACEN_ID, A.NOMBRE";
    else if (AlmacenId > 0)
        sql = "SELECT ALMACEN_ID, UPPER(NOMBRE) AS NOMBRE FROM ALMACENES WHERE ALMACEN_ID = :ID";
    else
        sql = "SELECT ALMACEN_ID, UPPER(NOMBRE) AS NOMBRE FROM ALMACENES WHERE ALMACEN_ID > 0";
    // The parameter bindings below must follow the same branches as the SQL choice; the
    // all-warehouses statement has no parameter.
    db::Query q(transaccionActiva(ctx), sql);
    if (OpcionAlm == "L")
        q.setParam("ID", IdTienda);
    else if (AlmacenId > 0)
        q.setParam("ID", AlmacenId);
    q.execute();
    std::vector<Almacen> out;
    while (q.next())
        out.push_back({static_cast<int>(q.field("ALMACEN_ID").asInt()), q.field("NOMBRE").asString()});
    return out;
}

// Sends one body; false unless the shop answered 200.
bool envia(EngineContext& ctx, const std::string& URLTienda, const std::string& TokenTienda, const std::string& cuerpo) {
    // The status and reply are read back from ctx.requests, not from a return value.
    ConsumoAPIShopify(ctx, URLTienda + "/inventory_levels/set.json", cuerpo, "POST", TokenTienda);
    const long estado = ctx.requests.gRespuestaPost;
    if (estado == 200) return true;
    // A 429 status (rate limit) writes no line but still returns false, so the caller sees
    // Rechazado.
    if (estado != 429)
        ctx.mEventos.add("  Error al solicitar el acceso a Shopify:   Código: " + std::to_string(estado) + ".\r" +
                         " Problema: " + text::citaRespuesta(ctx.requests.gRespuesta) + "\r");
    return false;
}

// Returns Rechazado so that callers can write `return idInvalido(...)`; the SKU and the id are
// quoted before logging.
ResultadoStock idInvalido(EngineContext& ctx, const std::string& SKU, const std::string& id) {
    ctx.mEventos.add("  No se envió el stock del artículo " + text::citaRespuesta(SKU) +
                     ": el identificador de Shopify \"" + text::citaRespuesta(id) + "\" no es válido.");
    return ResultadoStock::Rechazado;
}

// For example, "NORTE  " becomes "NORTE". All-blank or empty text gives find_last_not_of npos, and
// npos + 1 wraps to 0, so the whole text is erased.
std::string sinBlancosFinales(std::string texto) {
    texto.erase(texto.find_last_not_of(' ') + 1);
    return texto;
}

}  // namespace

// The rows are reused only while both the account and gProceso match the last read. The first call
// always reads, because leidas_ starts empty.
const std::vector<UbicacionesShopify::Fila>& UbicacionesShopify::filas(EngineContext& ctx, int idTienda) {
    const std::pair<int, int> clave{idTienda, ctx.gProceso};
    if (leidas_ == clave) return filas_;
    db::Query q(transaccionActiva(ctx),
                "SELECT ID_PRINCIPAL, UPPER(NOMBRE_VARIANTE) AS NOMBRE FROM ZELTAR_PRODUCTOS_TEMP "
                "WHERE PROCESO = :PROCESO AND TIENDA = :TIENDA AND SKU = 'ALM' AND ES_VARIANTE = 'N'");
    q.setParam("TIENDA", idTienda);
    q.setParam("PROCESO", ctx.gProceso);
    q.execute();
    std::vector<Fila> filas;
    while (q.next()) {
        // A NULL name stays nullopt, and an empty optional compares unequal to every string, so
        // that row can be returned by primera but never by llamada.
        Fila f{q.field("ID_PRINCIPAL").asString(), std::nullopt};
        if (!q.field("NOMBRE").isNull()) f.nombre = sinBlancosFinales(q.field("NOMBRE").asString());
        filas.push_back(std::move(f));
    }
    // The cache and its key are replaced only after the whole read, so a query that throws leaves
    // the previous rows in place.
    filas_ = std::move(filas);
    leidas_ = clave;
    return filas_;
}

// There is no ORDER BY, so which row comes first is up to the database.
std::optional<std::string> UbicacionesShopify::primera(EngineContext& ctx, int idTienda) {
    const std::vector<Fila>& todas = filas(ctx, idTienda);
    if (todas.empty()) return std::nullopt;
    return todas.front().id;
}

std::optional<std::string> UbicacionesShopify::llamada(EngineContext& ctx, int idTienda,
                                                       const std::string& nombreMayusculas) {
    // The searched name is trimmed the same way as the stored names, so "NORTE  " matches "NORTE".
    const std::string buscado = sinBlancosFinales(nombreMayusculas);
    for (const Fila& f : filas(ctx, idTienda))
        if (f.nombre == buscado) return f.id;
    return std::nullopt;
}

// For example, "601" passes, while "-1" (handled by esEntero) and "1.5" fail.
bool esIdNumerico(const std::string& id) {
    return esIdSimple(id) && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The values go in unquoted, so callers check them with esIdNumerico or esEntero first. The output
// looks like {"location_id" : 601,"inventory_item_id" : 55, "available": 4} followed by a trailing
// space.
std::string cuerpoStock(const std::string& locationId, const std::string& inventoryItemId, const std::string& unidades) {
    return "{\"location_id\" : " + locationId + ",\"inventory_item_id\" : " + inventoryItemId +
           ", \"available\": " + unidades + "} ";
}

ResultadoStock EnviaStockxAlmacen(EngineContext& ctx, const std::string& OpcionAlm, const std::string& InventoryID,
                                  const std::string& SKU, const std::string& URLTienda,
                                  const std::string& TokenTienda, const std::string& TipoStock,
                                  const std::string& EnvioSeparado, const std::string& UnidadesEnvio, int IdTienda,
                                  int AlmacenId, UbicacionesShopify* ubicaciones) {
    try {
        if (!esIdNumerico(InventoryID)) return idInvalido(ctx, SKU, InventoryID);
        // When the caller passes no cache, a local one is used; it lives only for this call, so
        // its rows are read afresh each time.
        UbicacionesShopify deEstaSolicitud;
        UbicacionesShopify& lugares = ubicaciones ? *ubicaciones : deEstaSolicitud;
        // Any value other than "S" takes the single-figure path.
        if (EnvioSeparado != "S") {
            const std::optional<std::string> lugar = lugares.primera(ctx, IdTienda);
            if (!lugar) return ResultadoStock::SinUbicacion;
            if (!esIdNumerico(*lugar)) return idInvalido(ctx, SKU, *lugar);
            // The caller's units may be signed but must be whole.
            if (!esEntero(UnidadesEnvio)) return idInvalido(ctx, SKU, UnidadesEnvio);
            return envia(ctx, URLTienda, TokenTienda, cuerpoStock(*lugar, InventoryID, UnidadesEnvio))
                       ? ResultadoStock::Aceptado
                       : ResultadoStock::Rechazado;
        }

        // The per-warehouse path also needs a location first, so an empty snapshot gives
        // SinUbicacion before the article is read.
        if (!lugares.primera(ctx, IdTienda)) return ResultadoStock::SinUbicacion;
        db::Transaction& tr = transaccionActiva(ctx);
        int64_t articuloId = 0;
        std::string almacenable, juego;
        {
            // The key is upper-cased, so "sku-1" finds "SKU-1", and FIRST 1 keeps one article when
            // keys repeat. When no key matches, articuloId stays 0 and both flags stay empty.
            db::Query q(tr,
                        "SELECT FIRST 1 C.ARTICULO_ID, A.ES_ALMACENABLE, A.ES_JUEGO FROM CLAVES_ARTICULOS C "
                        "JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                        "WHERE C.CLAVE_ARTICULO = UPPER(:CLAVE)");
            q.setParam("CLAVE", SKU);
            q.execute();
            if (q.next()) {
                articuloId = q.field("ARTICULO_ID").asInt();
                almacenable = q.field("ES_ALMACENABLE").asString();
                juego = q.field("ES_JUEGO").asString();
            }
        }
        const ClaseExistencia clase = claseExistencia(almacenable, juego);
        // An article that is neither stocked nor a kit counts as accepted with nothing sent.
        if (clase == ClaseExistencia::Ninguna) return ResultadoStock::Aceptado;

        ExistenciaEnAlmacen existencia(tr, clase, TipoStock);
        bool todos = true;
        for (const Almacen& a : almacenes(ctx, OpcionAlm, IdTienda, AlmacenId)) {
            const std::optional<std::string> lugar = lugares.llamada(ctx, IdTienda, a.nombre);
            if (!lugar) continue;
            // A bad location id is logged and marks the result as rejected, but the other
            // warehouses are still served.
            if (!esIdNumerico(*lugar)) {
                idInvalido(ctx, SKU, *lugar);
                todos = false;
                continue;
            }
            const db::Decimal cifra = existencia(articuloId, a.id);
            // Truncate cuts toward zero: 4.9 gives "4" and -1.5 gives "-1".
            const std::string unidades = std::to_string(cifra.toInt(db::Rounding::Truncate));
            if (!envia(ctx, URLTienda, TokenTienda, cuerpoStock(*lugar, InventoryID, unidades))) todos = false;
        }
        return todos ? ResultadoStock::Aceptado : ResultadoStock::Rechazado;
    } catch (const CorridaCancelada&) {
        // Rethrown, so a cancelled run stops instead of counting as one rejected item.
        throw;
    } catch (const std::exception& e) {
        // Anything thrown inside the loop, such as a failed request, ends it, and the remaining
        // warehouses are not sent.
        ctx.mEventos.add(std::string("Error al sincronizar artículos: ") + e.what());
        return ResultadoStock::Rechazado;
    }
}

bool StockTomado(EngineContext& ctx, const DestinoStock& d, const std::string& InventoryID, const std::string& SKU,
                 const std::string& UnidadesEnvio, bool stockEnCuerpo) {
    const ResultadoStock r = EnviaStockxAlmacen(ctx, d.OpcionAlm, InventoryID, SKU, d.URLTienda, d.TokenTienda,
                                                d.TipoStock, d.EnvioSeparado, UnidadesEnvio, d.IdTienda, d.AlmacenId,
                                                d.ubicaciones);
    // The missing-locations line is written only when the accepted body did not carry the units
    // itself.
    if (r == ResultadoStock::SinUbicacion && !stockEnCuerpo)
        ctx.mEventos.add("  No se envió el stock del artículo " + text::citaRespuesta(SKU) +
                         ": la tienda no tiene ubicaciones descargadas.");
    // Aceptado gives true, SinUbicacion gives true only with stockEnCuerpo, and Rechazado gives
    // false.
    return r == ResultadoStock::Aceptado || (r == ResultadoStock::SinUbicacion && stockEnCuerpo);
}

void StokArtShopify(EngineContext& ctx, const std::string& OpcionAlm, const std::string& Tienda,
                    const std::string& ClaveArticulos, const std::string& NomVar, int IdTienda, int AlmacenId,
                    int ArticuloID, int& PRODUCTO_TEMP_ID, std::string& ID_PRINCIPAL, std::string& ID_SECUNDARIO,
                    db::Decimal& UnidadesArt, const std::string& TipoStock) {
    transaccionActiva(ctx);
    DatosVarianteEntrada e;
    e.OpcionAlm = OpcionAlm;
    e.Tienda = Tienda;
    e.ClaveArticulos = ClaveArticulos;
    e.NomVar = NomVar;
    e.IdTienda = IdTienda;
    e.AlmacenId = AlmacenId;
    e.ArticuloID = ArticuloID;
    e.UnidadesArt = UnidadesArt;
    e.TipoStock = TipoStock;
    // "S" maps to account slot 0, "S2" to 1 and "S3" to 2. Any other code leaves StockAlmacenSep
    // at its default.
    for (int cuenta = 1; cuenta <= 3; ++cuenta)
        if (Tienda == (cuenta == 1 ? "S" : "S" + std::to_string(cuenta)))
            e.StockAlmacenSep = ctx.stores.shopify[cuenta - 1].StockAlmacenSep;
    DatosVarianteResultado r;
    // The results are copied back into the out-parameters; UnidadesArt is both input and output.
    DatosProcesarVariante(ctx, e, r);
    PRODUCTO_TEMP_ID = r.PRODUCTO_TEMP_ID;
    ID_PRINCIPAL = r.ID_PRINCIPAL;
    ID_SECUNDARIO = r.ID_SECUNDARIO;
    UnidadesArt = r.UnidadesArt;
}

}  // namespace sorvex::engine::shopify
