#pragma once
// The eBay Trading API call: every eBay request of both programs is one XML document posted to the one
// endpoint, the call's name in a request header. The engine's connector and the configurator's sign-in
// calls use this same code; the configurator adds its certificate header through `cabecerasExtra`.
//
// The call never raises and writes no log: the request body carries the seller's token, so nothing of
// it may reach a log, and a failure comes back as the error text of the result.
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/http_client.h"

namespace sorvex {

struct RespuestaEbay {
    std::string resultado;  // the reply body when the status is 200, else empty
    std::string cuerpo;     // the body as the server sent it, whatever the status (empty without a reply)
    long estado = 0;        // the HTTP status (0 when no reply came)
    // Empty on success. Status other than 200: "Ocurrió un error al conectarse con eBay inténtelo
    // nuevamente mas tarde". A reply carrying a "Host-Header" response header: its value (quoted at the
    // bounded length of text::citaRespuesta), even on 200.
    // No reply (time-out, refused, TLS): the transport's message ("Connection timeout..." on a time-out).
    std::string error;
};

inline constexpr std::string_view kEbayErrorConexion =
    "Ocurrió un error al conectarse con eBay inténtelo nuevamente mas tarde";

// A value escaped for the text of an XML element ("&", "<", ">"): every value a request carries.
std::string EscapaXml(std::string_view texto);

// Posts `Body` to the Trading API with the header lines, in this order:
// "X-EBAY-API-COMPATIBILITY-LEVEL:1149", "X-EBAY-API-APP-NAME:" + application id,
// "X-EBAY-API-DEV-NAME:" + developer id, "X-EBAY-API-SITEID:0", "X-EBAY-API-CALL-NAME:" + Metodo,
// then `cabecerasExtra` as given, then "Content-Type:application/xml".
RespuestaEbay ConsumoAPIEbay(const net::HttpClient& client, std::string_view Body, std::string_view Metodo,
                             const std::vector<std::string>& cabecerasExtra = {});

}  // namespace sorvex
