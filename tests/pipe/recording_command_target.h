#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "pipe/suite_command_target.h"
#include "stats/json_poster.h"
#include "stats/stats_reporter.h"

namespace vesker::test {

// What a command asked of the target, when.
struct TargetCall {
    std::string name;      // the method, e.g. "NotifyCheckRequested"
    std::string argument;  // the mode of NotifyCheckRequested, the payload of SendHabitStats, else empty
    std::chrono::steady_clock::time_point at;
};

// Keeps every call in order with its time, and hands the statistics on to a real reporter
// posting through `poster`.
class RecordingCommandTarget : public SuiteCommandTarget {
public:
    explicit RecordingCommandTarget(JsonPoster poster);

    void NotifyCheckRequested(const std::string& mode) override;
    void StartUpdateCheck() override;
    void SendLaunchStats(DeviceInfo info) override;
    void SendSalesStats(DeviceInfo info) override;
    void SendUpdateTrafficStats(DeviceInfo info) override;
    void SendHabitStats(std::string payload) override;

    std::vector<TargetCall> Calls();
    std::vector<std::string> CallNames();
    // Waits until `count` calls have come; false after the time-out.
    bool WaitForCalls(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(20));

private:
    void Record(std::string name, std::string argument = {});

    StatsReporter stats_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TargetCall> calls_;
};

}  // namespace vesker::test
