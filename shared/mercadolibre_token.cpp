/*
 * Requests a Mercado Libre token by client credentials and turns the reply into a TokenML.
 * SolicitaTokenML builds and sends the POST, GeneraTokenML reads its status, and memberText pulls
 * the two members out of a parsed object.
 */
#include "shared/mercadolibre_token.h"

#include <nlohmann/json.hpp>

#include "platform/text/reply_quote.h"
#include "shared/service_addresses.h"

namespace sorvex {
namespace {

// A member as text: a string's value, a number's digits; empty when missing, null or of another kind.
std::string memberText(const nlohmann::json& reply, const char* name) {
    const auto member = reply.find(name);
    if (member == reply.end()) return {};
    if (member->is_string()) return member->get<std::string>();
    // An integer member gives its digits through dump, so a user_id of 2000001234567 becomes
    // "2000001234567"; a float, boolean, array or object gives the empty text.
    if (member->is_number_integer()) return member->dump();
    return {};
}

}  // namespace

net::HttpResponse SolicitaTokenML(const net::HttpClient& client, std::string_view clientId,
                                  std::string_view clientSecret) {
    const std::string url = std::string(kMercadoLibreApiBase) +
                            "oauth/token?grant_type=client_credentials&client_id=" + net::percentEncode(clientId) +
                            "&client_secret=" + net::percentEncode(clientSecret);
    return client.post(url, "", {"Content-Type:application/json"});
}

TokenML GeneraTokenML(const net::HttpClient& client, std::string_view clientId, std::string_view clientSecret) {
    TokenML result;
    const net::HttpResponse response = SolicitaTokenML(client, clientId, clientSecret);
    result.status = response.status;
    if (response.status != 200) {
        result.error = "Error al solicitar el acceso a Mercado Libre: Código: " + std::to_string(response.status) +
                       ".\r Problema: " + text::citaRespuesta(response.body);
        return result;
    }
    // With exceptions off, a malformed body parses to a discarded value. That value is not an
    // object, so token and userId stay empty and no error is set.
    const nlohmann::json reply = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
    if (reply.is_object()) {
        result.token = memberText(reply, "access_token");
        result.userId = memberText(reply, "user_id");
    }
    return result;
}

}  // namespace sorvex
