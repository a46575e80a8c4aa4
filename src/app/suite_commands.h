#pragma once

#include <memory>
#include <string>

#include "pipe/suite_command_target.h"
#include "stats/stats_reporter.h"
#include "update/update_workflow.h"
#include "update/updater_settings.h"

namespace vesker {

// What the suite's commands reach: the update workflow, through its handle (so the request
// is handled on the main loop, or dropped once the updater is ending), and the statistics
// senders, posting on the updater's settings.
class SuiteCommands : public SuiteCommandTarget {
public:
    SuiteCommands(WorkflowHandle workflow, const UpdaterSettings& settings);

    void NotifyCheckRequested(const std::string& mode) override;
    void StartUpdateCheck() override;
    void SendLaunchStats(DeviceInfo info) override;
    void SendSalesStats(DeviceInfo info) override;
    void SendUpdateTrafficStats(DeviceInfo info) override;
    void SendHabitStats(std::string payload) override;

private:
    WorkflowHandle workflow_;
    StatsReporter stats_;
};

}  // namespace vesker
