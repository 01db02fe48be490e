/*
 * Checks a store account's configuration in two ways. checkRequiredSettings touches no database:
 * it trims the store code, finds the account's words in kAccounts and its family's check list
 * through checksOf, then runs a fixed order of checks over the StoreRow and the
 * RequiredSettingsInput. Each gap becomes a message built by text, and the result's complete flag
 * is cleared. The three Validaciones entry points share readPriceAndWarehouses, which logs a start
 * line with the local date and time to ctx.mEventos, reads one ZELTAR_TIENDAS_LINEA row in
 * ctx.trTrans and logs a line for each missing price list or warehouse setting. They differ only
 * in the start-line names and in whether a gap is also reported through an error flag.
 */
#include "engine/core/settings_checks.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>

#include "engine/core/article_data.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"
#include "platform/text/trim.h"

namespace sorvex::engine {

namespace {

// ---------------------------------------------------------------------------------------------
// Required settings

bool blank(std::string_view text) { return text::trimView(text).empty(); }

// Several store codes share one family and so one check list in checksOf: O to O4 are all
// WooCommerce, and M to M3 are all Mercado Libre.
enum class Family { Amazon, MercadoLibre, WooCommerce, Shopify, Magento, Ebay, Linio, PrestaShop };

// Each enumerator selects one template in text; the credential ones are tied to a StoreRow column
// through FamilyChecks::credentials.
enum class Msg {
    Rol, Customer, Cash, Cashier, SeriesP, WarehouseP, SeriesR, WarehouseR, Type, Payment,
    MlId, MlSecret, MlPush, ShUrl, ShToken, ShCred,
    AmLink1, AmLink2, WcUrl, WcKey, WcSecret, GUrl, GUser, GPassword, EToken, LId, LUrl, LKey, PsUrl, PsToken,
};

// Which line a Shopify account without a token shows, by access type.
enum class TokenLine { None, Token, Cred };

// The per-account words the message templates are filled with.
struct AccountWords {
    // Compared with the store code after wordsOf has stripped its trailing spaces.
    std::string_view code;
    Family family;
    // rolStore and rolSection fill only the key-role line; they are empty for the families whose
    // checks skip the key role.
    std::string_view rolStore;
    std::string_view rolSection;
    // Placed right after the customer sentence and before the configurator tail, so when it is not
    // empty it begins with a space.
    std::string_view customerSuffix;
    // Names the store in the cash-register and cashier lines.
    std::string_view registerStore;
    // configSection ends the general-settings lines, and credentialSection ends the Mercado Libre
    // and Shopify credential lines; the other families' credential lines spell out their section
    // inside text.
    std::string_view configSection;
    std::string_view credentialSection;
    // None means a missing token switches the account off without any line; in kAccounts only
    // account S uses Cred or None.
    TokenLine shopifyLineForC = TokenLine::None;      // Shopify, access type 'C'
    TokenLine shopifyLineForOther = TokenLine::None;  // Shopify, access type neither 'T' nor 'C'
};

// Searched linearly by wordsOf, and a code not listed here (C, for example) gets no checks. For
// M2, the Cliente ID and Secret lines end in its credentialSection, while its customer and type
// lines end in its configSection, and these two are different strings.
constexpr AccountWords kAccounts[] = {
    {"AM", Family::Amazon, "Amazon", "Amazon", "", "Amazon", "Amazon", ""},
    {"O", Family::WooCommerce, "Woocommerce", "Woocommerce", " para WooCommerce", "WooCommerce", "eCommerce", ""},
    {"O2", Family::WooCommerce, "Woocommerce cuenta 2", "Woocommerce", " para WooCommerce cuenta 2",
     "WooCommerce cuenta 2", "eCommerce", ""},
    {"O3", Family::WooCommerce, "Woocommerce cuenta 3", "Woocommerce", " para WooCommerce cuenta 3",
     "WooCommerce cuenta 3", "eCommerce", ""},
    {"O4", Family::WooCommerce, "Woocommerce cuenta 4", "Woocommerce", " para WooCommerce cuenta 4",
     "WooCommerce cuenta 4", "eCommerce", ""},
    {"M", Family::MercadoLibre, "Mecado Libre", "Mecado Libre", "", "Mercado Libre", "Mercado libre",
     "Mercado libre"},
    {"M2", Family::MercadoLibre, "Mecado Libre Cuenta 2", "Mecado Libre Cuenta 2", "", "Mercado Libre",
     "Multi cuentas Mercado libre cuenta 2", "Multi cuentas  Mercado libre cuenta 2"},
    {"M3", Family::MercadoLibre, "Mecado Libre Cuenta 3", "Mecado Libre Cuenta 3", "", "Mercado Libre",
     "Multi cuentas Mercado libre cuenta 3", "Multi cuentas  Mercado libre cuenta 3"},
    {"S", Family::Shopify, "Shopify", "Shopify", "", "Shopify", "Shopify", "eCommerce Shopify", TokenLine::Cred,
     TokenLine::None},
    {"S2", Family::Shopify, "Shopify cuenta 2", "Multicuentas Shopify cuenta 2", "", "Shopify cuenta 2",
     "Shopify cuenta 2", "eCommerce Shopify cuenta 2", TokenLine::Token, TokenLine::Token},
    {"S3", Family::Shopify, "Shopify cuenta 3", "Multicuentas Shopify cuenta 3", "", "Shopify cuenta 3",
     "Shopify cuenta 3", "eCommerce Shopify cuenta 3", TokenLine::Token, TokenLine::Token},
    {"G", Family::Magento, "", "", " para Magento", "Magento", "eCommerce", ""},
    {"E", Family::Ebay, "", "", "", "eBay", "eBay", ""},
    {"L", Family::Linio, "", "", "", "Linio", "Linio", ""},
    {"PS", Family::PrestaShop, "", "", " para PrestaShop", "PrestaShop", "eCommerce", ""},
};

// A text setting that must not be blank, and the line its absence gives.
struct Credential {
    // A pointer to a StoreRow member, read as row.*column, so that a single loop in
    // checkRequiredSettings can test any text column.
    std::string StoreRow::*column;
    Msg msg;
};

// What a family checks, in the order it checks it.
struct FamilyChecks {
    Family family;
    bool buyerMessage;                 // Mercado Libre's buyer-message texts come first
    bool rol;                          // key role
    // Tested in vector order, with one line per blank column. The table, not the column names,
    // decides the message: for Magento, SECRET gives the Usuario line and KEY the password line.
    std::vector<Credential> credentials;
    bool shopifyToken;                 // the access token after the token step
    // Compared with the trimmed one-letter TIPO_DOCTO; "OV" accepts O and V, while "O" accepts
    // only O.
    std::string_view posTypes;         // document types that need cash register and cashier
    bool posCustomer;                  // point-of-sale customer (OPCION_CLIENTE_VM / CLIENTE_ID_VM)
    bool posPaymentForV;               // payment form for type 'V'
    bool deliveryNotes;                // type 'R' needs its series and warehouse
};

// Linear search over a function-local static table, which is built once, on the first call.
const FamilyChecks& checksOf(Family family) {
    static const FamilyChecks kChecks[] = {
        {Family::Amazon, false, true,
         {{&StoreRow::CLIENTE_IDENTIFICADOR, Msg::AmLink1}, {&StoreRow::TOKEN, Msg::AmLink2}}, false, "OV", true,
         false, true},
        {Family::MercadoLibre, true, true,
         {{&StoreRow::CLIENTE_IDENTIFICADOR, Msg::MlId}, {&StoreRow::SECRET, Msg::MlSecret}}, false, "OV", true,
         false, true},
        {Family::WooCommerce, false, true,
         {{&StoreRow::URL, Msg::WcUrl}, {&StoreRow::KEY, Msg::WcKey}, {&StoreRow::SECRET, Msg::WcSecret}}, false,
         "O", false, false, false},
        {Family::Shopify, false, true, {{&StoreRow::URL, Msg::ShUrl}}, true, "OV", false, true, false},
        {Family::Magento, false, false,
         {{&StoreRow::URL, Msg::GUrl}, {&StoreRow::SECRET, Msg::GUser}, {&StoreRow::KEY, Msg::GPassword}}, false,
         "O", false, false, false},
        {Family::Ebay, false, false, {{&StoreRow::TOKEN, Msg::EToken}}, false, "O", false, false, false},
        {Family::Linio, false, false,
         {{&StoreRow::SECRET, Msg::LId}, {&StoreRow::URL, Msg::LUrl}, {&StoreRow::KEY, Msg::LKey}}, false, "O",
         false, false, false},
        {Family::PrestaShop, false, false,
         {{&StoreRow::URL, Msg::PsUrl}, {&StoreRow::ACCESS_TOKEN, Msg::PsToken}}, false, "O", false, false, false},
    };
    for (const FamilyChecks& checks : kChecks) {
        if (checks.family == family) return checks;
    }
    return kChecks[0];  // unreachable: every family is listed
}

constexpr std::string_view kLead = "     Error: ";
constexpr std::string_view kAddIn = ". Agréguelo desde el configurador en la sección ";

// Builds the full line for msg. Most templates start with kLead and end with the configurator
// sentence for w.configSection or w.credentialSection; the rest spell their section out. Example:
// Msg::Cash for O2 gives the cash sentence naming "WooCommerce cuenta 2", followed by ". Agréguelo
// desde el configurador en la sección eCommerce.".
std::string text(Msg msg, const AccountWords& w) {
    const std::string lead(kLead);
    const std::string addIn(kAddIn);
    // Both tails are built on every call, whichever one the chosen message uses.
    const std::string config = addIn + std::string(w.configSection) + ".";
    const std::string credential = addIn + std::string(w.credentialSection) + ".";
    switch (msg) {
    case Msg::Rol:
        return lead + "No ha asignado el Rol de clave Ordaxis a utilizar en la tienda " + std::string(w.rolStore) +
               ".\r Agregue este valor desde el configurador en la sección " + std::string(w.rolSection) +
               " en el botón Rol y claves artículos.";
    case Msg::Customer:
        return lead + "Agregue el cliente sobre el cual se registrarón los documentos creados en Ordaxis" +
               std::string(w.customerSuffix) + config;
    case Msg::Cash:
        return lead + "Seleccione una caja para generar las ordenes de venta de " + std::string(w.registerStore) +
               config;
    case Msg::Cashier:
        return lead + "Seleccione un cajero para generar las ordenes de venta de " + std::string(w.registerStore) +
               config;
    case Msg::SeriesP:
        return lead + "Indique la serie con la que se generará el Pedido en Ordaxis" + config;
    case Msg::WarehouseP:
        return lead + "No se indicado un almacén para la creación de pedidos" + config;
    case Msg::SeriesR:
        return lead + "Indique la serie con la que se generará la Remisión en Ordaxis" + config;
    case Msg::WarehouseR:
        return lead + "No se indicado un almacén para la creación de remisiones" + config;
    case Msg::Type:
        return lead + "Seleccione el tipo de documento a generar" + config;
    case Msg::Payment:
        return lead + "Seleccione una forma de cobro valida" + config;
    case Msg::MlId:
        return lead + "El Cliente ID de Mercado Libre es incorrecto" + credential;
    case Msg::MlSecret:
        return lead + "La clave Secret de Mercado Libre es incorrecta" + credential;
    case Msg::ShUrl:
        return lead + "Indique el URL de su tienda Shopify" + credential;
    case Msg::ShToken:
        return lead + "El token de acceso es incorrecto" + credential;
    // The section is written out instead of taken from w; only account S maps an access type to
    // Cred, so only S reaches this case.
    case Msg::ShCred:
        return lead +
               "Las credenciales de acceso son incorrectas. Agréguelas desde el configurador en la sección "
               "eCommerce Shopify.";
    case Msg::MlPush:
        return lead + "Ingrese un asunto y mensaje a enviar desde el configurador Sorvex en la sección de generales.";
    case Msg::AmLink1:
        return "    Error: No se ha completado la vinculación con Amazon. Complete este paso desde el configurador "
               "en la sección Amazon.";
    case Msg::AmLink2:
        return lead +
               "No se ha completado la vinculación con Amazon. Complete este paso desde el configurador en la "
               "sección Amazon.";
    case Msg::WcUrl:
        return lead + "Indique el URL de su tienda WooCommerce" + addIn + "eCommerce.";
    case Msg::WcKey:
        return lead + "El valor del campo Key es incorrecto para WooCommerce" + addIn + "eCommerce.";
    case Msg::WcSecret:
        return lead + "La clave Secret de WooCommerce es incorrecta" + addIn + "eCommerce.";
    case Msg::GUrl:
        return lead + "Indique el URL de su tienda Magento" + addIn + "eCommerce.";
    case Msg::GUser:
        return lead + "El valor del campo Usuario es incorrecto para Magento" + addIn + "eCommerce.";
    case Msg::GPassword:
        return lead + "La contraseña de Magento es incorrecta" + addIn + "eCommerce.";
    case Msg::EToken:
        return lead + "El Cliente ID de eBay es incorrecto" + addIn + "eBay.";
    case Msg::LId:
        return lead + "El Cliente ID de Linio es incorrecto" + addIn + "Linio.";
    case Msg::LUrl:
        return lead + "Indique el URL de su tienda Linio" + addIn + "Linio.";
    case Msg::LKey:
        return lead + "La API Key de Linio es incorrecta" + addIn + "Linio.";
    case Msg::PsUrl:
        return lead + "Indique el URL de su tienda PrestaShop" + addIn + "eCommerce.";
    case Msg::PsToken:
        return lead + "El Token de PrestaShop es incorrecto" + addIn + "eCommerce.";
    }
    // Reached only for a value outside the listed enumerators, and gives an empty line.
    return {};
}

// Returns a pointer into the static table, valid for the whole run, or nullptr for an unknown
// code. Only trailing spaces are dropped, so a CHAR-padded "M  " matches M but " M" matches
// nothing.
const AccountWords* wordsOf(std::string_view code) {
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    for (const AccountWords& words : kAccounts) {
        if (words.code == code) return &words;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Price list and warehouses

struct StartNames {
    std::string_view code;
    std::string_view v1;  // Validaciones
    std::string_view v2;  // ValidacionesV2
};

// The v1 names serve Validaciones and the v2 names serve ValidacionesV2. A code not listed here
// (Mercado Libre, Magento, Linio) and an empty v2 entry both give an empty name, so the start line
// reads "Inicia sincronización con . ". A caller can pass its own start line through
// TextosValidacion instead.
constexpr StartNames kStartNames[] = {
    {"AM", "Amazon", "Amazon"},
    {"O", "WooCommerce cuenta 1", "WooCommerce"},
    {"O2", "WooCommerce cuenta 2", ""},
    {"O3", "WooCommerce cuenta 3", ""},
    {"O4", "WooCommerce cuenta 4", ""},
    {"S", "Shopify cuenta 1", "Shopify"},
    {"S2", "Shopify cuenta 2", "Shopify cuenta 2"},
    {"S3", "Shopify cuenta 3", "Shopify cuenta 3"},
    {"E", "eBay", "eBay"},
    {"PS", "PrestaShop", "PrestaShop"},
};

// Exact match on the code, with no trimming.
std::string_view startName(std::string_view code, bool v2) {
    for (const StartNames& names : kStartNames) {
        if (names.code == code) return v2 ? names.v2 : names.v1;
    }
    return {};
}

// The workstation's date and time as the start line shows them: "dd/mm/yyyy hh:nn:ss".
std::string localDateTime(const EngineContext& ctx) {
    // The time comes through ctx.ui.now() and is converted with localtime_r, which writes into the
    // local std::tm instead of a shared buffer.
    const std::time_t t = std::chrono::system_clock::to_time_t(ctx.ui.now());
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    // std::tm counts months from 0 and years from 1900, hence the adjustments: tm_mon 2 prints as
    // "03", and tm_year + 1900 gives the four-digit year.
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The start line of a store code before its date and time.
std::string startLine(std::string_view tienda, bool v2) {
    return "Inicia sincronización con " + std::string(startName(tienda, v2)) + ". ";
}

// Used by both default overloads; TextosValidacion lets a caller replace it.
constexpr std::string_view kNoPriceList = "El precio de lista utilizar no se ha configurado.";

// The reading every check shares. `error` is null for ValidacionesV2, which only logs.
bool readPriceAndWarehouses(EngineContext& ctx, std::string_view tienda, const TextosValidacion& textos,
                            int& precioId, int& idTienda, int& almacenId, std::string& opcionAlm, std::string* error) {
    // Any std::exception ends the reading with false. Outputs assigned before the throw keep their
    // new values, and the later ones keep the caller's values.
    try {
        // The start line is logged before the query, so a failed reading still leaves it in the
        // log, ahead of the failure line.
        ctx.mEventos.add(std::string(textos.inicio) + localDateTime(ctx));
        // The flag is reset only when one was given; after that it can change only to "S", through
        // missing.
        if (error) error->clear();
        // Emptied at the start of every reading, including one that fails later.
        ctx.requests.gRespuesta.clear();
        // Each gap logs its own line and, when there is a flag, sets it to "S". The reading then
        // goes on, so all gaps are logged in one pass.
        auto missing = [&](std::string line) {
            ctx.mEventos.add(std::move(line));
            if (error) *error = "S";
        };

        // Only the first matching row is read. A code with no row leaves found false, and every
        // output becomes 0 or empty.
        db::Query q(*ctx.trTrans,
                    "SELECT TIENDA_LINEA_ID, PRECIO_EMPRESA_ID, ALMACEN_ID, OPCION_ALMACEN "
                    "FROM ZELTAR_TIENDAS_LINEA "
                    "WHERE TIENDA = :TIENDA ");
        q.setParam("TIENDA", tienda);
        q.execute();
        const bool found = q.next();
        idTienda = found ? static_cast<int>(q.field("TIENDA_LINEA_ID").asInt()) : 0;
        precioId = found ? static_cast<int>(q.field("PRECIO_EMPRESA_ID").asInt()) : 0;
        // A NULL price list reads as 0 and is treated the same as having no row.
        if (precioId == 0) missing(std::string(textos.sinPrecio));

        opcionAlm = found ? q.field("OPCION_ALMACEN").asString() : std::string();
        almacenId = 0;
        // Only option P uses the row's single ALMACEN_ID; with L or T, almacenId stays 0 even when
        // the column holds a value.
        if (opcionAlm == "P") {
            almacenId = found ? static_cast<int>(q.field("ALMACEN_ID").asInt()) : 0;
            if (almacenId == 0) missing("Seleccione un almacén para el calculo de existencias.");
        }
        // The cursor is closed before almacenesListados does its own reading in the same
        // transaction.
        q.close();

        // Option L needs at least one listed warehouse for the row's TIENDA_LINEA_ID. Without a
        // row, opcionAlm is empty, so this check does not run.
        if (opcionAlm == "L" && almacenesListados(*ctx.trTrans, idTienda).empty())
            missing("Seleccione los almacenes para el calculo de existencias.");
        // True only means the reading finished; gaps show up in the log and the flag, not in the
        // return value.
        return true;
    } catch (const std::exception& e) {
        ctx.mEventos.add(std::string("Error al verificar permisos: ") + e.what());
        return false;
    }
}

}  // namespace

// Runs every check that applies, in a fixed order, and keeps going after a failure, so one call
// lists every gap. Example: an empty row for AM gives the key-role line, both Amazon link lines
// (CLIENTE_IDENTIFICADOR and TOKEN are blank), the customer line and the type line.
RequiredSettingsResult checkRequiredSettings(std::string_view code, const StoreRow& row,
                                             const RequiredSettingsInput& input) {
    RequiredSettingsResult result;
    const AccountWords* words = wordsOf(code);
    // An unknown code returns the default result: no lines and complete true.
    if (words == nullptr) return result;
    const FamilyChecks& checks = checksOf(words->family);
    // Appends the message for msg and marks the account off; the Shopify check below can also mark
    // it off without a line.
    auto off = [&](Msg msg) {
        result.lines.push_back(text(msg, *words));
        result.complete = false;
    };

    // Only Mercado Libre checks the buyer message, and only when the switch is exactly "S"; a
    // blank subject or a blank message is enough to fail it.
    if (checks.buyerMessage && input.notPushML == "S" && (blank(input.asuntoPushML) || blank(input.mensajePushML)))
        off(Msg::MlPush);
    if (checks.rol && row.ROL_CLAVE_ART_ID == 0) off(Msg::Rol);
    for (const Credential& credential : checks.credentials) {
        if (blank(row.*credential.column)) off(credential.msg);
    }
    if (checks.shopifyToken && blank(input.shopifyAccessToken)) {
        // T always gives the token line. C and any other value take the account's table entries,
        // so S gives the credentials line for C and no line otherwise, while S2 and S3 give the
        // token line.
        const TokenLine line = row.TIPO_ACCESO == "T"   ? TokenLine::Token
                               : row.TIPO_ACCESO == "C" ? words->shopifyLineForC
                                                        : words->shopifyLineForOther;
        // The shop never answered: the credentials may be right, so the transport's own words come first.
        if (row.TIPO_ACCESO == "C" && !blank(input.shopifyTokenTransportError))
            result.lines.push_back("No fue posible solicitar el token de acceso a Shopify: " +
                                   std::string(input.shopifyTokenTransportError) + ".");
        // The transport line does not clear complete by itself; one of these three branches always
        // does, and the None branch clears it without a line.
        if (line == TokenLine::Token) off(Msg::ShToken);
        else if (line == TokenLine::Cred) off(Msg::ShCred);
        else result.complete = false;
    }
    // The order customer is checked for every document type, so together with the point-of-sale
    // customer below, one account can give the customer line twice.
    if (row.OPCION_CLIENTE_PED == "C" && row.CLIENTE_ID == 0) off(Msg::Customer);

    // Trimmed so that a padded value still matches the one-letter comparisons; a blank type skips
    // every type check and gives the type line at the end.
    const std::string_view type = text::trimView(row.TIPO_DOCTO);
    // The size test keeps an empty type from matching, since find with an empty view returns 0; it
    // also rejects multi-letter values such as "OV".
    if (type.size() == 1 && checks.posTypes.find(type) != std::string_view::npos) {
        if (row.CAJA_ID == 0) off(Msg::Cash);
        if (row.CAJERO_ID == 0) off(Msg::Cashier);
        if (checks.posCustomer && row.OPCION_CLIENTE_VM == "C" && row.CLIENTE_ID_VM == 0) off(Msg::Customer);
        // Only Shopify asks for a payment form, and only for type V, not for O.
        if (checks.posPaymentForV && type == "V" && row.FORMA_COBRO_ID == 0) off(Msg::Payment);
    }
    // Applies to every family, unlike the delivery-note check below.
    if (type == "P") {
        if (blank(row.SERIE_PEDIDO)) off(Msg::SeriesP);
        if (row.ALMACEN_ID == 0) off(Msg::WarehouseP);
    }
    // Only Amazon and Mercado Libre check type R, so for other families an R account stays on. P
    // and R both check the same ALMACEN_ID column.
    if (checks.deliveryNotes && type == "R") {
        if (blank(row.SERIE_REM)) off(Msg::SeriesR);
        if (row.ALMACEN_ID == 0) off(Msg::WarehouseR);
    }
    // Comes last, so the type line always ends the list.
    if (type.empty()) off(Msg::Type);
    return result;
}

// Error2 is accepted but never touched; Error is cleared and can become "S".
bool Validaciones(EngineContext& ctx, std::string_view Tienda, int& PrecioID, int& IdTienda, int& AlmacenId,
                  std::string& OpcionAlm, std::string& Error, std::string& /*Error2*/) {
    // Kept in a local string because TextosValidacion holds string_views that must stay valid
    // during the call.
    const std::string inicio = startLine(Tienda, false);
    return readPriceAndWarehouses(ctx, Tienda, {.inicio = inicio, .sinPrecio = kNoPriceList}, PrecioID, IdTienda,
                                  AlmacenId, OpcionAlm, &Error);
}

// The caller's texts are views and must stay alive until the call returns.
bool Validaciones(EngineContext& ctx, std::string_view Tienda, const TextosValidacion& textos, int& PrecioID,
                  int& IdTienda, int& AlmacenId, std::string& OpcionAlm, std::string& Error) {
    return readPriceAndWarehouses(ctx, Tienda, textos, PrecioID, IdTienda, AlmacenId, OpcionAlm, &Error);
}

// Without Error, gaps are only logged; with it, the flag is cleared and set to "S" as in
// Validaciones.
bool ValidacionesV2(EngineContext& ctx, std::string_view Tienda, int& PrecioID, int& IdTienda, int& AlmacenId,
                    std::string& OpcionAlm, std::string* Error) {
    const std::string inicio = startLine(Tienda, true);
    return readPriceAndWarehouses(ctx, Tienda, {.inicio = inicio, .sinPrecio = kNoPriceList}, PrecioID, IdTienda,
                                  AlmacenId, OpcionAlm, Error);
}

}  // namespace sorvex::engine
