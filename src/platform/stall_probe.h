#pragma once

#include <chrono>
#include <string>

namespace vesker::platform {

// Measures how long the main loop goes without turning, for the benchmarks: a timer that asks
// to run every few milliseconds notes the longest wait past its period. Nothing runs unless
// the environment sets VESKER_STALL_PROBE; then the longest stall is written as the trace line
// "#Dudu#longest main-loop stall: N ms" when the probe goes.
class MainLoopStallProbe {
public:
    MainLoopStallProbe();
    ~MainLoopStallProbe();
    MainLoopStallProbe(const MainLoopStallProbe&) = delete;
    MainLoopStallProbe& operator=(const MainLoopStallProbe&) = delete;

private:
    unsigned timer_ = 0;
    std::chrono::steady_clock::time_point lastTick_;
    std::chrono::steady_clock::duration longest_{};
};

}  // namespace vesker::platform
