#include <chrono>

#include "platform/executable_path.h"
#include "platform/private_temp_folder.h"
#include "platform/process_control.h"
#include "platform/trace.h"
#include "platform/traced_text.h"
#include "update/package_paths.h"
#include "update/page_names.h"
#include "update/run_program.h"
#include "update/suite_probes.h"
#include "update/update_workflow.h"
#include "update/version_order.h"
#include "util/file_search.h"
#include "util/folders.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

constexpr const char* kNoVersionAnswer = "<ErrMsg>no Version</ErrMsg>";
constexpr int kHiddenWindow = 0;
constexpr const wchar_t* kForegroundArgument = L"show";
// How long an earlier copy is given to end before it is killed.
constexpr std::chrono::milliseconds kCopyEndGrace{3000};

// The file name of the running updater ("vesker-updater"), also once its file was deleted or
// replaced; empty when it cannot be told.
std::string ProgramFileName() {
    const std::string path = platform::ExecutablePath();
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// Where `folder`, when it lies inside `programFolder` (ending with "/"), is found in the copy of
// that folder at `copyFolder`; empty for a folder outside it or the program folder itself.
std::string CopiedFolder(const std::string& folder, const std::string& programFolder, const std::string& copyFolder) {
    if (folder.size() <= programFolder.size() || folder.compare(0, programFolder.size(), programFolder) != 0) return {};
    return copyFolder + "/" + folder.substr(programFolder.size());
}

}  // namespace

void UpdateWorkflow::StartCheck() {
    if (IsActingOnOffer()) {
        SetAside("check");
        return;
    }
    // An offer on show stays open to the user's "Update now" while the check runs.
    if (stage_ != WorkflowStage::Offered) stage_ = WorkflowStage::Checking;
    transport_->StartCheck();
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
    if (LeavesTheOfferToAnotherRun(askedFor)) return;
    if (!OfferIsVouchedFor(*offer)) return;
    offer_ = std::move(offer);
    const bool mayShowHere = (config_ && config_->quickCheck) || IsRunningFromTemp(folders_.program);
    // When no copy can take the offer over, it is shown here: it is never lost.
    if (!mayShowHere && RelaunchFromTemp(askedFor)) return;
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
    // The download folder outlives the copy: a package of this offer that a copy began stays
    // there for the next copy to resume; anything else in it goes.
    const PackagePaths paths = Paths();
    const std::string kept = PackageToResume(paths);
    if (!kept.empty()) platform::Trace("#Dudu#package kept to be resumed: " + platform::TracedText(kept));
    ClearDownloadFolder(paths.DownloadFolder(), kept);
    DeleteTree(L"./log");

    const std::wstring copyFolder = MakeTemporaryCopy();
    if (copyFolder.empty()) return false;
    // The copy finds the package in the installed updater's folder; what came along with the
    // folder's copy would only take room in the temporary folder.
    const std::string copiedDownloads =
        CopiedFolder(paths.DownloadFolder(), WideToAnsi(folders_.program), WideToAnsi(copyFolder));
    if (!copiedDownloads.empty()) DeleteTree(AnsiToWide(copiedDownloads));
    const std::wstring copyProgram = copyFolder + L"/" + AnsiToWide(ProgramFileName());
    const std::wstring arguments = foreground ? kForegroundArgument : L"";
    if (RunProgram(copyProgram, arguments, false, kHiddenWindow) != 0) {
        platform::Trace("#Dudu#relaunch failed: cannot start " + platform::TracedText(WideToAnsi(copyProgram)) + "; the offer is shown here");
        return false;
    }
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

// The updater's folder copied afresh to "VeskerUpdate" in the private temporary folder, after
// ending a copy that still runs from there; empty when that cannot be done.
std::wstring UpdateWorkflow::MakeTemporaryCopy() {
    const std::string tempFolder = platform::PrivateTempFolder();
    if (tempFolder.empty()) {
        platform::Trace("#Dudu#relaunch failed: no private temporary folder; the offer is shown here");
        return {};
    }
    const std::string programName = ProgramFileName();
    if (programName.empty()) {
        platform::Trace("#Dudu#relaunch failed: the updater's own file is unknown; the offer is shown here");
        return {};
    }
    const std::wstring copyFolder = AnsiToWide(tempFolder) + L"VeskerUpdate";
    const std::string copyProgram = WideToAnsi(copyFolder) + "/" + programName;
    if (!platform::EndProcesses(platform::ProcessesRunningProgram(copyProgram), kCopyEndGrace)) {
        platform::Trace("#Dudu#relaunch failed: the earlier copy does not end; the offer is shown here");
        return {};
    }
    DeleteTree(copyFolder);
    // The copy's result tells of its last entry only; the program file is what must be there.
    CopyTree(folders_.program, copyFolder, false);
    if (!FileExists(AnsiToWide(copyProgram)) || !RecordInstalledFolder(copyFolder, folders_.installed)) {
        platform::Trace("#Dudu#relaunch failed: cannot copy the updater to " + platform::TracedText(WideToAnsi(copyFolder)) +
                        "; the offer is shown here");
        return {};
    }
    return copyFolder;
}

}  // namespace vesker
