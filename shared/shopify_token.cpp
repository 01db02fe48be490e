#include "shared/shopify_token.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>
#include "platform/text/trim.h"

namespace sorvex {

namespace {

// The text with its ASCII letters in lower case.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::string shopifyHost(std::string_view shopDomain) {
    std::string_view name = text::trimView(shopDomain);
    // An address copied from the browser: its scheme and whatever follows the host go.
    for (const std::string_view scheme : {"https://", "http://"}) {
        if (lowered(name.substr(0, scheme.size())) == scheme) {
            name.remove_prefix(scheme.size());
            break;
        }
    }
    const std::size_t suffix = lowered(name).find(kShopifyDomainSuffix);
    if (suffix != std::string::npos) return std::string(name.substr(0, suffix + kShopifyDomainSuffix.size()));
    name = text::trimView(name.substr(0, name.find_first_of("/?#")));
    return std::string(name) + std::string(kShopifyDomainSuffix);
}

std::string GenerarTokenShopify(const net::HttpClient& client, std::string_view shopDomain,
                                std::string_view clientId, std::string_view clientSecret, long* status,
                                std::string* transportError) {
    if (status) *status = 0;
    if (transportError) transportError->clear();
    const std::string_view id = text::trimView(clientId);
    const std::string_view secret = text::trimView(clientSecret);
    if (text::trimView(shopDomain).empty() || id.empty() || secret.empty()) return {};

    try {
        const std::string url = "https://" + shopifyHost(shopDomain) + "/admin/oauth/access_token";
        // Each value is form-encoded, so a '&', '+' or '=' inside a credential cannot change the body's
        // meaning; the usual ids and secrets (letters, digits, '_') go out exactly as they are.
        const std::string body = net::formEncode({{"grant_type", "client_credentials"},
                                                  {"client_id", std::string(id)},
                                                  {"client_secret", std::string(secret)}});
        net::HttpResponse response;
        try {
            response = client.post(url, body,
                                   {"Content-Type:application/x-www-form-urlencoded", "Accept:application/json"});
        } catch (const net::TransportError& e) {
            // The transport's message names the host, never the request body holding the secret.
            if (transportError) *transportError = e.what();
            return {};
        }
        if (status) *status = response.status;
        if (response.status != 200 || text::trimView(response.body).empty()) return {};

        const nlohmann::json reply = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
        if (!reply.is_object()) return {};
        const auto member = reply.find("access_token");
        if (member == reply.end() || member->is_null()) return {};
        return member->is_string() ? member->get<std::string>() : member->dump();
    } catch (...) {
        // A failed request or an unreadable reply gives no token; the caller reports the empty token.
        return {};
    }
}

}  // namespace sorvex
