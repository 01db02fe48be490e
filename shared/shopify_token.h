#pragma once
// Shopify access token by client credentials, used by the engine's settings loader and by the
// configurator when it downloads a shop's products.
#include <string>
#include <string_view>

#include "platform/net/http_client.h"

namespace sorvex {

// The platform's shop-domain suffix that completes a shop name into its host name.
inline constexpr std::string_view kShopifyDomainSuffix = ".myshopify.com";

// The host of a shop, from its name or its address as an owner types or pastes it: blanks around it and
// an "https://" or "http://" in front are dropped; a text that holds the suffix (in any letter case)
// is then taken as given up to the suffix's end ("https://tienda.myshopify.com/admin" gives
// "tienda.myshopify.com"), any other is cut at its first '/', '?' or '#' and followed by the suffix.
std::string shopifyHost(std::string_view shopDomain);

// Asks the shop for an access token with the app's client id and secret (POST to
// "https://" + host + "/admin/oauth/access_token"). Returns the token, or the empty text when any
// argument is blank (no request is sent), when the shop answers anything but 200 with a JSON object
// holding "access_token", or when the request fails. Never throws and writes no log: the secret
// travels only in the request body. `status`, when given, receives the status of the request (0 when
// none was answered); `transportError`, when given, receives the transport's message when the request
// got no answer (empty otherwise).
std::string GenerarTokenShopify(const net::HttpClient& client, std::string_view shopDomain,
                                std::string_view clientId, std::string_view clientSecret,
                                long* status = nullptr, std::string* transportError = nullptr);

}  // namespace sorvex
