#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesker {

// What the statistics documents read besides the system probes: the clock and the
// updater's folder (which locates the suite's version file).
struct StatsEnvironment {
    std::function<std::int64_t()> secondsSinceEpoch;  // UTC
    std::function<std::wstring()> updaterFolder;      // ends with "/"
};

// The system clock and GetProgramFolder().
StatsEnvironment SystemStatsEnvironment();

// The environment used by the next sends; the system one until a test installs another.
StatsEnvironment CurrentStatsEnvironment();
void SetStatsEnvironment(StatsEnvironment environment);

}  // namespace vesker
