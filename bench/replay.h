#pragma once
// The transport floor of a pull or push benchmark: the very requests the pull or push sent (as the fake
// store recorded them), sent again bare through the web client to the same fake, which counts them too. A
// floor of one request per order or article beside a run that pages or batches would compare different
// work; this one cannot.
#include <algorithm>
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

// The requests of `sent` left once each request of `askedAgain` has taken away the first one with its
// method and path: what the floor still has to send after its data gatherer asked the store again what the
// push's own gatherer asked.
inline std::vector<testkit::RecordedRequest> besides(std::vector<testkit::RecordedRequest> sent,
                                                     const std::vector<testkit::RecordedRequest>& askedAgain) {
    for (const testkit::RecordedRequest& a : askedAgain) {
        const auto same = std::find_if(sent.begin(), sent.end(), [&](const testkit::RecordedRequest& r) {
            return r.method == a.method && r.path() == a.path();
        });
        if (same != sent.end()) sent.erase(same);
    }
    return sent;
}

// Prints both counts, the measured run's under `run` ("pull" or "push"); false (with a line on stderr)
// when they differ.
inline bool sameRequests(size_t measured, size_t reference, const char* run = "pull") {
    std::printf("requests: %s %zu, reference %zu\n", run, measured, reference);
    if (measured == reference) return true;
    std::fprintf(stderr, "the reference did not send the requests the measured run sent\n");
    return false;
}

}  // namespace sorvex::bench
