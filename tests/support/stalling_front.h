#pragma once
// A TCP front on 127.0.0.1 for a fake store: it passes each connection through to the store, except
// the connections a test picks, which it accepts and then leaves silent. A client's TLS handshake on
// a silent connection never ends, so its request fails with the client's connect time-out (which, unlike
// the idle time-out once a request body left, is counted in milliseconds): a quick, certain
// "Connection timeout" at a chosen request.
//
//   FakeAmazonRelay relevo;
//   StallingFront front(relevo.store().port(), [](int n) { return n % 2 == 0; });  // 2nd, 4th, ... stall
//   ... connectTo = {front.connectTo("relevo.sorvex.mx")} ...
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sorvex::testkit {

class StallingFront {
public:
    // `stall(n)` is asked for the n-th connection (1, 2, ...): true leaves it silent.
    StallingFront(int targetPort, std::function<bool(int)> stall);
    ~StallingFront();
    StallingFront(const StallingFront&) = delete;
    StallingFront& operator=(const StallingFront&) = delete;

    int port() const { return port_; }
    // A libcurl connect-to entry "host:443:127.0.0.1:<our port>".
    std::string connectTo(std::string_view host) const;
    int connections() const { return count_; }

private:
    void acceptLoop();
    void pipe(int client);

    int targetPort_;
    std::function<bool(int)> stall_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> count_{0};
    std::mutex mutex_;
    std::vector<int> fds_;
    std::list<std::thread> threads_;
    std::thread acceptThread_;
};

}  // namespace sorvex::testkit
