#include "app/suite_commands.h"

#include "net/http_client.h"
#include "stats/post_json_async.h"

namespace vesker {

namespace {

// The dialog's CheckRequested event, passed through the client's status callback.
constexpr int kCheckRequestedEvent = 6;

}  // namespace

SuiteCommands::SuiteCommands(std::shared_ptr<HttpClient> client)
    : client_(std::move(client)), stats_(JsonPosterFor(client_)) {}

void SuiteCommands::NotifyCheckRequested(const std::string& mode) {
    client_->HandleEvent(kCheckRequestedEvent, mode.c_str());
}

void SuiteCommands::StartUpdateCheck() {
    // Once the dialog has shut the client down, a late request starts no check.
    if (client_->HasStatusCallback()) client_->StartUpdateCheck();
}

void SuiteCommands::SendLaunchStats(DeviceInfo info) { stats_.SendLaunchStats(std::move(info)); }

void SuiteCommands::SendSalesStats(DeviceInfo info) { stats_.SendSalesStats(std::move(info)); }

void SuiteCommands::SendUpdateTrafficStats(DeviceInfo info) { stats_.SendUpdateTrafficStats(std::move(info)); }

void SuiteCommands::SendHabitStats(std::string payload) { stats_.SendHabitStats(std::move(payload)); }

}  // namespace vesker
