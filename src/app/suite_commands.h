#pragma once

#include <memory>
#include <string>

#include "pipe/suite_command_target.h"
#include "stats/stats_reporter.h"

namespace vesker {

class HttpClient;

// What the suite's commands act on in the updater: the dialog's HTTP client takes the check,
// and the statistics are posted through it.
class SuiteCommands : public SuiteCommandTarget {
public:
    explicit SuiteCommands(std::shared_ptr<HttpClient> client);

    void NotifyCheckRequested(const std::string& mode) override;
    void StartUpdateCheck() override;
    void SendLaunchStats(DeviceInfo info) override;
    void SendSalesStats(DeviceInfo info) override;
    void SendUpdateTrafficStats(DeviceInfo info) override;
    void SendHabitStats(std::string payload) override;

private:
    std::shared_ptr<HttpClient> client_;
    StatsReporter stats_;
};

}  // namespace vesker
