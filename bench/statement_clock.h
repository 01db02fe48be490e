#pragma once
// Where a growth goes: the time of each statement a connection runs, by its SQL text, and the
// statements whose time grew most between two runs of the same work. A statement's time is the
// calling thread's CPU time from its start to the next statement's start, so it holds its fetches and
// whatever the caller computed before the next one, but not the wait for a store's reply in between
// (the fake stores answer from threads of their own); the embedded engine runs a statement in the
// calling thread. It costs a look-up per statement, so it runs in a pass of its own, never in a timed
// round.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::bench {

using StatementTimes = std::map<std::string, double>;  // SQL text -> seconds

class StatementClock {
public:
    StatementClock(db::Connection& conn, StatementTimes& times) : conn_(conn), times_(times) {
        conn_.setStatementObserver([this](const std::string& sql) {
            lap();
            current_ = &times_[sql];
        });
    }
    ~StatementClock() {
        lap();
        conn_.setStatementObserver({});
    }
    StatementClock(const StatementClock&) = delete;
    StatementClock& operator=(const StatementClock&) = delete;

private:
    static double threadCpu() {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec + ts.tv_nsec / 1e9;
    }
    void lap() {
        const double now = threadCpu();
        if (current_) *current_ += now - last_;
        current_ = nullptr;
        last_ = now;
    }
    db::Connection& conn_;
    StatementTimes& times_;
    double* current_ = nullptr;
    double last_ = threadCpu();
};

// Prints the growth per item (ms) of all statements together and of the `count` that grew most, each
// with the start of its text, from `before` to `after` (both for `items` items).
inline void printGrowth(const StatementTimes& before, const StatementTimes& after, int items, int count = 3) {
    std::vector<std::pair<double, std::string>> grown;
    double total = 0;
    for (const auto& [sql, t] : after) {
        const auto b = before.find(sql);
        const double d = t - (b == before.end() ? 0 : b->second);
        total += d;
        grown.push_back({d, sql});
    }
    for (const auto& [sql, t] : before)
        if (!after.count(sql)) total -= t;
    std::sort(grown.rbegin(), grown.rend());
    std::printf("growth by statement (a pass of its own, CPU time of the calling thread): %+.3f ms per item in all, "
                "of which\n",
                total / items * 1000);
    for (int i = 0; i < count && i < static_cast<int>(grown.size()); ++i) {
        std::string text = grown[i].second;
        std::replace(text.begin(), text.end(), '\n', ' ');
        if (text.size() > 110) text = text.substr(0, 107) + "...";
        std::printf("  %+8.3f ms  %s\n", grown[i].first / items * 1000, text.c_str());
    }
}

}  // namespace sorvex::bench
