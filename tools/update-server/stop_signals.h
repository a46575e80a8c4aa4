#pragma once

#include <functional>
#include <memory>

namespace vesker {

// Catches SIGINT and SIGTERM from construction on, so that neither ends the process before
// the server has been stopped in order.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Runs `serve` on a thread of its own until it returns or one of the signals arrives (also
    // one that arrived before the call). On a signal, calls `stop`, which must make `serve`
    // return, and waits for that. True when a signal ended the run.
    bool RunUntilSignal(const std::function<void()>& serve, const std::function<void()>& stop);

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
};

}  // namespace vesker
