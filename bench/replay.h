#pragma once
// The transport floor of a pull benchmark: the very requests the pull sent (as the fake store recorded
// them), sent again bare through the web client to the same fake, which counts them too. A floor of one
// request per order beside a pull that pages would compare different work; this one cannot.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/stopwatch.h"
#include "platform/net/http_client.h"
#include "tests/support/fake_store.h"

namespace sorvex::bench {

// Sends `requests` again over https to the host each one named, with its method, target, header lines
// (but the ones the client writes itself) and body, one after another, and times them.
inline Timing replay(const net::HttpClient& client, const std::vector<testkit::RecordedRequest>& requests) {
    Stopwatch sw;
    for (const testkit::RecordedRequest& r : requests) {
        const std::string origin = "https://" + r.header("Host").value_or("");
        net::HttpRequest again{.method = r.method, .url = origin + r.target, .headers = {}, .body = r.body};
        for (const std::string& line : r.headerLines)
            if (line.rfind("Host:", 0) != 0 && line.rfind("Content-Length:", 0) != 0) again.headers.push_back(line);
        client.send(again);
    }
    return sw.stop();
}

// Prints both counts; false (with a line on stderr) when they differ.
inline bool sameRequests(size_t pull, size_t reference) {
    std::printf("requests: pull %zu, reference %zu\n", pull, reference);
    if (pull == reference) return true;
    std::fprintf(stderr, "the reference did not send the requests the pull sent\n");
    return false;
}

}  // namespace sorvex::bench
