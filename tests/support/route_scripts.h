#pragma once
// The scripting every fake store offers per route: successive requests of a route get the scripted
// replies in turn (std::nullopt in the script gives the normal answer, and after the script the normal
// answers resume), a hook may replace the answer of the requests it chooses, and every request is
// recorded under its route. Thread-safe: the fakes answer on their own threads.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/support/fake_store.h"

namespace sorvex::testkit {

template <class Route>
class RouteScripts {
public:
    using Hook = std::function<std::optional<Reply>(const RecordedRequest&)>;

    void script(Route route, std::vector<std::optional<Reply>> replies) {
        std::lock_guard lock(mutex_);
        scripts_[route] = std::move(replies);
    }
    // Replaces the queue of `route` (as script does) / adds one reply at its end.
    void replace(Route route, const std::vector<std::optional<Reply>>& replies) { script(route, replies); }
    void append(Route route, std::optional<Reply> reply) {
        std::lock_guard lock(mutex_);
        scripts_[route].push_back(std::move(reply));
    }
    // Takes the next entry of the queue of `route` without recording the request: the scripted reply,
    // or nothing for the normal answer.
    std::optional<Reply> next(Route route) {
        std::lock_guard lock(mutex_);
        auto it = scripts_.find(route);
        if (it == scripts_.end() || it->second.empty()) return std::nullopt;
        std::optional<Reply> siguiente = std::move(it->second.front());
        it->second.erase(it->second.begin());
        return siguiente;
    }
    void hook(Route route, Hook hook) {
        std::lock_guard lock(mutex_);
        hooks_[route] = std::move(hook);
    }
    std::vector<RecordedRequest> requestsOf(Route route) const {
        std::lock_guard lock(mutex_);
        auto it = recorded_.find(route);
        return it == recorded_.end() ? std::vector<RecordedRequest>{} : it->second;
    }
    // Records the request; the scripted or hooked reply, std::nullopt for the normal answer.
    std::optional<Reply> take(Route route, const RecordedRequest& request) {
        Hook gancho;
        {
            std::lock_guard lock(mutex_);
            recorded_[route].push_back(request);
            auto it = scripts_.find(route);
            if (it != scripts_.end() && !it->second.empty()) {
                std::optional<Reply> siguiente = it->second.front();
                it->second.erase(it->second.begin());
                if (siguiente) return siguiente;
            }
            if (auto h = hooks_.find(route); h != hooks_.end()) gancho = h->second;
        }
        return gancho ? gancho(request) : std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    std::map<Route, std::vector<std::optional<Reply>>> scripts_;
    std::map<Route, Hook> hooks_;
    std::map<Route, std::vector<RecordedRequest>> recorded_;
};

}  // namespace sorvex::testkit
