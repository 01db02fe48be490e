#pragma once
// The scripted replies of a fake store's routes: each route keeps a queue of replies that its
// successive requests take in turn, ahead of the route's normal answer; an empty entry lets that
// request get the normal answer. It holds no lock of its own: the fake keeps it under its own.
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "tests/support/fake_store.h"

namespace sorvex::testkit {

template <class Route>
class RouteScripts {
public:
    // Replaces the queue of `route`.
    void replace(Route route, const std::vector<std::optional<Reply>>& replies) {
        colas_[route].assign(replies.begin(), replies.end());
    }
    // Adds one reply at the end of the queue of `route`.
    void append(Route route, std::optional<Reply> reply) { colas_[route].push_back(std::move(reply)); }

    // Takes the next entry of the queue of `route`: the scripted reply, or nothing for the normal answer.
    std::optional<Reply> next(Route route) {
        auto it = colas_.find(route);
        if (it == colas_.end() || it->second.empty()) return std::nullopt;
        std::optional<Reply> siguiente = std::move(it->second.front());
        it->second.pop_front();
        return siguiente;
    }

private:
    std::map<Route, std::deque<std::optional<Reply>>> colas_;
};

}  // namespace sorvex::testkit
