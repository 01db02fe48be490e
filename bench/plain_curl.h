#pragma once
// The plain request some benchmarks compare the engine with: libcurl alone, one request on a new
// connection (as the engine's client makes every request), to a fake store on loopback that trusts
// the tests' CA.
#include <curl/curl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_ca.h"

namespace sorvex::bench {

// Sends one request with these headers and gives the reply's body; a method other than GET sends
// `body`. `connectTo` maps the store's host to the fake (CURLOPT_CONNECT_TO entries).
inline std::string plainCurlRequest(const std::vector<std::string>& connectTo, const std::string& method,
                                    const std::string& url, const std::string& body,
                                    const std::vector<std::string>& headers) {
    CURL* curl = curl_easy_init();
    curl_slist* cabeceras = nullptr;
    for (const auto& h : headers) cabeceras = curl_slist_append(cabeceras, h.c_str());
    curl_slist* destinos = nullptr;
    for (const auto& entry : connectTo) destinos = curl_slist_append(destinos, entry.c_str());
    std::string reply;
    curl_write_callback collect = [](char* data, size_t size, size_t count, void* target) {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    };
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_CAINFO, testkit::testCaFile().c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, destinos);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabeceras);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    if (method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(cabeceras);
    curl_slist_free_all(destinos);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) throw std::runtime_error(std::string("libcurl: ") + curl_easy_strerror(code));
    return reply;
}

}  // namespace sorvex::bench
