#pragma once
// The baseline request of the eBay benchmarks: one plain Trading API call (GetTokenStatus) to the fake
// eBay on loopback, through the web client alone.
#include <string>
#include <vector>

#include "bench/stopwatch.h"
#include "platform/net/http_client.h"

namespace sorvex::bench {

// Sends `n` plain requests one after another and times them.
inline Timing ebayPlainRequests(const net::HttpClient& client, int n) {
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><GetTokenStatusRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
        "<RequesterCredentials><eBayAuthToken>ebay-token</eBayAuthToken></RequesterCredentials>"
        "<ErrorLanguage>es_ES</ErrorLanguage></GetTokenStatusRequest>";
    const std::vector<std::string> headers = {"X-EBAY-API-COMPATIBILITY-LEVEL:1149", "X-EBAY-API-APP-NAME:bench",
                                              "X-EBAY-API-DEV-NAME:bench", "X-EBAY-API-SITEID:0",
                                              "X-EBAY-API-CALL-NAME:GetTokenStatus", "Content-Type:application/xml"};
    Stopwatch sw;
    for (int i = 0; i < n; ++i) client.post("https://api.ebay.com/ws/api.dll", body, headers);
    return sw.stop();
}

}  // namespace sorvex::bench
