/*
 * Records each command the pipe server delivers, under one mutex, so tests can wait for and
 * inspect the calls. The statistics calls are recorded first and then handed to a real reporter.
 * Record appends and wakes every waiter on changed_. Calls returns a copy, so readers never hold
 * the lock while server threads keep adding.
 */
#include "pipe/recording_command_target.h"

namespace vesker::test {

RecordingCommandTarget::RecordingCommandTarget(JsonPoster poster) : stats_(std::move(poster)) {}

void RecordingCommandTarget::NotifyCheckRequested(const std::string& mode) { Record("NotifyCheckRequested", mode); }

void RecordingCommandTarget::StartUpdateCheck() { Record("StartUpdateCheck"); }

void RecordingCommandTarget::SendLaunchStats(DeviceInfo info) {
    // Recorded before the reporter runs, so the call and its time show even while posting is still
    // under way.
    Record("SendLaunchStats");
    stats_.SendLaunchStats(std::move(info));
}

void RecordingCommandTarget::SendSalesStats(DeviceInfo info) {
    Record("SendSalesStats");
    stats_.SendSalesStats(std::move(info));
}

void RecordingCommandTarget::SendUpdateTrafficStats(DeviceInfo info) {
    Record("SendUpdateTrafficStats");
    stats_.SendUpdateTrafficStats(std::move(info));
}

void RecordingCommandTarget::SendHabitStats(std::string payload) {
    Record("SendHabitStats", payload);
    stats_.SendHabitStats(std::move(payload));
}

std::vector<TargetCall> RecordingCommandTarget::Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> RecordingCommandTarget::CallNames() {
    std::vector<std::string> names;
    // Goes through Calls, so the lock is released before the names are built.
    for (const TargetCall& call : Calls()) names.push_back(call.name);
    return names;
}

bool RecordingCommandTarget::WaitForCalls(std::size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate form returns true at once when enough calls have already come, and it ignores
    // spurious wake-ups.
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

void RecordingCommandTarget::Record(std::string name, std::string argument) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(name), std::move(argument), std::chrono::steady_clock::now()});
    // notify_all rather than notify_one, because several tests may be waiting for different
    // counts.
    changed_.notify_all();
}

}  // namespace vesker::test
