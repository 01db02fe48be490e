#pragma once
// The article data gatherers: for one Ordaxis article and one store account, everything an article
// push publishes about it (price after the customer's discount policies and with taxes, stock by the
// account's warehouse option with kits as complete kits, weight, SKU by key role, title and
// description, vendor and product type, currency, the link to an earlier push, the article's id in
// the store and the decision "Create", "Update" or "X").
//
//   DatosProcesarArtV2     every article push but eBay and Linio (never raises; problems are lines of
//                          the event log and the result false)
//   DatosProcesarArt       the eBay, Linio and WooCommerce block pushes (older, smaller; failures
//                          raise to the push)
//   DatosProcesarVariante  the Shopify, WooCommerce and Amazon variant pushes (failures raise)
//   DatosProcesarVarianteML  the Mercado Libre variant push: units and list price with taxes, no
//                          discount (failures raise)
//
// All three only read, on the store run's main transaction (ctx.trTrans), and commit nothing.
// Amounts and units are exact decimals as the ERP procedures return them; no rounding is applied to
// the prices.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"
#include "shared/service_addresses.h"

namespace sorvex::engine {

struct EngineContext;
struct StoreSettings;

// The settings of the account that the gatherer reads (filled by opcionesCuentaArticulos from the
// loaded settings, or by hand in tests and tools).
struct OpcionesCuentaArticulos {
    std::string AgregaNotas;      // description source: "NV" sales notes, "CO" purchase notes, "NA" name
    std::string SincTitulo;       // title source, same codes; "NO" leaves the title empty and unchecked
    std::string PrecioEnTienda;   // "S": Amazon/Mercado Libre price in the account's currency;
                                  //      Shopify keeps its prices in the shop
    int TipoClienteID = 0;        // customer type whose first customer's policies apply (0: none)
    std::string StockAlmacenSep;  // Shopify: "S" stock goes per location (no warehouse stock here)
    // Store access for the identity look-ups.
    std::string UserID;           // Mercado Libre seller id
    std::string Access_token;     // Mercado Libre token (query) or Shopify token (header)
    std::string URL;              // Shopify shop name
    std::string RefreschToken;    // Amazon refresh token (relay body)
    std::string IdenClienteID;    // Amazon seller id (relay body)
    std::string RelayBase = std::string(kRelayBaseDefault);
};

// The options of the account with that store code ("AM", "M".."M3", "O".."O4", "S".."S3", "PS"); an
// empty record for any other code.
OpcionesCuentaArticulos opcionesCuentaArticulos(const StoreSettings& settings, std::string_view tienda);

// ---- Stock of one article in one warehouse -------------------------------------------------------

// How an article's stock is counted: a stocked article by its units, a kit by the complete kits its
// components make, anything else not at all.
enum class ClaseExistencia { Ninguna, Almacenable, Juego };
ClaseExistencia claseExistencia(std::string_view ES_ALMACENABLE, std::string_view ES_JUEGO);

// The figure of one warehouse: CALC_DISP_ARTALM's EXIS_DISP (TipoStock "D") or EXIS_ACTUAL for a
// stocked article, CALC_ENSAMMAX_ARTALM's MAX_ENSAMBLES for a kit, 0 when the procedure gives no row.
// One prepared statement serves every warehouse asked. Not for ClaseExistencia::Ninguna.
class ExistenciaEnAlmacen {
public:
    ExistenciaEnAlmacen(db::Transaction& tr, ClaseExistencia clase, std::string TipoStock);
    db::Decimal operator()(int64_t ArticuloID, int64_t AlmacenID);
    int sentencias = 0;  // statements run (measurements)

private:
    ClaseExistencia clase_;
    std::string tipoStock_;
    db::Query q_;
};

// The warehouses of the account's list (ZELTAR_TIENDAS_ALMACENES, option 'L'), each once, in the
// database's order. Only rows that name a warehouse (ALMACEN_ID > 0) count: a row without one
// (NULL, or 0, which stands for every warehouse) is left out, so it neither satisfies the settings
// check nor adds units to the sum. An empty list means no warehouse is selected.
std::vector<int64_t> almacenesListados(db::Transaction& tr, int64_t TiendaLineaID);

// ---- DatosProcesarArtV2 ------------------------------------------------------------------------

struct DatosArticuloEntrada {
    std::string OpcionAlm;     // 'L' sums the account's warehouse list; 'P' and 'T' use AlmacenId
    std::string Tienda;        // store code
    std::string EsCatalogo;    // 'S' for a Mercado Libre catalogue or duplicate listing
    std::string IDCatalogo;    // that listing's item id
    int IdTienda = 0;          // TIENDA_LINEA_ID of the account
    int AlmacenId = 0;         // the single warehouse ('P'), 0 for 'T' and 'L'
    int PrecioID = 0;          // price list
    int ArticuloID = 0;
    int RolclaveID = 0;        // key role whose key is the SKU in the store
    std::string TipoStock;     // 'D' available units, otherwise current units
    int gProceso = 0;          // run number of the catalogue snapshot rows
    // Starting values of the values the routine may leave as they are.
    db::Decimal UnidadesArt{};
    db::Decimal PesoArt{};
    std::string CategoriaArt;
    std::string ClaveArticulos;  // the SKU, when the caller knows it (Amazon, Mercado Libre)
    std::string ClaveMoneda;
    std::string ParamAdicional;  // Shopify variant id
    OpcionesCuentaArticulos cuenta;
};

struct DatosArticuloResultado {
    int ARTICULO_ENVIADO_ID = 0;   // the listing link row, 0 without one
    db::Decimal UnidadesArt{};     // units to publish
    db::Decimal UnidadesEnTienda{};  // units of the last recorded push
    db::Decimal PrecioArt{};       // after discount, taxes included
    db::Decimal PrecioSinDescto{}; // without discount, taxes included
    db::Decimal PesoArt{};
    std::string IDProdEnTienda;    // the article's id in the store, empty when it has none
    std::string CategoriaArt;
    std::string ClaveArticulos;
    std::string ClaveMoneda;
    std::string TipoProd;          // Shopify product type
    std::string Proveedor;         // Shopify vendor
    std::string NomArtOrdaxis;
    std::string NombreArt;         // title to publish
    std::string NotasArt;          // description to publish
    std::string TipoEnvio;         // "Create", "Update", "X" or empty
    std::string ParamAdicional;    // Shopify variant id
    // Facts of the existing listing.
    std::string gTieneVentasArt;   // 'S' the Mercado Libre listing has sold units
    std::string gEsVariante;       // 'S' it has variations
    std::string gTieneOferta;      // 'S' it takes part in a deal
    std::string glogistic_type;    // Mercado Libre logistic type; Amazon product type
    std::string gTittleOrigen;     // the Mercado Libre listing's title (empty when none was read)
    std::string gStatusProd;       // the listing's status
    std::string gcategory_id;      // the listing's category
    std::string gParent_id;        // ID_SECUNDARIO of the snapshot row found
    std::string gPrecioEspShopify;      // the shop's price, when the shop keeps its prices
    std::string gPrecioDescEspShopify;  // the shop's compare-at price, likewise
    // Statements this call ran (measurements).
    int Sentencias = 0;
};

// False: skip this article (the reason is in the event log). True: the result is complete and
// TipoEnvio says what to do. Never raises an ordinary exception.
bool DatosProcesarArtV2(EngineContext& ctx, const DatosArticuloEntrada& entrada, DatosArticuloResultado& salida);

// ---- DatosProcesarArt (eBay "E", Linio "L", WooCommerce "O") ------------------------------------

struct DatosArtEntrada {
    std::string OpcionAlm{};
    std::string Tienda{};
    int IdTienda = 0;
    int AlmacenId = 0;
    int PrecioID = 0;
    int ArticuloID = 0;
    int RolClaveID = 0;
    std::string TipoStock{};
    int gProceso = 0;            // run number of the eBay and WooCommerce snapshot rows
    db::Decimal UnidadesArt{};   // kept for an article neither stocked nor a kit
    std::string CategoriaArt{};    // passed through
    std::string ClaveMoneda{};     // passed through
};

struct DatosArtResultado {
    int ARTICULO_ENVIADO_ID = 0;
    std::string IDProdEnTienda;
    std::string CategoriaArt;
    std::string ClaveArticulos;
    db::Decimal UnidadesArt{};
    db::Decimal UnidadesEnTienda{};
    db::Decimal PrecioArt{};
    db::Decimal PrecioSinDescto{};
    db::Decimal PesoArt{};
    std::string ClaveMoneda;
    std::string gParent_id;
    std::string gcategory_id;
    int Sentencias = 0;
};

// Units come back as computed (negative and fractional included). A failure raises to the push.
// The result is always true.
bool DatosProcesarArt(EngineContext& ctx, const DatosArtEntrada& entrada, DatosArtResultado& salida);

// ---- DatosProcesarVariante ----------------------------------------------------------------------

struct DatosVarianteEntrada {
    std::string OpcionAlm{};
    std::string Tienda{};          // "S".."S3", "O".."O4" or "AM"
    std::string ClaveArticulos{};  // the variant article's key (not used)
    std::string NomVar{};          // the variant's id in the store (Shopify), empty otherwise
    int IdTienda = 0;
    int AlmacenId = 0;
    int PrecioID = 0;
    int ArticuloID = 0;
    db::Decimal UnidadesArt{};   // kept for an article neither stocked nor a kit
    std::string TipoStock{};
    int TipoClienteID = 0;       // the account's customer type (Shopify and WooCommerce)
    std::string StockAlmacenSep{}; // Shopify: "S" stock per location
};

struct DatosVarianteResultado {
    int PRODUCTO_TEMP_ID = 0;
    std::string ID_PRINCIPAL;
    std::string ID_SECUNDARIO;
    db::Decimal UnidadesArt{};
    db::Decimal PrecioArt{};        // after discount, taxes included
    db::Decimal PrecioDesctoArt{};  // WITHOUT discount, taxes included
    std::string gPrecioEspShopify;
    std::string gPrecioDescEspShopify;
    int Sentencias = 0;
};

// Units come back as computed. A failure raises to the push. The result is always true.
bool DatosProcesarVariante(EngineContext& ctx, const DatosVarianteEntrada& entrada, DatosVarianteResultado& salida);

// ---- Pieces the variant pushes use on their own ----------------------------------------------------

// Units of an article for an account: CALC_DISP_ARTALM's EXIS_DISP (TipoStock "D") or EXIS_ACTUAL of a
// stocked article, MAX_ENSAMBLES of CALC_ENSAMMAX_ARTALM for a kit, summed over the account's
// warehouses for OpcionAlm "L", in warehouse AlmacenId otherwise; 0 for any other article. Raises.
db::Decimal ExistenciasArticulo(EngineContext& ctx, std::string_view OpcionAlm, int IdTienda, int AlmacenId,
                                int ArticuloID, std::string_view TipoStock);

// The price of the article in a price list and currency today (GET_PRECIO_ART, 0 without one) with the
// article's taxes (PRECIO_CON_IMPTO). Raises.
db::Decimal PrecioConImpuestos(EngineContext& ctx, int ArticuloID, int PrecioID, int MonedaID);

// ---- DatosProcesarVarianteML --------------------------------------------------------------------

struct DatosVarianteMLEntrada {
    std::string OpcionAlm{};     // 'L' sums the account's warehouse list; any other uses AlmacenId
    int IdTienda = 0;
    int AlmacenId = 0;
    int PrecioID = 0;
    int ArticuloID = 0;
    db::Decimal UnidadesArt{};   // kept for an article neither stocked nor a kit
    std::string TipoStock{};     // 'D' available units, otherwise existing units
};

struct DatosVarianteMLResultado {
    db::Decimal UnidadesArt{};      // as computed: not rounded, a negative sum stays negative
    db::Decimal PrecioDesctoArt{};  // list price in the default currency with taxes, no discount
    int Sentencias = 0;
};

// Reads the default currency and the warehouse list at every call; writes nothing and no log line.
// A database error raises. The result is always true.
bool DatosProcesarVarianteML(EngineContext& ctx, const DatosVarianteMLEntrada& entrada,
                             DatosVarianteMLResultado& salida);

}  // namespace sorvex::engine
