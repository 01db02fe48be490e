#pragma once
// Stock of one Shopify variant at the shop's locations (POST inventory_levels/set.json), after the
// product or variant itself was created or updated.
//
// An account sends either one figure, the caller's total, to the first location of the snapshot, or
// (EnvioSeparado "S", the account's STOCK_X_ALMACEN) one figure per ERP warehouse to the location of
// the same name (compared in upper case; a warehouse without a location is passed over). Per
// warehouse the figure is CALC_DISP_ARTALM's EXIS_DISP (TipoStock "D") or EXIS_ACTUAL, or for a kit
// CALC_ENSAMMAX_ARTALM's MAX_ENSAMBLES, cut toward zero to whole units; an article that is neither
// stocked nor a kit sends nothing.
//
// Only digit ids and whole numbers go into a body. The caller learns whether the stock went in: it
// keeps the article's pending stock-change marks unless the result is Aceptado.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::shopify {

enum class ResultadoStock {
    Aceptado,      // every request sent answered 200, or none was due
    Rechazado,     // a request was refused or failed, or an id or figure could not be sent
    SinUbicacion,  // the snapshot holds no location: nothing was sent
};

// The location rows of an account's current snapshot (SKU "ALM", ES_VARIANTE "N"), read once: every
// stock request asks for a location, and the rows do not change while the snapshot lives. A push keeps
// one for its run; it reads the rows again when the account or the snapshot id (ctx.gProceso) changes.
class UbicacionesShopify {
public:
    // The first location row, whichever the database returned first.
    std::optional<std::string> primera(EngineContext& ctx, int idTienda);
    // The first location row whose name equals `nombreMayusculas`, a name the database upper-cased
    // (names compared as the database compares them: upper case, trailing blanks ignored).
    std::optional<std::string> llamada(EngineContext& ctx, int idTienda, const std::string& nombreMayusculas);

private:
    struct Fila {
        std::string id;
        std::optional<std::string> nombre;  // upper case, without trailing blanks; none for NULL
    };
    const std::vector<Fila>& filas(EngineContext& ctx, int idTienda);
    std::optional<std::pair<int, int>> leidas_;  // (account, snapshot id) of filas_
    std::vector<Fila> filas_;
};

// A refused request writes "  Error al solicitar el acceso a Shopify:   Código: " + status + "." + CR +
// " Problema: " + the reply quoted (text::citaRespuesta) + CR (nothing for 429, the shop's rate limit);
// an exception ends the operation with "Error al sincronizar artículos: " + its message.
ResultadoStock EnviaStockxAlmacen(EngineContext& ctx, const std::string& OpcionAlm, const std::string& InventoryID,
                                  const std::string& SKU, const std::string& URLTienda,
                                  const std::string& TokenTienda, const std::string& TipoStock,
                                  const std::string& EnvioSeparado, const std::string& UnidadesEnvio, int IdTienda,
                                  int AlmacenId, UbicacionesShopify* ubicaciones = nullptr);

// Where an account's stock goes: its warehouse option and warehouse, shop address and token, stock
// type and whether stock goes per location.
struct DestinoStock {
    std::string OpcionAlm;
    std::string URLTienda;
    std::string TokenTienda;
    std::string TipoStock;
    std::string EnvioSeparado;
    int IdTienda = 0;
    int AlmacenId = 0;
    UbicacionesShopify* ubicaciones = nullptr;  // the run's location rows; none: read for each request
};

// The stock of a product or variant the shop has just accepted: true when it went in, so its pending
// stock-change marks may go. `stockEnCuerpo`: the accepted body itself carried the units, so a shop
// without downloaded locations still counts as served; otherwise a line names the SKU.
bool StockTomado(EngineContext& ctx, const DestinoStock& destino, const std::string& InventoryID,
                 const std::string& SKU, const std::string& UnidadesEnvio, bool stockEnCuerpo);

// The snapshot row of variant `NomVar` (any snapshot number) and the article's stock, as the variant
// data step gives them: 0 when the account (Tienda "S".."S3") sends stock per location, else the
// figure of warehouse AlmacenId or, with OpcionAlm "L", the sum over the account's warehouses, not
// cut to whole units; an article neither stocked nor a kit keeps the UnidadesArt passed in.
// ClaveArticulos is not used. Nothing calls it in a run.
void StokArtShopify(EngineContext& ctx, const std::string& OpcionAlm, const std::string& Tienda,
                    const std::string& ClaveArticulos, const std::string& NomVar, int IdTienda, int AlmacenId,
                    int ArticuloID, int& PRODUCTO_TEMP_ID, std::string& ID_PRINCIPAL, std::string& ID_SECUNDARIO,
                    db::Decimal& UnidadesArt, const std::string& TipoStock);

// The body of one inventory-level request.
std::string cuerpoStock(const std::string& locationId, const std::string& inventoryItemId, const std::string& unidades);

// True for a plain id (esIdSimple) made only of ASCII digits: the only ids that go into a Shopify path or
// body, whether read from the database or from the shop's last reply.
bool esIdNumerico(const std::string& id);

}  // namespace sorvex::engine::shopify
