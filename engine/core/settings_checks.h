#pragma once
// Checks of a store account's settings.
//
// The required-setting checks run while the settings loader loads an enabled account: each gap is
// one event-log line (five blanks and "Error: ", naming the configurator section where the setting is
// entered) and switches the account off for the run. Validaciones and ValidacionesV2 run when a
// connector starts working on an account: they read its price list and stock warehouses.
#include <string>
#include <string_view>
#include <vector>

namespace sorvex::engine {

struct EngineContext;

// One row of ZELTAR_TIENDAS_LINEA as the loader reads it: integers 0 and texts empty for NULL; CHAR
// columns without their pad, VARCHAR and blob columns as stored.
struct StoreRow {
    int TIENDA_LINEA_ID = 0;
    std::string TIENDA;
    std::string CALCULAR_EXISTENCIA;
    std::string OPCION_ALMACEN;
    std::string INDICAR_DESCRIPCION;
    int CLIENTE_ID = 0;
    std::string SERIE_PEDIDO;
    int ALMACEN_ID = 0;
    std::string VENDER_SIN_EXISTENCIA;
    std::string OPCION_SINCRONIZAR;
    int PRECIO_EMPRESA_ID = 0;
    int CAJA_ID = 0;
    int CAJERO_ID = 0;
    std::string TIPO_DOCTO;
    std::string CLIENTE_IDENTIFICADOR;
    std::string SECRET;
    std::string KEY;
    std::string URL;
    std::string OPCION_CLIENTE_PED;
    std::string ACCESS_TOKEN;
    std::string NO_SINC_IMAGEN_ART;
    std::string NO_SINC_DESCRI_ART;
    std::string TIPO_STOCK;
    std::string COMPROMETER_UNIDADES;
    std::string TOKEN;
    std::string STOCK_X_ALMACEN;
    std::string ARTICULOS_BLOQUES;
    std::string ES_OAUTH;
    std::string STOCK_EN_TIENDA;
    std::string USA_MERCADO_FULL;
    int ALMACEN_ID_FULL = 0;
    int CLIENTE_ID_FULL = 0;
    int FORMA_COBRO_ID = 0;
    std::string CREA_PROD_DESDE_PEDIDO;
    std::string TITULO_ARTICULO;
    std::string APLICA_DESCTO_EXTRA;
    std::string SERIE_REM;
    std::string PRECIO_EN_TIENDA;
    int ROL_CLAVE_ART_ID = 0;
    std::string REGISTRAR_SERIE_LOTE_PEDIDO;
    std::string OPCION_CLIENTE_VM;
    int CLIENTE_ID_VM = 0;
    std::string CREAR_PRODUCTOS_TIENDA;
    std::string VARIANTES_PARCIALES;
    std::string CONSERVAR_DIR_PRINCIPAL;
    std::string TIPO_ACCESO;
};

// What the required-setting checks need besides the row.
struct RequiredSettingsInput {
    // Mercado Libre: the buyer-message switch and its two texts (ZELTAR_CONFIG, trimmed).
    std::string_view notPushML{};
    std::string_view asuntoPushML{};
    std::string_view mensajePushML{};
    // Shopify: the account's access token after the loader's token step.
    std::string_view shopifyAccessToken{};
    // Shopify with client credentials (TIPO_ACCESO 'C'): the transport's message when the token request
    // got no answer (empty when it was answered). Without a token it gives a line of its own before
    // the access line: "No fue posible solicitar el token de acceso a Shopify: " + message + ".".
    std::string_view shopifyTokenTransportError{};
};

// The outcome of the required-setting checks of one account.
struct RequiredSettingsResult {
    std::vector<std::string> lines;  // one per missing setting, in the order the checks run
    // False when a check failed: the account is off for this run. A failed check may add no line
    // (Shopify account 1 with an access type other than 'T' or 'C' and no token).
    bool complete = true;
};
// Claro Shop and unknown codes have no checks.
RequiredSettingsResult checkRequiredSettings(std::string_view code, const StoreRow& row,
                                             const RequiredSettingsInput& input);

// Marks the start of a store's work in the event log and reads the account's price list and stock
// warehouses from its row (enabled or not). A missing setting adds its line and sets `Error` to "S";
// `Error2` is left to the caller. True when the reading finished, False (with the line
// "Error al verificar permisos: " + message) when it failed. Runs in the main transaction.
bool Validaciones(EngineContext& ctx, std::string_view Tienda, int& PrecioID, int& IdTienda, int& AlmacenId,
                  std::string& OpcionAlm, std::string& Error, std::string& Error2);

// The texts of a store whose check speaks its own words (Magento, Linio).
struct TextosValidacion {
    std::string_view inicio;     // the start line before the date and time: "Inicia sincronización con Magento. "
    std::string_view sinPrecio;  // the line of a price list of 0
};

// Validaciones with the store's own start line and price-list line.
bool Validaciones(EngineContext& ctx, std::string_view Tienda, const TextosValidacion& textos, int& PrecioID,
                  int& IdTienda, int& AlmacenId, std::string& OpcionAlm, std::string& Error);

// The same reading with its own store names: a missing setting is logged and, when `Error` is given,
// reported there as 'S' (as Validaciones does), so that a push can stop instead of sending prices of
// price list 0 or the stock of warehouse 0.
bool ValidacionesV2(EngineContext& ctx, std::string_view Tienda, int& PrecioID, int& IdTienda, int& AlmacenId,
                    std::string& OpcionAlm, std::string* Error = nullptr);

}  // namespace sorvex::engine
