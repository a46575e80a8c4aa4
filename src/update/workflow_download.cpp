#include <cstdio>
#include <string>

#include "platform/trace.h"
#include "platform/traced_text.h"
#include "update/page_names.h"
#include "update/update_workflow.h"
#include "util/files.h"
#include "util/folders.h"
#include "util/text_codec.h"

namespace vesker {

void UpdateWorkflow::StartDownload() {
    // The user's go-ahead after a download on its own: the package is already here.
    if (stage_ == WorkflowStage::Downloaded) {
        view_.ReportPhaseProgress(stage_word::kDownload, 100);
        StartUnpack();
        return;
    }
    if (stage_ != WorkflowStage::Offered) {
        SetAside("download");
        return;
    }
    // Another run may share the download folder (both showing offers in place): it is left alone.
    // Outside the automatic modes a download starts only when a person chose it.
    if (LeavesTheOfferToAnotherRun(launchedWithArgument_ || !DownloadsByItself(Mode()))) return;
    const PackagePaths paths = Paths();
    std::string storedDigest;
    localProfile_.GetMd5(storedDigest);
    // A package of another offer may lie in the folder; it must not be resumed from.
    if (!storedDigest.empty() && storedDigest != offer_->md5) DeleteTree(AnsiToWide(paths.DownloadFolder()));
    MakeFolder(paths.DownloadFolder());

    packageFile_ = paths.PackageFile(offer_->fileName);
    if (packageFile_.empty()) {
        platform::Trace("#Dudu#package name refused: '" + platform::TracedText(offer_->fileName) + "'");
        Fail(FailureReason::Download);
        return;
    }
    localProfile_.SetMd5(offer_->md5);
    SaveLocalProfile();
    double lengthOnDisk = 0;
    resumedDownload_ = GetFileLength(packageFile_, &lengthOnDisk) && lengthOnDisk > 0;
    if (resumedDownload_) {
        platform::Trace("#Dudu#resuming the package after " + std::to_string(static_cast<long long>(lengthOnDisk)) +
                        " bytes: " + packageFile_);
    }
    if (!transport_->StartDownload(offer_->DownloadUrl(), packageFile_)) {
        Fail(FailureReason::Download);
        return;
    }
    stage_ = WorkflowStage::Downloading;
    attempt_.Begin(AttemptStage::Download);
    attempt_.TransferStarted(packageFile_, static_cast<std::uint64_t>(lengthOnDisk));
}

void UpdateWorkflow::OnDownloadProgress(int percent) {
    if (stage_ != WorkflowStage::Downloading) return;
    progressPercent_ = percent;
    view_.ReportPhaseProgress(stage_word::kDownload, percent);
}

void UpdateWorkflow::OnDownloadDone() {
    if (stage_ != WorkflowStage::Downloading) return;
    attempt_.TransferEnded();
    progressPercent_ = 100;
    view_.ReportPhaseProgress(stage_word::kDownload, progressPercent_);
    StartPackageCheck();
}

// The package must match the digest its offer names (a transfer gone wrong), then be the bytes
// the vendor signed when the configuration names the vendor's keys.
void UpdateWorkflow::OnPackageChecked(const PackageVerdict& verdict) {
    if (stage_ != WorkflowStage::Downloading) return;
    attempt_.End(AttemptStage::Verify);
    const std::string package = platform::TracedText(packageFile_);
    if (verdict.outcome != PackageVerdict::Outcome::Accepted) {
        const bool notVerified = verdict.outcome == PackageVerdict::Outcome::NotVerified;
        if (verdict.outcome == PackageVerdict::Outcome::DigestDiffers)
            platform::Trace("#Dudu#package digest mismatch: " + package);
        else if (notVerified)
            platform::Trace("#Dudu#package signature refused: " + verdict.why + ": " + package);
        else
            platform::Trace("#Dudu#package unreadable: " + verdict.why + ": " + package);
        std::remove(packageFile_.c_str());
        // Bytes left from an earlier run may be what spoilt it: the package comes once more, whole.
        if (resumedDownload_ && transport_->StartDownload(offer_->DownloadUrl(), packageFile_)) {
            platform::Trace("#Dudu#loading the package afresh: " + package);
            resumedDownload_ = false;
            attempt_.Begin(AttemptStage::Download);
            attempt_.TransferStarted(packageFile_, 0);
            return;
        }
        Fail(notVerified ? FailureReason::Signature : FailureReason::Download);
        return;
    }
    if (vendorKeys_.configured && !offer_->signature.empty()) platform::Trace("#Dudu#package signature holds: " + package);
    if (statement_) platform::Trace("#Dudu#package matches its statement: " + package);
    if (Mode() == UpdateMode::DownloadThenAsk) {
        // Downloaded on its own; the user decides on the installation.
        stage_ = WorkflowStage::Downloaded;
        view_.ShowPage(route::kNewVersion);
        RecordOfferShown();
        view_.ShowWindow();
        return;
    }
    StartUnpack();
}

}  // namespace vesker
