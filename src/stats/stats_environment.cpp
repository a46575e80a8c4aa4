/*
 * Holds one process-wide StatsEnvironment, built from the system clock and the program folder on
 * first use. Readers copy it and tests replace it, both under a single mutex.
 */
#include "stats/stats_environment.h"

#include <chrono>
#include <mutex>

#include "util/program_folder.h"

namespace vesker {

namespace {

std::mutex environmentMutex;

StatsEnvironment& InstalledEnvironment() {
    // The function-local static is built on the first call. Both callers hold environmentMutex, so
    // a reader copying it never sees a half-replaced environment.
    static StatsEnvironment environment = SystemStatsEnvironment();
    return environment;
}

}  // namespace

StatsEnvironment SystemStatsEnvironment() {
    return {[] {
                using namespace std::chrono;
                return static_cast<std::int64_t>(
                    duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
            },
            [] { return GetProgramFolder(); }};
}

StatsEnvironment CurrentStatsEnvironment() {
    std::lock_guard lock(environmentMutex);
    return InstalledEnvironment();
}

void SetStatsEnvironment(StatsEnvironment environment) {
    std::lock_guard lock(environmentMutex);
    InstalledEnvironment() = std::move(environment);
}

}  // namespace vesker
