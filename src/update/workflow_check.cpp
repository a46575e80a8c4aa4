#include "platform/executable_path.h"
#include "platform/private_temp_folder.h"
#include "platform/trace.h"
#include "update/page_names.h"
#include "update/run_program.h"
#include "update/suite_probes.h"
#include "update/update_workflow.h"
#include "update/version_order.h"
#include "util/folders.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

constexpr const char* kNoVersionAnswer = "<ErrMsg>no Version</ErrMsg>";
constexpr int kHiddenWindow = 0;

}  // namespace

void UpdateWorkflow::StartCheck() {
    if (IsActingOnOffer()) {
        SetAside("check");
        return;
    }
    stage_ = WorkflowStage::Checking;
    transport_->StartCheck();
}

void UpdateWorkflow::OnCheckRequested(const std::string& mode) {
    if (IsActingOnOffer()) {
        SetAside("check request");
        return;
    }
    if (mode != "M") return;
    manualRequestPending_ = true;
    view_.ShowPage(route::kLoading);
}

void UpdateWorkflow::OnCheckResponse(const std::string& answer) {
    platform::Trace("#Dudu#Search response");
    if (IsActingOnOffer()) {
        SetAside("check answer");
        return;
    }
    StopTimer();
    // A person asked for this check: the foreground start or the suite's user.
    const bool askedFor = launchedWithArgument_ || manualRequestPending_;
    manualRequestPending_ = false;

    std::optional<Offer> offer = ReadOffer(answer);
    if (!offer) {
        platform::Trace("#Dudu#not have new version");
        const bool noVersion = answer.find(kNoVersionAnswer) != std::string::npos;
        stage_ = noVersion ? WorkflowStage::Idle : WorkflowStage::Failed;
        infoReason_ = noVersion ? kNoVersion : kFailurePost;
        view_.ShowPage(route::kInfo);
        return;
    }

    platform::Trace("#Dudu#have new version");
    offer_ = std::move(offer);
    const bool mayShowHere = (configStore_ && configStore_->GetMot() == "1") || IsRunningFromTemp(programFolder_);
    if (!mayShowHere) {
        RelaunchFromTemp();
        return;
    }
    if (IsHeldBackAsSkipped()) {
        stage_ = WorkflowStage::Idle;
        // Nothing is shown unasked; a person who asked learns there is nothing new for them.
        if (askedFor) {
            infoReason_ = kNoVersion;
            view_.ShowPage(route::kInfo);
        }
        return;
    }
    ShowOffer();
}

// The version the user chose to skip stays hidden, unless it is newer than the one last
// offered or the server insists (kitty).
bool UpdateWorkflow::IsHeldBackAsSkipped() const {
    std::string checkSetting;
    localProfile_.GetCkSet(checkSetting);
    std::string lastOffered;
    localProfile_.GetNewVer(lastOffered);
    return offer_->kitty.empty() && checkSetting == "0" && !offer_->version.empty() &&
           !IsNewerVersion(offer_->version, lastOffered);
}

void UpdateWorkflow::ShowOffer() {
    stage_ = WorkflowStage::Offered;
    const char* packageType = offer_->fullPackage ? kFullPackageType : kDifferentialPackageType;
    const char* marker = launchedWithArgument_ && !IsSuiteInstalled() ? kStandAloneMarker : "";
    view_.SetPackageType(packageType, marker);
    view_.ShowPage(route::kNewVersion);
    RecordOfferShown();
}

void UpdateWorkflow::RecordOfferShown() {
    localProfile_.SetNewVer(offer_->version);
    localProfile_.SetCkSet("1");
    SaveLocalProfile();
}

void UpdateWorkflow::RelaunchFromTemp() {
    if (!configStore_) return;
    DeleteTree(AnsiToWide(configStore_->GetDownloadPath()));
    DeleteTree(L"./log");

    std::wstring copyFolder;
    const std::string tempFolder = platform::PrivateTempFolder();
    if (!tempFolder.empty()) {
        copyFolder = AnsiToWide(tempFolder) + L"VeskerUpdate";
        DeleteTree(copyFolder);
        CopyTree(programFolder_, copyFolder, false);
    }
    const std::string executable = platform::ExecutablePath();
    const std::string fileName = executable.substr(executable.find_last_of('/') + 1);
    // Without a temporary folder there is no copy, so the start fails and this run ends all the same.
    RunProgram(copyFolder.empty() ? std::wstring() : copyFolder + L"/" + AnsiToWide(fileName), L"", false,
               kHiddenWindow);
    view_.End();
}

}  // namespace vesker
