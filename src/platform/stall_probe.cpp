/*
 * Records main-loop stalls when VESKER_STALL_PROBE is set: a repeating timer keeps the longest
 * lateness of its ticks, and the destructor removes the timer and traces that maximum.
 */
#include "platform/stall_probe.h"

#include <cstdlib>

#include "platform/main_loop.h"
#include "platform/trace.h"

namespace vesker::platform {

namespace {

constexpr unsigned kPeriodMs = 5;

}  // namespace

MainLoopStallProbe::MainLoopStallProbe() {
    if (std::getenv("VESKER_STALL_PROBE") == nullptr) return;
    lastTick_ = std::chrono::steady_clock::now();
    timer_ = AddRepeatingTimer(kPeriodMs, [this] {
        const auto now = std::chrono::steady_clock::now();
        // Lateness is the gap past one period: a tick 12 ms after the last gives 12 − 5 = 7 ms.
        const auto late = now - lastTick_ - std::chrono::milliseconds(kPeriodMs);
        if (late > longest_) longest_ = late;
        lastTick_ = now;
    });
}

MainLoopStallProbe::~MainLoopStallProbe() {
    if (timer_ == 0) return;
    RemoveTimer(timer_);
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count();
    Trace("#Dudu#longest main-loop stall: " + std::to_string(milliseconds) + " ms");
}

}  // namespace vesker::platform
