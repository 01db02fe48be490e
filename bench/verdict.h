#pragma once
// The verdict of a benchmark: every benchmark runs its measure in rounds, hands each round's figure
// here, and ends with one line naming its target, its figure (the median of the rounds) and "met" or
// "not met"; the program's exit code is 1 when the target is not met or when a round did less work than
// it was asked (a pull that writes fewer orders than the store holds looks fast) or failed a condition
// of a fair comparison (the replayed requests' count). That line is always the program's last.
//
// The target can be set from outside: SORVEX_BENCH_TARGET=<number> replaces the value of every target
// of the benchmark (in the target's own unit), so a run can be shown failing on what it measures.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace sorvex::bench {

// Rounds of a benchmark that has no count of its own; the median round is its figure.
inline constexpr int kRounds = 3;

inline double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A bound on a figure, in the figure's unit: "%" (a share), "x" (a ratio) or "s" (seconds).
struct Target {
    double value = 0;
    bool atMost = false;  // false: the figure must reach at least `value`
    const char* unit = "%";
};

class Verdict {
public:
    // The benchmark's one judged figure (for example "pull rate / (writer + its requests) rate") and
    // its target; further figures with targets of their own come through add().
    Verdict(std::string figure, Target target) { add(std::move(figure), target); }

    // Another judged figure; its index for round().
    size_t add(std::string figure, Target target) {
        if (const char* env = std::getenv("SORVEX_BENCH_TARGET"); env && *env) {
            char* end = nullptr;
            errno = 0;
            const double v = std::strtod(env, &end);
            if (errno != 0 || *end != '\0' || !std::isfinite(v)) {
                std::fprintf(stderr, "SORVEX_BENCH_TARGET must be a number, not \"%s\"\n", env);
                std::exit(2);
            }
            target.value = v;
            overridden_ = true;
        }
        criteria_.push_back({std::move(figure), target, {}});
        return criteria_.size() - 1;
    }

    // One round's value of the figure: `point` names one of several points it is taken at (empty when
    // there is one), `criterion` the figure when the benchmark judges several.
    void round(double value, const std::string& point = "", size_t criterion = 0) {
        auto& points = criteria_.at(criterion).points;
        auto it = std::find_if(points.begin(), points.end(), [&](const auto& p) { return p.first == point; });
        if (it == points.end()) it = points.insert(points.end(), {point, {}});
        it->second.push_back(value);
    }

    // The work a round did against what it was asked (orders written, articles pushed): less fails the
    // run whatever its times. False when less.
    bool work(const std::string& what, long done, long asked) {
        if (done >= asked) return true;
        return require(false, what + " " + std::to_string(done) + " of " + std::to_string(asked));
    }

    // A condition of a fair run; false records `why` and fails the run.
    bool require(bool ok, const std::string& why) {
        if (!ok) {
            std::fprintf(stderr, "%s\n", why.c_str());
            if (std::find(failures_.begin(), failures_.end(), why) == failures_.end()) failures_.push_back(why);
        }
        return ok;
    }

    // Prints the verdict line, the program's last, and gives the exit code: 0 met, 1 not met.
    int finish() const {
        std::fflush(stderr);
        bool met = failures_.empty();
        std::string line = "verdict: ";
        for (size_t c = 0; c < criteria_.size(); ++c) {
            const Criterion& k = criteria_[c];
            if (c > 0) line += " | ";
            line += k.figure + ": ";
            size_t rounds = 0;
            for (size_t i = 0; i < k.points.size(); ++i) {
                const double m = median(k.points[i].second);
                rounds = std::max(rounds, k.points[i].second.size());
                const bool reached = k.target.atMost ? m <= k.target.value : m >= k.target.value;
                if (!reached) met = false;
                if (i > 0) line += ", ";
                if (!k.points[i].first.empty()) line += k.points[i].first + " ";
                line += show(m, k.target.unit);
            }
            if (k.points.empty()) {
                line += "no figure";
                met = false;
            } else {
                line += rounds == 1 ? " (one round)" : " (median of " + std::to_string(rounds) + " rounds)";
            }
            line += std::string("; target ") + (k.target.atMost ? "at most " : "at least ") +
                    show(k.target.value, k.target.unit) + (k.points.size() > 1 ? " each" : "");
            if (overridden_) line += " (SORVEX_BENCH_TARGET)";
        }
        line += met ? ": met" : ": not met";
        for (size_t i = 0; i < failures_.size(); ++i) line += (i == 0 ? " (" : "; ") + failures_[i];
        if (!failures_.empty()) line += ")";
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        return met ? 0 : 1;
    }

private:
    struct Criterion {
        std::string figure;
        Target target;
        std::vector<std::pair<std::string, std::vector<double>>> points;
    };

    static std::string show(double v, const std::string& unit) {
        char buf[64];
        if (unit == "%")
            std::snprintf(buf, sizeof buf, "%.0f %%", v);
        else if (unit == "x")
            std::snprintf(buf, sizeof buf, "x%.4g", v);
        else
            std::snprintf(buf, sizeof buf, "%.4g %s", v, unit.c_str());
        return buf;
    }

    std::vector<Criterion> criteria_;
    std::vector<std::string> failures_;
    bool overridden_ = false;
};

}  // namespace sorvex::bench
