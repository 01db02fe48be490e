#pragma once
// Settings of every store account, reloaded from ZELTAR_TIENDAS_LINEA (and ZELTAR_CONFIG,
// ZELTAR_FRECUENCIAS) before every run by the settings loader (settings_loader.h).
//
// One record type per store kind and one record per account. A member is named after the setting it
// holds, the same for every account of the kind: `Secret` of shopify[1] is the Secret of Shopify
// account 2 (code "S2"), `Serie` of mercadoLibre[0] the series of Mercado Libre account 1.
// `enabled` is the account's store flag: true ('S') when it takes part in this run. Every load clears
// all flags first; an account whose row is not enabled keeps the values of the previous load.
// Integer settings are 0 when the column is NULL, text settings empty.
#include <array>
#include <string>
#include <string_view>

#include "shared/store_codes.h"

namespace sorvex::engine {

// Amazon (code AM).
struct AmazonSettings {
    bool enabled = false;
    int RolClaveID = 0;             // key role whose key is the article's SKU in the store
    std::string AgregarSerieLote;   // REGISTRAR_SERIE_LOTE_PEDIDO
    std::string CreaProdEnPed;      // CREA_PROD_DESDE_PEDIDO
    std::string StockTienda;        // STOCK_EN_TIENDA
    int FormaCobro = 0;             // FORMA_COBRO_ID
    std::string DsctoExtra;         // APLICA_DESCTO_EXTRA
    std::string PrecioEnTienda;     // PRECIO_EN_TIENDA
    std::string IdenClienteID;      // CLIENTE_IDENTIFICADOR: seller id of the linked account
    std::string RefreschToken;      // TOKEN: refresh token of the linked account (a secret)
    std::string NoSincImg;          // always "S"
    std::string AgregaNotas;        // description source (description rule)
    std::string SincTitulo;         // TITULO_ARTICULO, "NA" when empty
    std::string TipoStock;          // TIPO_STOCK
    std::string CompUni;            // COMPROMETER_UNIDADES
    std::string NueCliConsig;       // OPCION_CLIENTE_PED, "N" for point-of-sale types
    std::string TipoDocto;          // TIPO_DOCTO: "O", "V", "P" or "R"
    int CajaID = 0;
    int CajeroID = 0;
    int IdAlmacen = 0;
    int ClienteID = 0;              // CLIENTE_ID when OPCION_CLIENTE_PED is 'C', else 0
    std::string Serie;              // SERIE_PEDIDO for type P, SERIE_REM for type R, else empty
    int ClienteIDVM = 0;            // customer of point-of-sale documents
    std::string TipoClienteVM;      // OPCION_CLIENTE_VM
    int TipoClienteID = 0;          // customer type "Amazon"
};

// Claro Shop (code C): a flag only; nothing else is loaded and no run uses it.
struct ClaroShopSettings {
    bool enabled = false;
};

// Mercado Libre (codes M, M2, M3).
struct MercadoLibreSettings {
    bool enabled = false;
    std::string NotPushML;          // "S": message the buyer for each created document
    std::string AsuntoPushML;       // subject of that message (only read when NotPushML is "S")
    std::string MensajePushML;      // text of that message
    int RolClaveID = 0;
    std::string AgregarSerieLote;
    std::string CreaProdEnPed;
    std::string CrearArtEnTienda;   // CREAR_PRODUCTOS_TIENDA
    std::string StockTienda;
    std::string UsaMercadoFull;     // USA_MERCADO_FULL
    int AlmacenFullID = 0;          // ALMACEN_ID_FULL
    int ClienteFullID = 0;          // CLIENTE_ID_FULL
    int FormaCobro = 0;
    std::string DsctoExtra;
    std::string PrecioEnTienda;
    std::string IdenClienteID;      // the application's client id; emptied at every load
    std::string Secret;             // the application's client secret; emptied at every load
    std::string NoSincImg;
    std::string AgregaNotas;
    std::string SincTitulo;
    std::string TipoStock;
    std::string CompUni;
    std::string NueCliConsig;
    std::string TipoDocto;
    int CajaID = 0;
    int CajeroID = 0;
    int IdAlmacen = 0;
    int ClienteID = 0;
    std::string Serie;
    int ClienteIDVM = 0;
    std::string TipoClienteVM;
    int TipoClienteID = 0;          // customer type "Mercadolibre"
    // Not loaded here: the Mercado Libre token call of each run fills them.
    std::string Access_token;
    std::string UserID;
};

// WooCommerce (codes O, O2, O3, O4).
struct WooCommerceSettings {
    bool enabled = false;
    int RolClaveID = 0;
    std::string CPRFC;              // name of the shop's billing field with the tax id
    std::string CPColonia;          // name of the shop's billing field with the neighbourhood
    std::string Key;                // consumer key, trimmed
    std::string Secret;             // consumer secret, trimmed
    std::string URL;                // trimmed
    std::string AgregarSerieLote;
    std::string SinBloque;          // ARTICULOS_BLOQUES
    std::string EsOauth;            // "S": reached through the relay web service
    std::string NoSincImg;
    std::string NoSincDesc;
    std::string SincTitulo;
    std::string TipoStock;
    std::string CompUni;
    std::string AgregaNotas;        // INDICAR_DESCRIPCION as stored
    std::string NueCliConsig;
    std::string TipoDocto;          // "O" or "P"
    int CajaID = 0;
    int CajeroID = 0;
    int IdAlmacen = 0;
    std::string Serie;              // SERIE_PEDIDO whatever the type
    int ClienteID = 0;
    int TipoClienteID = 0;          // customer type "Woocommerce"
};

// Shopify (codes S, S2, S3).
struct ShopifySettings {
    bool enabled = false;
    int RolClaveID = 0;
    std::string VariablesPar;       // VARIANTES_PARCIALES: "S" = variants pushed one by one
    std::string AgregarSerieLote;
    std::string StockAlmacenSep;    // STOCK_X_ALMACEN
    std::string URL;                // the shop's name (host label before the shop-domain suffix)
    std::string NoSincImg;
    std::string SincImg;            // "N" when NO_SINC_IMAGEN_ART is 'S', else "S"
    std::string PrecioEnTienda;
    std::string CrearArtEnTienda;
    std::string Key;                // client id (access type C)
    std::string Secret;             // client secret (access type C)
    std::string TipoAcceso;         // "T" stored token, "C" client credentials
    std::string Access_token;       // the token every request carries
    std::string AgregaNotas;
    std::string SincTitulo;
    std::string TipoStock;
    std::string CompUni;
    std::string NueCliConsig;
    std::string TipoDocto;          // "O", "V" or "P"
    int CajaID = 0;
    int CajeroID = 0;
    int IdAlmacen = 0;
    std::string Serie;              // SERIE_PEDIDO whatever the type
    int FormaCobro = 0;             // FORMA_COBRO_ID
    int ClienteID = 0;
    std::string URLAcceso;          // "https://" + shopifyHost(URL) + "/admin/api/2023-01"
    int TipoClienteID = 0;          // customer type "Shopify"
    // Account 1 only: names of the order's particular fields.
    std::string FechaEntregaDP;
    std::string SucursalDP;
};

// Magento (code G).
struct MagentoSettings {
    bool enabled = false;
    std::string AgregarSerieLote;
    std::string Usuario;            // SECRET
    std::string Contrasena;         // KEY
    std::string URL;
    std::string NoSincImg;
    std::string NoSincDesc;
    std::string StockTienda;
    std::string PrecioEnTienda;
    std::string TipoStock;
    std::string CompUni;
    int FormaCobro = 0;
    std::string AgregaNotas;        // INDICAR_DESCRIPCION as stored
    std::string TipoDocto;
    std::string NueCliConsigPed;
    int CajaID = 0;
    int CajeroID = 0;
    int IdAlmacen = 0;
    std::string Serie;
    int ClienteID = 0;
};

// eBay (code E).
struct EbaySettings {
    bool enabled = false;
    std::string AgregarSerieLote;
    std::string Access_token;       // TOKEN: the user token of every eBay request
    std::string NoSincImg;
    std::string NoSincDesc;
    std::string TipoStock;
    std::string CompUni;
    std::string AgregaNotas;
    std::string NueCliConsig;
    std::string TipoDocto;
    int CajaID = 0;
    int CajeroID = 0;
    int IdAlmacen = 0;
    std::string Serie;
    int ClienteID = 0;
};

// Linio (code L).
struct LinioSettings {
    bool enabled = false;
    std::string AgregarSerieLote;
    std::string CliIden;            // SECRET: the Linio client id
    std::string URL;
    std::string Key;                // API key
    std::string NoSincImg;
    std::string NoSincDesc;
    std::string TipoStock;
    std::string CompUni;
    std::string AgregaNotas;
    std::string NueCliConsig;
    std::string TipoDocto;
    int CajaID = 0;
    int CajeroID = 0;
    int IdAlmacen = 0;
    std::string Serie;
    int ClienteID = 0;
};

// PrestaShop (code PS).
struct PrestaShopSettings {
    bool enabled = false;
    std::string AgregarSerieLote;
    std::string Token;              // ACCESS_TOKEN: the webservice token
    std::string URL;
    int RolClaveID = 0;
    std::string NoSincImg;
    std::string NoSincDesc;
    std::string TipoStock;
    std::string CompUni;
    std::string SincTitulo;         // TITULO_ARTICULO as stored
    std::string AgregaNotas;
    std::string TipoDocto;
    std::string NueCliConsigPed;
    int CajaID = 0;
    int CajeroID = 0;
    int IdAlmacen = 0;
    std::string Serie;
    int ClienteID = 0;
    int TipoClienteID = 0;          // customer type "PrestaShop"
};

// Everything a settings load gives the engine. Array index 0 is account 1 (codes M, O, S), index 1
// account 2 (M2, O2, S2), and so on.
struct StoreSettings {
    // Run-wide values.
    int gArtFleteID = 0;            // freight article (ZELTAR_CONFIG FLETE_ARTICULO_ID), 0 when none
    std::string gArtFleteCla;       // its principal key, empty when none
    int gFrecIDArt = 0;             // article schedule (ZELTAR_FRECUENCIAS TIPO 'A')
    std::string gOpcionArt;         // "M" every gTiempoArt minutes, "H" fixed hours
    int gTiempoArt = 0;
    int gFrecIDPed = 0;             // document schedule (TIPO 'P')
    std::string gOpcionPed;
    int gTiempoPed = 0;
    std::string gConservarDirPrin;  // Shopify account 1's CONSERVAR_DIR_PRINCIPAL, "N" when empty

