#pragma once
// Timing for the benchmarks: wall time, and the process's CPU time (the embedded database engine
// runs inside the process), which stays meaningful on a machine busy with other work.
#include <time.h>

#include <chrono>

namespace sorvex::bench {

struct Timing {
    double wall = 0;
    double cpu = 0;
};

inline double cpuNow() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Stopwatch {
    std::chrono::steady_clock::time_point wall0 = std::chrono::steady_clock::now();
    double cpu0 = cpuNow();
    Timing stop() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(), cpuNow() - cpu0};
    }
};

}  // namespace sorvex::bench
