/*
 * Starts detached threads after consulting an optional process-wide gate that tests can set to
 * refuse starts. The gate's function is copied out under the mutex and called after unlocking, so
 * a gate that calls SetThreadStartGate or StartThread does not block on that mutex.
 */
#include "util/thread_start.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace vesker {

namespace {

// Never destroyed: detached threads may start threads while the process ends.
struct Gate {
    std::mutex mutex;
    std::function<bool()> mayStart;
};

Gate& TheGate() {
    // Allocated once and never freed, so no destructor runs on it at exit.
    static Gate* const gate = new Gate;
    return *gate;
}

bool GateAllowsStart() {
    Gate& gate = TheGate();
    std::function<bool()> mayStart;
    {
        std::lock_guard lock(gate.mutex);
        mayStart = gate.mayStart;
    }
    // With no gate set, every start is allowed.
    return !mayStart || mayStart();
}

void ReportFailure(int code) {
    std::printf("CreateThread failed (%d)\n", code);
    std::fflush(stdout);
}

}  // namespace

bool StartThread(std::function<void()> routine) {
    if (!GateAllowsStart()) {
        ReportFailure(EAGAIN);
        return false;
    }
    try {
        std::thread(std::move(routine)).detach();
        return true;
    } catch (const std::system_error& error) {
        ReportFailure(error.code().value());
        return false;
    }
}

void SetThreadStartGate(std::function<bool()> mayStart) {
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    gate.mayStart = std::move(mayStart);
}

}  // namespace vesker
