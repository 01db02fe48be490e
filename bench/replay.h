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
#include "bench/verdict.h"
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

// Prints both counts, the measured run's under `run` ("pull" or "push"); when they differ the run is
// not a fair comparison, and `verdict` fails it.
inline bool sameRequests(Verdict& verdict, size_t measured, size_t reference, const char* run = "pull") {
    std::printf("requests: %s %zu, reference %zu\n", run, measured, reference);
    return verdict.require(measured == reference, std::string("the reference did not send the requests the ") + run +
                                                      " sent");
}

// The lines of one round: the time per item of each side (wall and the process's CPU time, which stays
// meaningful on a busy machine) and the share of the combined rate, which it returns.
inline double report(const char* unidad, int n, const char* nombre, const Timing& medido, const char* piso,
                   const Timing& base, const Timing& peticiones) {
    auto linea = [&](const char* texto, const Timing& t) {
        std::printf("%-22s %8.3f ms per %s (CPU %.3f ms)\n", texto, t.wall / n * 1000, unidad, t.cpu / n * 1000);
    };
    std::printf("%ss: %d\n", unidad, n);
    linea(nombre, medido);
    linea(piso, base);
    linea("plain requests:", peticiones);
    const double parte = (base.wall + peticiones.wall) / medido.wall * 100;
    std::printf("rate / (floor + requests) rate: %.0f%%\n", parte);
    return parte;
}

// What the lines of a round call each side: the item ("order", "article"), the measured run ("pull",
// "push") and the names of its two lines and of its floor's.
struct RoundNames {
    const char* item;
    const char* run;
    const char* measured;  // "pull:"
    const char* floor;     // "document writer:"
};

// The rounds of a pull or push against its floor, each judged by `verdict`: the run (`measured()`, which
// times the pull or push and reports its work to the verdict) with the fake `store` recording what it
// sent, then the floor (`floor()`, timed: the writer alone, or the data gatherer, which may ask the
// store itself), then the run's requests but those the floor sent, replayed bare through `client`; the
// counts must match, and the round's share of the combined rate is its figure.
template <class Measured, class Floor>
void judgeRounds(Verdict& verdict, testkit::FakeStore& store, const net::HttpClient& client, int n,
                 const RoundNames& names, Measured measured, Floor floor) {
    for (int round = 1; round <= kRounds; ++round) {
        std::printf("round %d\n", round);
        store.clearRequests();
        const Timing run = measured();
        const std::vector<testkit::RecordedRequest> sent = store.requests();
        store.clearRequests();
        const Timing base = floor();
        const Timing requests = replay(client, besides(sent, store.requests()));
        sameRequests(verdict, sent.size(), store.requests().size(), names.run);
        verdict.round(report(names.item, n, names.measured, run, names.floor, base, requests));
    }
}

}  // namespace sorvex::bench
