#pragma once
// Where a growth goes: the time of each statement a connection runs, by its SQL text, taken as the
// time from its start to the next statement's (so it holds its fetches and whatever the caller did
// before the next one), and the statements whose time grew most between two runs of the same work.
// It costs a look-up per statement, so it runs in a pass of its own, never in a timed round.
#include <algorithm>
#include <chrono>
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
    void lap() {
        const auto now = std::chrono::steady_clock::now();
        if (current_) *current_ += std::chrono::duration<double>(now - last_).count();
        current_ = nullptr;
        last_ = now;
    }
    db::Connection& conn_;
    StatementTimes& times_;
    double* current_ = nullptr;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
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
    std::printf("growth by statement (a pass of its own): %+.3f ms per item in all, of which\n", total / items * 1000);
    for (int i = 0; i < count && i < static_cast<int>(grown.size()); ++i) {
        std::string text = grown[i].second;
        std::replace(text.begin(), text.end(), '\n', ' ');
        if (text.size() > 110) text = text.substr(0, 107) + "...";
        std::printf("  %+8.3f ms  %s\n", grown[i].first / items * 1000, text.c_str());
    }
}

}  // namespace sorvex::bench
