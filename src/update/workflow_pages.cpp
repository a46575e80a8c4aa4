#include "platform/trace.h"
#include "update/page_names.h"
#include "update/suite_probes.h"
#include "update/update_workflow.h"

namespace vesker {

void UpdateWorkflow::OnPageShown(const std::string& route) {
    if (route == route::kNewVersion) {
        // An offer in an automatic mode goes on by itself; a package downloaded ahead waits for the user.
        if (stage_ == WorkflowStage::Offered && DownloadsByItself(Mode())) {
            view_.ShowPage(route::kDownload);
        } else {
            view_.ShowWindow();
        }
    } else if (route == route::kDownload) {
        StartDownload();
    } else if (route == route::kInfo) {
        if (infoReason_) view_.ShowInfoReason(*infoReason_);
    } else if (route == route::kLoading) {
        view_.ShowWindow();
    } else if (route == route::kDetail) {
        if (offer_) view_.ShowOfferDetails(*offer_);
    } else if (route == route::kSetting) {
        view_.ShowUpdateMode(Mode());
    }
}

void UpdateWorkflow::OnUpdateChosen() {
    if (stage_ != WorkflowStage::Offered && stage_ != WorkflowStage::Downloaded) {
        SetAside("update choice");
        return;
    }
    view_.ShowPage(route::kDownload);
}

void UpdateWorkflow::OnDetailsChosen() {
    if (launchedWithArgument_ && !IsSuiteInstalled()) {
        // The stand-alone setup has no details page of its own: the browser shows them.
        view_.OpenInBrowser(config_ ? config_->urlDetail : std::string());
    } else {
        view_.ShowPage(route::kDetail);
    }
}

void UpdateWorkflow::OnIgnoreChosen() {
    localProfile_.SetCkSet("0");
    SaveLocalProfile();
    view_.End();
}

void UpdateWorkflow::OnUpdateModeChosen(UpdateMode mode) {
    localProfile_.SetAutoSet(FormatUpdateMode(mode));
    SaveLocalProfile();
}

}  // namespace vesker
