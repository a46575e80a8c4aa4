#include "platform/trace.h"
#include "update/package_paths.h"
#include "update/page_names.h"
#include "update/suite_probes.h"
#include "update/update_workflow.h"
#include "util/version_order.h"

namespace vesker {

namespace {

constexpr const char* kNoVersionAnswer = "<ErrMsg>no Version</ErrMsg>";

}  // namespace

void UpdateWorkflow::StartCheck() {
    if (IsActingOnOffer()) {
        SetAside("check");
        return;
    }
    // A person asked: the foreground start, or the suite's user with "M".
    const bool personAsked = launchedWithArgument_ || manualRequestPending_;
    if (settings_.policy.updatesOff) {
        LeaveUpdatesToTheAdministrator(personAsked);
        return;
    }
    // An offer on show stays open to the user's "Update now" while the check runs.
    if (stage_ != WorkflowStage::Offered) stage_ = WorkflowStage::Checking;
    // So does its attempt; any other check begins one.
    if (stage_ == WorkflowStage::Checking) attempt_ = {};
    attempt_.Begin(AttemptStage::Check);
    transport_->StartCheck(personAsked);
}

// Updates are off by the administrator's policy: nothing is checked, and a person who asked
// is told why.
void UpdateWorkflow::LeaveUpdatesToTheAdministrator(bool personAsked) {
    platform::Trace("#Dudu#updates are managed by the administrator: no check");
    if (!personAsked) return;
    manualRequestPending_ = false;
    attempt_ = {};  // an attempt that ends before any check
    Fail(FailureReason::Policy);
}

void UpdateWorkflow::OnCheckRequested(const std::string& mode) {
    if (mode == "M" && stage_ == WorkflowStage::Downloaded) {
        // The person's answer is the offer that waits downloaded; the check that follows is set aside.
        view_.ShowPage(route::kNewVersion);
        view_.ShowWindow();
        return;
    }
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
    ArmRecheck();
    attempt_.End(AttemptStage::Check);
    // A person asked for this check: the foreground start or the suite's user.
    const bool askedFor = launchedWithArgument_ || manualRequestPending_;
    manualRequestPending_ = false;

    std::optional<Offer> offer = ReadOffer(answer);
    if (!offer) {
        platform::Trace("#Dudu#not have new version");
        if (answer.find(kNoVersionAnswer) == std::string::npos) {
            Fail(FailureReason::Post);
            return;
        }
        stage_ = WorkflowStage::Idle;
        infoReason_ = NoNewVersion{};
        view_.ShowPage(route::kInfo);
        return;
    }

    platform::Trace("#Dudu#have new version");
    attempt_.OfferRead(offer->version, offer->fullPackage);
    if (LeavesTheOfferToAnotherRun(askedFor)) return;
    if (!OfferIsVouchedFor(*offer)) return;
    offer_ = std::move(offer);
    const bool mayShowHere = (config_ && config_->quickCheck) || IsRunningFromTemp(folders_.program);
    // When no copy can take the offer over, it is shown here: it is never lost. No copy is made
    // while another run acts on an offer (it was left alone above).
    if (!mayShowHere && RelaunchFromTemp(askedFor)) return;
    if (IsHeldBackAsSkipped()) {
        stage_ = WorkflowStage::Idle;
        // Nothing is shown unasked; a person who asked learns there is nothing new for them.
        if (askedFor) {
            infoReason_ = NoNewVersion{};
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
    // The offer page names the version and size under its heading.
    view_.ShowOfferDetails(*offer_);
    view_.ShowPage(route::kNewVersion);
    RecordOfferShown();
}

void UpdateWorkflow::RecordOfferShown() {
    localProfile_.SetNewVer(offer_->version);
    localProfile_.SetCkSet("1");
    SaveLocalProfile();
}

bool UpdateWorkflow::RelaunchFromTemp(bool foreground) {
    if (!config_) return false;
    const PackagePaths paths = Paths();
    const std::wstring copyFolder = relauncher_->MakeCopy(paths.DownloadFolder(), PackageToResume(paths));
    if (copyFolder.empty() || !relauncher_->StartCopy(copyFolder, foreground)) return false;
    view_.End();
    return true;
}

// The package file of the offer when the local profile records the offer's digest for it (its
// download began in an earlier run); empty otherwise. An offer without digest has no package
// that could be told apart from another offer's.
std::string UpdateWorkflow::PackageToResume(const PackagePaths& paths) const {
    std::string storedDigest;
    localProfile_.GetMd5(storedDigest);
    if (!offer_ || offer_->md5.empty() || storedDigest != offer_->md5) return {};
    return paths.PackageFile(offer_->fileName);
}

}  // namespace vesker
