/*
 * Loads the engine's per-store synchronization settings from the database into the shared
 * StoreSettings held by the EngineContext. ObtenerDatosTienda builds a Loader whose run() resets
 * the settings, reads the freight article and the two sync schedules, then walks every enabled row
 * of ZELTAR_TIENDAS_LINEA. Each row is read into a StoreRow and sent by its TIENDA code to a
 * loader for that store kind. The loader builds a fresh settings object through the shared
 * derivation rules and hands it to finish(), which runs the required-settings checks, sets the
 * enabled flag and replaces the stored settings. marker_ records the last step reached, so an
 * exception's log line shows where the load stopped.
 */
#include "engine/core/settings_loader.h"

#include <charconv>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/settings_checks.h"
#include "shared/shopify_token.h"
#include "shared/transacciones.h"
#include "platform/text/trim.h"

namespace sorvex::engine {

namespace {

// True for empty or whitespace-only text, so "  " counts as unset just like "".
bool blank(std::string_view text) { return text::trimView(text).empty(); }

int asInt(const db::Query& q, std::string_view column) { return static_cast<int>(q.field(column).asInt()); }

// A whole number as text (blanks around it allowed); 0 for anything else.
int intOrZero(std::string_view text) {
    text = text::trimView(text);
    // std::from_chars does not accept a leading '+', so it is removed here; a leading '-' is left
    // for from_chars, which parses it.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Worked cases: " +42 " trims to "+42", loses the '+', parses to 42; "12a" stops at 'a', so
    // end is short and the result is 0; "" gives 0; a number beyond int's range sets ec and gives
    // 0.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

// ---------------------------------------------------------------------------------------------
// Derivation rules shared by the store kinds

// Amazon, Mercado Libre, Shopify: "NO" when descriptions are managed in the store, otherwise the
// chosen source, "NO" when none is chosen.
std::string descriptionRule(const StoreRow& r) {
    // NO_SINC_DESCRI_ART "S" forces "NO" whatever source is chosen; otherwise a blank source also
    // gives "NO", and any other value is returned untrimmed.
    if (r.NO_SINC_DESCRI_ART == "S" || blank(r.INDICAR_DESCRIPCION)) return "NO";
    return r.INDICAR_DESCRIPCION;
}

// The title source, the article's name ("NA") when none is chosen.
std::string titleRule(const StoreRow& r) { return blank(r.TITULO_ARTICULO) ? "NA" : r.TITULO_ARTICULO; }

// Documents go to the configured customer only with option 'C'; otherwise each order's consignee.
int orderCustomer(const StoreRow& r) { return r.OPCION_CLIENTE_PED == "C" ? r.CLIENTE_ID : 0; }

// Returns a trimmed copy, so " P " compares equal to "P" in the rules below.
std::string documentType(const StoreRow& r) { return std::string(text::trimView(r.TIPO_DOCTO)); }

bool isOneOf(std::string_view type, std::string_view types) {
    // Only one-character types can match: with types "OV", "O" and "V" match but "OV" does not.
    // The size check also keeps an empty type from matching, since find of an empty view returns
    // 0.
    return type.size() == 1 && types.find(type) != std::string_view::npos;
}

// The order-customer option and customer id of the kinds whose point-of-sale documents (types in
// `posTypes`) never use a configured customer.
void pointOfSaleRule(const StoreRow& r, std::string_view posTypes, std::string& nueCliConsig, int& clienteID) {
    // With posTypes "O", a TIPO_DOCTO of "O" gives option "N" and customer 0, while "P" keeps the
    // row's option and the customer chosen by orderCustomer.
    if (isOneOf(documentType(r), posTypes)) {
        nueCliConsig = "N";
        clienteID = 0;
    } else {
        nueCliConsig = r.OPCION_CLIENTE_PED;
        clienteID = orderCustomer(r);
    }
}

// Amazon and Mercado Libre: point-of-sale documents have a customer of their own.
template <typename Settings>
void pointOfSaleCustomerRule(const StoreRow& r, Settings& s) {
    // Defaults first; for point-of-sale types only NueCliConsig and ClienteIDVM are overridden
    // below. ClienteID keeps orderCustomer's value even then, unlike pointOfSaleRule.
    s.NueCliConsig = r.OPCION_CLIENTE_PED;
    s.ClienteID = orderCustomer(r);
    s.TipoClienteVM = r.OPCION_CLIENTE_VM;
    if (isOneOf(documentType(r), "OV")) {
        s.NueCliConsig = "N";
        // A point-of-sale document uses CLIENTE_ID_VM only when OPCION_CLIENTE_VM is "C"; any
        // other option gives 0.
        s.ClienteIDVM = r.OPCION_CLIENTE_VM == "C" ? r.CLIENTE_ID_VM : 0;
    } else {
        // Outside point-of-sale types, CLIENTE_ID_VM is copied whatever OPCION_CLIENTE_VM holds.
        s.ClienteIDVM = r.CLIENTE_ID_VM;
    }
}

// Amazon and Mercado Libre: the series of the document type.
std::string seriesRule(const StoreRow& r) {
    const std::string type = documentType(r);
    if (type == "P") return r.SERIE_PEDIDO;
    if (type == "R") return r.SERIE_REM;
    // Every other type, such as "O" or "V", has no series and gets an empty string.
    return {};
}

// The document settings every kind but Claro Shop has, under the same names.
template <typename Settings>
void documentSettings(const StoreRow& r, Settings& s) {
    s.AgregarSerieLote = r.REGISTRAR_SERIE_LOTE_PEDIDO;
    s.TipoStock = r.TIPO_STOCK;
    s.CompUni = r.COMPROMETER_UNIDADES;
    // Copied untrimmed; the rules above trim TIPO_DOCTO themselves through documentType.
    s.TipoDocto = r.TIPO_DOCTO;
    s.CajaID = r.CAJA_ID;
    s.CajeroID = r.CAJERO_ID;
    s.IdAlmacen = r.ALMACEN_ID;
}

// ---------------------------------------------------------------------------------------------
// The load

class Loader {
public:
    // Dereferences ctx.trTrans, which ObtenerDatosTienda checks for null before building a Loader.
    // The references bind to ctx's members, so a Loader must not outlive ctx.
    explicit Loader(EngineContext& ctx) : ctx_(ctx), tr_(*ctx.trTrans), log_(ctx.mEventos), s_(ctx.stores) {}

    bool run();
    // The step code last reached by run(), read when an exception ends the load.
    const std::string& marker() const { return marker_; }

private:
    void readFreightArticle();
    void readSchedule(std::string_view tipo, int& frecID, std::string& opcion, int& tiempo,
                      std::string_view warning);
    StoreRow readRow(const db::Query& q) const;
    void loadAccount(const StoreRow& row);

    void loadAmazon(const StoreRow& r);
    void loadMercadoLibre(const StoreRow& r, std::size_t index);
    void loadWooCommerce(const StoreRow& r, std::size_t index);
    void loadShopify(const StoreRow& r, std::size_t index);
    void loadMagento(const StoreRow& r);
    void loadEbay(const StoreRow& r);
    void loadLinio(const StoreRow& r);
    void loadPrestaShop(const StoreRow& r);

    // Runs the account's checks, logs their lines, sets the flag and, while the account stays on,
    // looks up its customer type; then the new settings replace the old ones.
    template <typename Settings>
    void finish(const StoreRow& r, Settings&& next, Settings& target, const RequiredSettingsInput& input = {},
                std::string_view customerType = {});
    int customerTypeId(std::string_view name);
    std::string particularField(std::string_view table, std::string_view campo, int tiendaLineaId);
    std::string configText(std::string_view nombre, std::string_view column);

    EngineContext& ctx_;
    db::Transaction& tr_;
    EventLog& log_;
    StoreSettings& s_;
    // "0" until run() starts, so a failure before the first step reports "0".
    std::string marker_ = "0";
};

bool Loader::run() {
    bool result = false;
    Inicializar_Transacciones(tr_, "N");
    marker_ = "1";
    s_.gArtFleteCla.clear();
    // Reset before any row is read, so an account not reloaded by a row below does not keep the
    // freight key or flags from the previous load.
    s_.disableAll();

    readFreightArticle();

    marker_ = "4";
    // Every Mercado Libre slot loses its identifier and secret before the rows are read; slots
    // without an enabled row keep them empty, while their Access_token and UserID are left
    // untouched.
    for (MercadoLibreSettings& ml : s_.mercadoLibre) {
        ml.IdenClienteID.clear();
        ml.Secret.clear();
    }

    // Type "A" is the article schedule and "P" the document schedule; both are filled even when
    // the warning is logged.
    readSchedule("A", s_.gFrecIDArt, s_.gOpcionArt, s_.gTiempoArt,
                 "El tiempo para la sincronización de artículos es incorrecto, verifique su información en el "
                 "configurador en la pestaña General sección Artículos.");
    marker_ = "5";
    readSchedule("P", s_.gFrecIDPed, s_.gOpcionPed, s_.gTiempoPed,
                 "El tiempo para la sincronización de documentos es incorrecto, verifique su información en el "
                 "configurador en la pestaña General sección Pedidos.");
    marker_ = "6";

    log_.add("Tiendas activas: ");
    // Only rows with HABILITAR = 'S' are read, ordered by TIENDA, so the log lists accounts by
    // code. Every column readRow reads is named here, so a new field needs both places.
    db::Query stores(tr_,
                     "SELECT A.TIENDA_LINEA_ID, A.TIENDA, A.CALCULAR_EXISTENCIA, A.OPCION_ALMACEN, "
                     "A.INDICAR_DESCRIPCION, A.CLIENTE_ID, A.SERIE_PEDIDO, A.ALMACEN_ID, A.VENDER_SIN_EXISTENCIA, "
                     "A.OPCION_SINCRONIZAR, A.PRECIO_EMPRESA_ID, A.CAJA_ID, A.CAJERO_ID, A.TIPO_DOCTO, "
                     "A.CLIENTE_IDENTIFICADOR, A.SECRET, A.\"KEY\", A.URL, A.OPCION_CLIENTE_PED, A.ACCESS_TOKEN, "
                     "A.NO_SINC_IMAGEN_ART, A.NO_SINC_DESCRI_ART, A.TIPO_STOCK, A.COMPROMETER_UNIDADES, A.TOKEN, "
                     "A.STOCK_X_ALMACEN, A.ARTICULOS_BLOQUES, A.ES_OAUTH, A.STOCK_EN_TIENDA, A.USA_MERCADO_FULL, "
                     "A.ALMACEN_ID_FULL, A.CLIENTE_ID_FULL, A.FORMA_COBRO_ID, A.CREA_PROD_DESDE_PEDIDO, "
                     "A.TITULO_ARTICULO, A.APLICA_DESCTO_EXTRA, A.SERIE_REM, A.PRECIO_EN_TIENDA, "
                     "A.ROL_CLAVE_ART_ID, A.REGISTRAR_SERIE_LOTE_PEDIDO, A.OPCION_CLIENTE_VM, A.CLIENTE_ID_VM, "
                     "A.CREAR_PRODUCTOS_TIENDA, A.VARIANTES_PARCIALES, A.CONSERVAR_DIR_PRINCIPAL, A.TIPO_ACCESO "
                     "FROM ZELTAR_TIENDAS_LINEA A "
                     "WHERE A.HABILITAR = 'S' ORDER BY A.TIENDA ");
    stores.execute();
    marker_ = "7";
    // result becomes true after any row, including one whose code loadAccount does not know.
    while (stores.next()) {
        const int tiendaLineaId = asInt(stores, "TIENDA_LINEA_ID");
        const std::string code = stores.field("TIENDA").asString();
        log_.add("Tienda: " + std::string(storeDisplayName(code)) + " activada.");
        marker_ = "8";
        StoreRow row = readRow(stores);
        // readRow does not read these two columns, so they are set from the values read above.
        row.TIENDA_LINEA_ID = tiendaLineaId;
        row.TIENDA = code;
        loadAccount(row);
        result = true;
        marker_ = "8_1";
    }
    marker_ = "9";
    // Reached only when the query returned no enabled rows.
    if (!result) log_.add("No se han seleccionado tiendas a sincronizar. Agréguelas desde el configurador.");
    return result;
}

void Loader::readFreightArticle() {
    db::Query q(tr_, "SELECT VALOR FROM ZELTAR_CONFIG WHERE NOMBRE = :NOMBRE ");
    q.setParam("NOMBRE", "FLETE_ARTICULO_ID");
    q.execute();
    // A missing config row gives an empty string, which intOrZero turns into 0 and skips the key
    // lookup.
    const std::string valor = q.next() ? q.field("VALOR").asString() : std::string();
    q.close();
    marker_ = "2";
    // E.g. VALOR " 57 " gives 57; "abc" or a missing row gives 0.
    s_.gArtFleteID = intOrZero(valor);
    marker_ = "3";
    if (s_.gArtFleteID > 0) {
        // Only the article's main key (ES_PPAL = 'S') is wanted; if several rows match, the first
        // is taken, and with none gArtFleteCla stays empty from run()'s clear.
        db::Query key(tr_,
                      "SELECT A.CLAVE_ARTICULO "
                      "FROM CLAVES_ARTICULOS A "
                      "INNER JOIN ROLES_CLAVES_ARTICULOS B ON ( A.ROL_CLAVE_ART_ID = B.ROL_CLAVE_ART_ID ) "
                      "WHERE A.ARTICULO_ID = :ARTICULO_ID AND B.ES_PPAL = 'S' ");
        key.setParam("ARTICULO_ID", s_.gArtFleteID);
        key.execute();
        if (key.next()) s_.gArtFleteCla = key.field("CLAVE_ARTICULO").asString();
    }
}

void Loader::readSchedule(std::string_view tipo, int& frecID, std::string& opcion, int& tiempo,
                          std::string_view warning) {
    db::Query q(tr_, "SELECT FRECUENCIA_ID, OPCION, TIEMPO FROM ZELTAR_FRECUENCIAS WHERE TIPO = :TIPO ");
    q.setParam("TIPO", tipo);
    q.execute();
    const bool found = q.next();
    // A missing schedule row gives 0, "" and 0, and the empty option then triggers the warning.
    frecID = found ? asInt(q, "FRECUENCIA_ID") : 0;
    opcion = found ? q.field("OPCION").asString() : std::string();
    tiempo = found ? asInt(q, "TIEMPO") : 0;
    // Option "M" with a time of 0 or less is warned about; any other non-empty option is accepted
    // whatever its time.
    if ((opcion == "M" && tiempo <= 0) || opcion.empty()) log_.add(std::string(warning));
}

StoreRow Loader::readRow(const db::Query& q) const {
    // Shorthands for reading the current row's column as text or as an int.
    auto text = [&](std::string_view column) { return q.field(column).asString(); };
    auto number = [&](std::string_view column) { return asInt(q, column); };
    StoreRow r;
    r.CALCULAR_EXISTENCIA = text("CALCULAR_EXISTENCIA");
    r.OPCION_ALMACEN = text("OPCION_ALMACEN");
    r.INDICAR_DESCRIPCION = text("INDICAR_DESCRIPCION");
    r.CLIENTE_ID = number("CLIENTE_ID");
    r.SERIE_PEDIDO = text("SERIE_PEDIDO");
    r.ALMACEN_ID = number("ALMACEN_ID");
    r.VENDER_SIN_EXISTENCIA = text("VENDER_SIN_EXISTENCIA");
    r.OPCION_SINCRONIZAR = text("OPCION_SINCRONIZAR");
    r.PRECIO_EMPRESA_ID = number("PRECIO_EMPRESA_ID");
    r.CAJA_ID = number("CAJA_ID");
    r.CAJERO_ID = number("CAJERO_ID");
    r.TIPO_DOCTO = text("TIPO_DOCTO");
    r.CLIENTE_IDENTIFICADOR = text("CLIENTE_IDENTIFICADOR");
    r.SECRET = text("SECRET");
    r.KEY = text("KEY");
    r.URL = text("URL");
    r.OPCION_CLIENTE_PED = text("OPCION_CLIENTE_PED");
    r.ACCESS_TOKEN = text("ACCESS_TOKEN");
    r.NO_SINC_IMAGEN_ART = text("NO_SINC_IMAGEN_ART");
    r.NO_SINC_DESCRI_ART = text("NO_SINC_DESCRI_ART");
    r.TIPO_STOCK = text("TIPO_STOCK");
    r.COMPROMETER_UNIDADES = text("COMPROMETER_UNIDADES");
    r.TOKEN = text("TOKEN");
    r.STOCK_X_ALMACEN = text("STOCK_X_ALMACEN");
    r.ARTICULOS_BLOQUES = text("ARTICULOS_BLOQUES");
    r.ES_OAUTH = text("ES_OAUTH");
    r.STOCK_EN_TIENDA = text("STOCK_EN_TIENDA");
    r.USA_MERCADO_FULL = text("USA_MERCADO_FULL");
    r.ALMACEN_ID_FULL = number("ALMACEN_ID_FULL");
    r.CLIENTE_ID_FULL = number("CLIENTE_ID_FULL");
    r.FORMA_COBRO_ID = number("FORMA_COBRO_ID");
    r.CREA_PROD_DESDE_PEDIDO = text("CREA_PROD_DESDE_PEDIDO");
    r.TITULO_ARTICULO = text("TITULO_ARTICULO");
    r.APLICA_DESCTO_EXTRA = text("APLICA_DESCTO_EXTRA");
    r.SERIE_REM = text("SERIE_REM");
    r.PRECIO_EN_TIENDA = text("PRECIO_EN_TIENDA");
    r.ROL_CLAVE_ART_ID = number("ROL_CLAVE_ART_ID");
    r.REGISTRAR_SERIE_LOTE_PEDIDO = text("REGISTRAR_SERIE_LOTE_PEDIDO");
    r.OPCION_CLIENTE_VM = text("OPCION_CLIENTE_VM");
    r.CLIENTE_ID_VM = number("CLIENTE_ID_VM");
    r.CREAR_PRODUCTOS_TIENDA = text("CREAR_PRODUCTOS_TIENDA");
    r.VARIANTES_PARCIALES = text("VARIANTES_PARCIALES");
    r.CONSERVAR_DIR_PRINCIPAL = text("CONSERVAR_DIR_PRINCIPAL");
    r.TIPO_ACCESO = text("TIPO_ACCESO");
    return r;
}

void Loader::loadAccount(const StoreRow& row) {
    const std::string_view code = row.TIENDA;
    // Single-account kinds match exact codes; the numbered kinds ask accountIndex for a slot index
    // under their letter and fall through on a negative result. Claro Shop only gets its flag set,
    // with no checks and no settings.
    if (code == "AM") loadAmazon(row);
    else if (code == "C") s_.claroShop.enabled = true;
    else if (code == "E") loadEbay(row);
    else if (code == "G") loadMagento(row);
    else if (code == "L") loadLinio(row);
    else if (code == "PS") loadPrestaShop(row);
    else if (const int m = accountIndex(code, 'M'); m >= 0) loadMercadoLibre(row, static_cast<std::size_t>(m));
    else if (const int o = accountIndex(code, 'O'); o >= 0) loadWooCommerce(row, static_cast<std::size_t>(o));
    else if (const int h = accountIndex(code, 'S'); h >= 0) loadShopify(row, static_cast<std::size_t>(h));
    // Any other code is not a store the engine knows: nothing is loaded for it.
}

template <typename Settings>
void Loader::finish(const StoreRow& r, Settings&& next, Settings& target, const RequiredSettingsInput& input,
                    std::string_view customerType) {
    // The checks receive the store code, the whole row and the kind's extra input; each line they
    // return is logged, whether or not the account ends up complete.
    const RequiredSettingsResult checks = checkRequiredSettings(r.TIENDA, r, input);
    for (const std::string& line : checks.lines) log_.add(line);
    next.enabled = checks.complete;
    // Only settings types that have a TipoClienteID member get it; for the others this block is
    // discarded at compile time.
    if constexpr (requires { next.TipoClienteID; }) {
        next.TipoClienteID = 0;
        // The lookup runs only for an enabled account with a name given; Magento, eBay and Linio
        // pass none, and a name with no match gives 0.
        if (next.enabled && !customerType.empty()) next.TipoClienteID = customerTypeId(customerType);
    }
    // The stored settings are replaced whole, so any field the loader did not set returns to its
    // default unless the loader copied it from the old settings first.
    target = std::move(next);
}

void Loader::loadAmazon(const StoreRow& r) {
    AmazonSettings a;
    documentSettings(r, a);
    a.RolClaveID = r.ROL_CLAVE_ART_ID;
    a.CreaProdEnPed = r.CREA_PROD_DESDE_PEDIDO;
    a.StockTienda = r.STOCK_EN_TIENDA;
    a.FormaCobro = r.FORMA_COBRO_ID;
    a.DsctoExtra = r.APLICA_DESCTO_EXTRA;
    a.PrecioEnTienda = r.PRECIO_EN_TIENDA;
    a.IdenClienteID = r.CLIENTE_IDENTIFICADOR;
    a.RefreschToken = r.TOKEN;
    // Amazon always gets "S" here, whatever NO_SINC_IMAGEN_ART holds.
    a.NoSincImg = "S";
    a.AgregaNotas = descriptionRule(r);
    a.SincTitulo = titleRule(r);
    pointOfSaleCustomerRule(r, a);
    a.Serie = seriesRule(r);
    finish(r, std::move(a), s_.amazon, {}, "Amazon");
}

void Loader::loadMercadoLibre(const StoreRow& r, std::size_t index) {
    MercadoLibreSettings m;
    // The token call of each Mercado Libre run fills these; the load leaves them alone.
    m.Access_token = s_.mercadoLibre[index].Access_token;
    m.UserID = s_.mercadoLibre[index].UserID;

    // Subject and message are read only when notifications are "S"; otherwise they stay empty. All
    // three are trimmed.
    m.NotPushML = std::string(text::trimView(configText("NOTIFICA_DOCTOS_ML", "VALOR")));
    if (m.NotPushML == "S") {
        m.AsuntoPushML = std::string(text::trimView(configText("ASUNTO_DOCTOS_ML", "VALOR_BLOB")));
        m.MensajePushML = std::string(text::trimView(configText("MENSAJE_DOCTOS_ML", "VALOR_BLOB")));
    }
    documentSettings(r, m);
    m.RolClaveID = r.ROL_CLAVE_ART_ID;
    m.CreaProdEnPed = r.CREA_PROD_DESDE_PEDIDO;
    m.CrearArtEnTienda = r.CREAR_PRODUCTOS_TIENDA;
    m.StockTienda = r.STOCK_EN_TIENDA;
    m.UsaMercadoFull = r.USA_MERCADO_FULL;
    m.AlmacenFullID = r.ALMACEN_ID_FULL;
    m.ClienteFullID = r.CLIENTE_ID_FULL;
    m.FormaCobro = r.FORMA_COBRO_ID;
    m.DsctoExtra = r.APLICA_DESCTO_EXTRA;
    m.PrecioEnTienda = r.PRECIO_EN_TIENDA;
    m.IdenClienteID = r.CLIENTE_IDENTIFICADOR;
    m.Secret = r.SECRET;
    m.NoSincImg = r.NO_SINC_IMAGEN_ART;
    m.AgregaNotas = descriptionRule(r);
    m.SincTitulo = titleRule(r);
    pointOfSaleCustomerRule(r, m);
    m.Serie = seriesRule(r);

    // The checks read the buyer-message texts before the new settings replace the old ones.
    const RequiredSettingsInput input{
        .notPushML = m.NotPushML, .asuntoPushML = m.AsuntoPushML, .mensajePushML = m.MensajePushML};
    finish(r, std::move(m), s_.mercadoLibre[index], input, "Mercadolibre");
}

void Loader::loadWooCommerce(const StoreRow& r, std::size_t index) {
    WooCommerceSettings w;
    documentSettings(r, w);
    w.RolClaveID = r.ROL_CLAVE_ART_ID;
    // Both lookups are per account line; a field with no row gives an empty string.
    w.CPRFC = particularField("ZELTAR_CAMPOS_PARTICULARES_WC", "RFC", r.TIENDA_LINEA_ID);
    w.CPColonia = particularField("ZELTAR_CAMPOS_PARTICULARES_WC", "COLONIA", r.TIENDA_LINEA_ID);
    // WooCommerce trims its credentials and URL; Shopify copies the same columns untrimmed.
    w.Key = std::string(text::trimView(r.KEY));
    w.Secret = std::string(text::trimView(r.SECRET));
    w.URL = std::string(text::trimView(r.URL));
    w.SinBloque = r.ARTICULOS_BLOQUES;
    w.EsOauth = r.ES_OAUTH;
    w.NoSincImg = r.NO_SINC_IMAGEN_ART;
    w.NoSincDesc = r.NO_SINC_DESCRI_ART;
    w.SincTitulo = titleRule(r);
    // Copied raw instead of through descriptionRule, so a blank choice stays blank instead of
    // becoming "NO".
    w.AgregaNotas = r.INDICAR_DESCRIPCION;
    pointOfSaleRule(r, "O", w.NueCliConsig, w.ClienteID);
    w.Serie = r.SERIE_PEDIDO;
    finish(r, std::move(w), s_.wooCommerce[index], {}, "Woocommerce");
}

// Shopify accounts differ where the access type is neither 'T' nor 'C': account 3 then uses the
// stored token, the others have none.
constexpr bool kStoredTokenForOtherAccessTypes[] = {false, false, true};

void Loader::loadShopify(const StoreRow& r, std::size_t index) {
    ShopifySettings sh;
    documentSettings(r, sh);
    sh.RolClaveID = r.ROL_CLAVE_ART_ID;
    sh.VariablesPar = r.VARIANTES_PARCIALES;
    sh.StockAlmacenSep = r.STOCK_X_ALMACEN;
    sh.URL = r.URL;
    sh.NoSincImg = r.NO_SINC_IMAGEN_ART;
    // The inverse of NO_SINC_IMAGEN_ART: "S" gives "N", and anything else, blank included, gives
    // "S".
    sh.SincImg = r.NO_SINC_IMAGEN_ART == "S" ? "N" : "S";
    sh.PrecioEnTienda = r.PRECIO_EN_TIENDA;
    sh.CrearArtEnTienda = r.CREAR_PRODUCTOS_TIENDA;
    sh.Key = r.KEY;
    sh.Secret = r.SECRET;
    sh.TipoAcceso = r.TIPO_ACCESO;
    std::string sinRespuesta;  // the token request's transport failure, when it got no answer
    // "T" uses the stored token; "C" requests a new one over HTTP; other access types depend on
    // the slot, per kStoredTokenForOtherAccessTypes.
    if (sh.TipoAcceso == "T") {
        sh.Access_token = r.ACCESS_TOKEN;
    } else if (sh.TipoAcceso == "C") {
        long status = 0;
        // The shared response text is cleared before the request, and the request's status is
        // stored in gRespuestaPost after it.
        ctx_.requests.gRespuesta.clear();
        sh.Access_token = GenerarTokenShopify(ctx_.http, sh.URL, sh.Key, sh.Secret, &status, &sinRespuesta);
        ctx_.requests.gRespuestaPost = status;
    } else if (kStoredTokenForOtherAccessTypes[index]) {
        sh.Access_token = r.ACCESS_TOKEN;
    }
    sh.AgregaNotas = descriptionRule(r);
    sh.SincTitulo = titleRule(r);
    // Shopify treats both "O" and "V" as point-of-sale types, where the other kinds using
    // pointOfSaleRule pass only "O".
    pointOfSaleRule(r, "OV", sh.NueCliConsig, sh.ClienteID);
    sh.Serie = r.SERIE_PEDIDO;
    sh.FormaCobro = r.FORMA_COBRO_ID;
    // The same host as the token request: the shop's name, or its full address as Shopify's admin shows it.
    sh.URLAcceso = "https://" + shopifyHost(sh.URL) + "/admin/api/" + std::string(kShopifyApiVersion);
    // Only the first Shopify account sets the global keep-main-address option (blank gives "N")
    // and reads the delivery-date and branch field names.
    if (index == 0) {
        s_.gConservarDirPrin = blank(r.CONSERVAR_DIR_PRINCIPAL) ? "N" : r.CONSERVAR_DIR_PRINCIPAL;
        sh.FechaEntregaDP = std::string(
            text::trimView(particularField("ZELTAR_CAMPOS_PARTICULARES_SH", "FECHA ENTREGA", r.TIENDA_LINEA_ID)));
        sh.SucursalDP = std::string(
            text::trimView(particularField("ZELTAR_CAMPOS_PARTICULARES_SH", "SUCURSAL", r.TIENDA_LINEA_ID)));
    }
    // The checks get the token and the transport failure text, so a "C" request that got no answer
    // or no token can be reported.
    const RequiredSettingsInput input{.shopifyAccessToken = sh.Access_token,
                                      .shopifyTokenTransportError = sinRespuesta};
    finish(r, std::move(sh), s_.shopify[index], input, "Shopify");
}

void Loader::loadMagento(const StoreRow& r) {
    MagentoSettings g;
    documentSettings(r, g);
    g.Usuario = r.SECRET;
    g.Contrasena = r.KEY;
    g.URL = r.URL;
    g.NoSincImg = r.NO_SINC_IMAGEN_ART;
    g.NoSincDesc = r.NO_SINC_DESCRI_ART;
    g.StockTienda = r.STOCK_EN_TIENDA;
    g.PrecioEnTienda = r.PRECIO_EN_TIENDA;
    g.FormaCobro = r.FORMA_COBRO_ID;
    g.AgregaNotas = r.INDICAR_DESCRIPCION;
    pointOfSaleRule(r, "O", g.NueCliConsigPed, g.ClienteID);
    g.Serie = r.SERIE_PEDIDO;
    // No extra input and no customer type, so finish only runs the checks and sets the flag.
    finish(r, std::move(g), s_.magento);
}

void Loader::loadEbay(const StoreRow& r) {
    EbaySettings e;
    documentSettings(r, e);
    // eBay's token comes from the TOKEN column, not from ACCESS_TOKEN.
    e.Access_token = r.TOKEN;
    e.NoSincImg = r.NO_SINC_IMAGEN_ART;
    e.NoSincDesc = r.NO_SINC_DESCRI_ART;
    e.AgregaNotas = r.INDICAR_DESCRIPCION;
    pointOfSaleRule(r, "O", e.NueCliConsig, e.ClienteID);
    e.Serie = r.SERIE_PEDIDO;
    finish(r, std::move(e), s_.ebay);
}

void Loader::loadLinio(const StoreRow& r) {
    LinioSettings l;
    documentSettings(r, l);
    // Linio's client identifier comes from the SECRET column.
    l.CliIden = r.SECRET;
    l.URL = r.URL;
    l.Key = r.KEY;
    l.NoSincImg = r.NO_SINC_IMAGEN_ART;
    l.NoSincDesc = r.NO_SINC_DESCRI_ART;
    l.AgregaNotas = r.INDICAR_DESCRIPCION;
    pointOfSaleRule(r, "O", l.NueCliConsig, l.ClienteID);
    l.Serie = r.SERIE_PEDIDO;
    finish(r, std::move(l), s_.linio);
}

void Loader::loadPrestaShop(const StoreRow& r) {
    PrestaShopSettings p;
    documentSettings(r, p);
    p.Token = r.ACCESS_TOKEN;
    p.URL = r.URL;
    p.RolClaveID = r.ROL_CLAVE_ART_ID;
    p.NoSincImg = r.NO_SINC_IMAGEN_ART;
    p.NoSincDesc = r.NO_SINC_DESCRI_ART;
    // Copied raw instead of through titleRule, so a blank title source stays blank instead of
    // becoming "NA".
    p.SincTitulo = r.TITULO_ARTICULO;
    p.AgregaNotas = r.INDICAR_DESCRIPCION;
    pointOfSaleRule(r, "O", p.NueCliConsigPed, p.ClienteID);
    p.Serie = r.SERIE_PEDIDO;
    finish(r, std::move(p), s_.prestaShop, {}, "PrestaShop");
}

int Loader::customerTypeId(std::string_view name) {
    // The name matches regardless of letter case; the first matching row's id is used, and 0 when
    // none matches.
    db::Query q(tr_, "SELECT TIPO_CLIENTE_ID FROM TIPOS_CLIENTES WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) ");
    q.setParam("NOMBRE", name);
    q.execute();
    return q.next() ? asInt(q, "TIPO_CLIENTE_ID") : 0;
}

// NOMBRE_WEB of an account's particular field; `table` is one of the two particular-field tables.
std::string Loader::particularField(std::string_view table, std::string_view campo, int tiendaLineaId) {
    // The table name is spliced into the SQL text, so only these two fixed names are accepted; any
    // other throws, which ObtenerDatosTienda catches.
    if (table != "ZELTAR_CAMPOS_PARTICULARES_WC" && table != "ZELTAR_CAMPOS_PARTICULARES_SH")
        throw std::logic_error("particularField: unknown table");
    db::Query q(tr_, "SELECT NOMBRE_WEB FROM " + std::string(table) +
                         " WHERE CAMPO = :CAMPO AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
    q.setParam("CAMPO", campo);
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    q.execute();
    return q.next() ? q.field("NOMBRE_WEB").asString() : std::string();
}

// A general parameter's value; `column` is VALOR or VALOR_BLOB.
std::string Loader::configText(std::string_view nombre, std::string_view column) {
    // The column name is spliced into the SQL text, so only VALOR and VALOR_BLOB are accepted.
    if (column != "VALOR" && column != "VALOR_BLOB") throw std::logic_error("configText: unknown column");
    db::Query q(tr_, "SELECT " + std::string(column) + " FROM ZELTAR_CONFIG WHERE NOMBRE = :NOMBRE ");
    q.setParam("NOMBRE", nombre);
    q.execute();
    // A missing parameter gives an empty string.
    return q.next() ? q.field(column).asString() : std::string();
}

}  // namespace

bool ObtenerDatosTienda(EngineContext& ctx) {
    // Thrown before the try, so a missing transaction reaches the caller instead of being logged
    // and turned into false.
    if (!ctx.trTrans) throw std::logic_error("ObtenerDatosTienda: the main transaction does not exist");
    Loader loader(ctx);
    try {
        // Any std::exception from the load is logged with the marker as prefix, e.g. "6-Error al
        // consultar..." when the store query fails. Failure mail is then sent and false is
        // returned. Accounts loaded before the failure keep their new settings.
        return loader.run();
    } catch (const std::exception& e) {
        ctx.mEventos.add(loader.marker() + "-Error al consultar datos de tienda: " + e.what());
        ctx.mailer.NotificaFalloCorrida(e.what());
        return false;
    }
}

}  // namespace sorvex::engine
