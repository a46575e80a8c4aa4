// The end of an update attempt, told to the vendor when the configuration names <reportUrl>.
#include "update/outcome_report.h"
#include "update/update_workflow.h"

namespace vesker {

// The client's fields are the check's own: unsignedid, softwareversion and extendParam of the
// local profile the check request is built from, the administrator's channel in place of the branch.
void UpdateWorkflow::ReportOutcome(const std::string& outcome) {
    if (!outcomeSender_.Enabled()) return;
    OutcomeReport report = attempt_.Finish(outcome);
    localProfile_.GetMacAdd(report.clientId);
    localProfile_.GetSoftVersion(report.installedVersion);
    report.channel = settings_.policy.channel;
    if (report.channel.empty()) localProfile_.GetBranch(report.channel);
    outcomeSender_.Send(OutcomeDocument(report));
    attempt_ = {};
}

}  // namespace vesker
