#pragma once
// Every fixed service address and application value of both programs, in one place. They are fixed
// in the programs, not settings; tests reach the real host names through the HTTP client's
// connect-to map, so nothing here changes for a test.
#include <string_view>

namespace sorvex {

// Base address of the Mercado Libre API.
inline constexpr std::string_view kMercadoLibreApiBase = "https://api.mercadolibre.com/";
// Base address of the Mercado Pago API (payment details of a Mercado Libre order).
inline constexpr std::string_view kMercadoPagoApiBase = "https://api.mercadopago.com/";

// Base address of the relay web service that forwards requests to the stores that cannot be reached
// directly (each store's service sits under its own folder). Over TLS, like every other address.
inline constexpr std::string_view kRelayBaseDefault = "https://relevo.sorvex.mx/";

}  // namespace sorvex

namespace sorvex {

// The eBay Trading API: one endpoint for every call, and the values of the system's own registered
// application that every request carries in its headers.
inline constexpr std::string_view kEbayTradingApiUrl = "https://api.ebay.com/ws/api.dll";
inline constexpr std::string_view kEbayAppId = "Sorvex-Sync-PRD-3b7e0d52a-91f4c6e8";
inline constexpr std::string_view kEbayDevId = "7e2d94b1-c3a8-4f60-9b2e-d15a8c7f3e09";
inline constexpr std::string_view kEbayCompatibilityLevel = "1149";
inline constexpr std::string_view kEbaySiteId = "0";

}  // namespace sorvex

namespace sorvex {

// The relay's folders, one per store it forwards to (PrestaShop: the catalogue, product, order and
// customer calls the engine cannot make on the shop's webservice directly).
inline constexpr std::string_view kRelayAmazon = "https://relevo.sorvex.mx/amazon/";
inline constexpr std::string_view kRelayWooCommerce = "https://relevo.sorvex.mx/woocommerce/";
inline constexpr std::string_view kRelayPrestaShop = "https://relevo.sorvex.mx/prestashop/";

}  // namespace sorvex

namespace sorvex {

// eBay's sign-in page, where the owner signs in and accepts the system's application, and the RuName
// (the application's registered sign-in name) that the GetSessionID request and that page carry.
inline constexpr std::string_view kEbaySignInUrl = "https://signin.ebay.com/ws/eBayISAPI.dll";
inline constexpr std::string_view kEbayRuName = "Sorvex-SorvexSy-Sorvex-vtrahekw";

// The Amazon authorisation service: its page, which obtains the owner's consent and keeps the Amazon
// token under the installation's identifier, and its MySQL database, which the configurator reads the
// token from (over TLS, its certificate verified). The password is the setting AMAZON_AUT_PASSWD.
inline constexpr std::string_view kAmazonAuthPage = "https://autoriza.sorvex.mx/Amazon/index.php";
inline constexpr std::string_view kAmazonAuthDbHost = "autoriza.sorvex.mx";
inline constexpr unsigned kAmazonAuthDbPort = 3306;
inline constexpr std::string_view kAmazonAuthDbName = "sorvex_autoriza";
inline constexpr std::string_view kAmazonAuthDbUser = "configsorvex";

}  // namespace sorvex