    AmazonSettings amazon;
    ClaroShopSettings claroShop;
    EbaySettings ebay;
    MagentoSettings magento;
    LinioSettings linio;
    std::array<MercadoLibreSettings, 3> mercadoLibre{};
    std::array<WooCommerceSettings, 4> wooCommerce{};
    PrestaShopSettings prestaShop;
    std::array<ShopifySettings, 3> shopify{};

    // The flag of a store code ("AM", "C", "E", "G", "L", "M", "M2", "M3", "O".."O4", "PS", "S".."S3");
    // false for any other code. Trailing blanks of the code are ignored.
    bool enabled(std::string_view code) const;
    // Sets a known code's flag; an unknown code is ignored.
    void setEnabled(std::string_view code, bool value);
    void disableAll();
};

// The sixteen store codes in the order the loader meets them (ascending code order).
inline constexpr std::array<std::string_view, 16> kStoreCodes = {
    "AM", "C", "E", "G", "L", "M", "M2", "M3", "O", "O2", "O3", "O4", "PS", "S", "S2", "S3"};

// Upper-case display name of a store code ("SHOPIFY CUENTA 2"); empty for an unknown code.
std::string_view storeDisplayName(std::string_view code);

// Which platform a store code belongs to.
using sorvex::esMercadoLibre;
using sorvex::esShopify;
using sorvex::esWooCommerce;

// The account a numbered store code stands for on a platform with several accounts ('M' Mercado
// Libre, 'O' WooCommerce, 'S' Shopify): "S" is 0, "S2" is 1, "S3" is 2; -1 when the code is not an
// account of that platform.
inline int accountIndex(std::string_view code, char platform) {
    const int accounts = platform == 'O' ? 4 : (platform == 'M' || platform == 'S') ? 3 : 0;
    if (code.empty() || code[0] != platform) return -1;
    if (code.size() == 1) return accounts > 0 ? 0 : -1;
    if (code.size() != 2 || code[1] < '2') return -1;
    const int index = code[1] - '1';
    return index < accounts ? index : -1;
}

// The Admin REST API version the Shopify connector speaks.
inline constexpr std::string_view kShopifyApiVersion = "2023-01";

}  // namespace sorvex::engine
