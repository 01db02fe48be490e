#pragma once
// Mercado Libre access token by client credentials: the request every Mercado Libre worker of the
// engine starts with, and the stand-alone token call the engine's utilities and the configurator's
// token button use. No token is kept anywhere: every caller asks for a fresh one.
#include <string>
#include <string_view>

#include "platform/net/http_client.h"

namespace sorvex {

// POST to the Mercado Libre API's "oauth/token" with grant_type=client_credentials and the client id
// and secret in the query, each percent-encoded (a secret holding "&", "#", "%" or "+" arrives
// intact), header "Content-Type:application/json" and no body. Returns whatever status was answered;
// a transport failure throws net::TransportError. Writes no log: the secret travels only in the query.
net::HttpResponse SolicitaTokenML(const net::HttpClient& client, std::string_view clientId,
                                  std::string_view clientSecret);

struct TokenML {
    std::string token;   // access_token on status 200
    std::string userId;  // user_id on status 200, as its integer text
    // Any other status: "Error al solicitar el acceso a Mercado Libre: Código: " + status + "." + CR +
    // " Problema: " + the reply's body.
    std::string error;
    long status = 0;
};

// The token request as one call. On status 200 the token and the user id are read each on its own
// (an unreadable reply leaves them empty, without an error). Never throws for a refused request; a
// transport failure throws net::TransportError.
TokenML GeneraTokenML(const net::HttpClient& client, std::string_view clientId, std::string_view clientSecret);

}  // namespace sorvex
