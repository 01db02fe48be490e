/*
 * Turns the user-interface clock's current instant into a local calendar date and time, shifting
 * std::tm's year and month offsets.
 */
#include "engine/core/engine_context.h"

#include <ctime>

namespace sorvex::engine {

db::Timestamp EngineContext::horaEstacion() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(ui.now());
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

}  // namespace sorvex::engine
