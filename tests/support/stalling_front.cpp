/*
 * A loopback listener on a kernel-chosen port, with one accept thread that numbers connections
 * from 1. It asks stall_ about each connection: some are piped to the target port on a thread of
 * their own, and the rest are left open and unanswered. Every socket is recorded in fds_ under
 * mutex_, which lets the destructor wake blocked threads by shutting sockets down. Sockets are
 * closed only after those threads are joined.
 */
#include "tests/support/stalling_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace sorvex::testkit {

StallingFront::StallingFront(int targetPort, std::function<bool(int)> stall)
    : targetPort_(targetPort), stall_(std::move(stall)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) throw std::runtime_error("StallingFront: socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a port; getsockname then reads the choice back into port_.
    a.sin_port = 0;
    socklen_t n = sizeof a;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        throw std::runtime_error("StallingFront: bind");
    port_ = ntohs(a.sin_port);
    // Started last, so port_ and the listening socket are ready before any connection is handled.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

StallingFront::~StallingFront() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Shutting down the listening socket makes accept fail, which ends acceptLoop.
    acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    // Only the accept thread adds to threads_, and it has been joined, so no lock is needed here.
    for (auto& t : threads_) t.join();
    {
        std::lock_guard lock(mutex_);
        // Closing waits until every pipe thread has ended, so no thread can use a descriptor
        // number after it is closed and reused.
        for (int fd : fds_) ::close(fd);
    }
    ::close(listenFd_);
}

std::string StallingFront::connectTo(std::string_view host) const {
    return std::string(host) + ":443:127.0.0.1:" + std::to_string(port_);
}

void StallingFront::acceptLoop() {
    while (!stopping_) {
        const int client = ::accept(listenFd_, nullptr, nullptr);
        if (client < 0) return;
        const int n = ++count_;
        std::lock_guard lock(mutex_);
        fds_.push_back(client);
        // A silent connection stays open, unanswered, until the front stops.
        if (!stall_(n)) threads_.emplace_back([this, client] { pipe(client); });
    }
}

void StallingFront::pipe(int client) {
    // Recorded before the connect so the destructor closes it even when the connect fails.
    const int store = ::socket(AF_INET, SOCK_STREAM, 0);
    {
        std::lock_guard lock(mutex_);
        fds_.push_back(store);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(targetPort_));
    if (::connect(store, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    pollfd p[2] = {{client, POLLIN, 0}, {store, POLLIN, 0}};
    char buffer[16384];
    while (!stopping_) {
        // The 200 ms poll time-out lets the loop notice stopping_ even without traffic.
        if (::poll(p, 2, 200) < 0) break;
        bool ended = false;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // Hang-up or error also leads here; recv then returns 0 or -1, which ends the pipe.
            const ssize_t got = ::recv(p[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ended = true;
                break;
            }
            const int to = p[1 - i].fd;
            for (ssize_t sent = 0; sent < got;) {
                // Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error instead
                // of SIGPIPE.
                const ssize_t w = ::send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
                if (w <= 0) {
                    ended = true;
                    break;
                }
                sent += w;
            }
        }
        if (ended) break;
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(store, SHUT_RDWR);
}

}  // namespace sorvex::testkit
