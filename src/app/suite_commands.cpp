/*
 * Forwards the suite's socket commands. Check requests go to the workflow through its handle. The
 * four statistics sends go to a StatsReporter built from the settings' transfer and softVersion.
 */
#include "app/suite_commands.h"

#include "stats/post_json_async.h"

namespace vesker {

SuiteCommands::SuiteCommands(WorkflowHandle workflow, const UpdaterSettings& settings)
    : workflow_(std::move(workflow)), stats_(JsonPosterFor(settings.transfer), settings.softVersion) {}

// Delivered as a CheckRequested event that carries the mode, whereas StartUpdateCheck calls
// RequestCheck.
void SuiteCommands::NotifyCheckRequested(const std::string& mode) { workflow_.Deliver(CheckRequested{mode}); }

void SuiteCommands::StartUpdateCheck() { workflow_.RequestCheck(); }

void SuiteCommands::SendLaunchStats(DeviceInfo info) { stats_.SendLaunchStats(std::move(info)); }

void SuiteCommands::SendSalesStats(DeviceInfo info) { stats_.SendSalesStats(std::move(info)); }

void SuiteCommands::SendUpdateTrafficStats(DeviceInfo info) { stats_.SendUpdateTrafficStats(std::move(info)); }

void SuiteCommands::SendHabitStats(std::string payload) { stats_.SendHabitStats(std::move(payload)); }

}  // namespace vesker
