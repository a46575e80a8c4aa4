#include "archive/archive_unpack.h"
#include "platform/file_attributes.h"
#include "platform/trace.h"
#include "platform/traced_text.h"
#include "update/page_names.h"
#include "update/run_program.h"
#include "update/update_workflow.h"
#include "util/file_search.h"
#include "util/text_codec.h"
#include "util/thread_start.h"

namespace vesker {

namespace {

constexpr int kHiddenWindow = 0;
constexpr int kSetterDidNotStart = -1;  // RunProgram's answer

// Extracts the verified package into the work folder. Nothing opened, a refused archive,
// nothing written or an entry that could not be written is a failed unpack.
void UnpackWorker(const std::string& packageFile, const std::string& workFolder, const WorkflowHandle& handle) {
    const UnpackResult result = UnpackArchive(packageFile, workFolder);
    if (result.opened && !result.refused && result.extracted > 0 && result.failed == 0) {
        handle.Deliver(UnpackDone{});
        return;
    }
    platform::Trace("#Dudu#unpack failed: " + platform::TracedText(packageFile));
    handle.Deliver(Failure{FailureReason::Unpack});
}

// Makes the setter runnable (packages made without Unix modes bring it without the execute
// bit); false when there is none.
bool PrepareSetter(const std::string& setterPath) {
    if (!FileExists(AnsiToWide(setterPath))) {
        platform::Trace("#Dudu#setter missing: " + platform::TracedText(setterPath));
        return false;
    }
    platform::MakeExecutable(setterPath);
    return true;
}

// Runs a differential package's setter with "-diffupdate" and waits for its end, which it
// reports with the setter's exit code.
void InstallWorker(const std::string& setterPath, const WorkflowHandle& handle) {
    if (PrepareSetter(setterPath)) {
        const int exitCode = RunProgram(AnsiToWide(setterPath), L"-diffupdate", true, kHiddenWindow);
        if (exitCode != kSetterDidNotStart) {
            handle.Deliver(InstallDone{exitCode});
            return;
        }
        platform::Trace("#Dudu#setter did not start: " + platform::TracedText(setterPath));
    }
    handle.Deliver(Failure{FailureReason::Install});
}

}  // namespace

void UpdateWorkflow::StartUnpack() {
    stage_ = WorkflowStage::Unpacking;
    attempt_.Begin(AttemptStage::Unpack);
    progressPercent_ = 0;
    if (!StartThread([packageFile = packageFile_, workFolder = Paths().WorkFolder(), handle = Handle()] {
            UnpackWorker(packageFile, workFolder, handle);
        })) {
        platform::Trace("#Dudu#unpack failed: no thread for it");
        Fail(FailureReason::Unpack);
        return;
    }
    StartTimer(kUnpackTimer);
}

void UpdateWorkflow::OnUnpackDone() {
    if (stage_ != WorkflowStage::Unpacking) return;
    progressPercent_ = 100;
    view_.ReportPhaseProgress(stage_word::kUnpack, progressPercent_);
    StopTimer();
    StartInstall();
}

void UpdateWorkflow::StartInstall() {
    stage_ = WorkflowStage::Installing;
    attempt_.Begin(AttemptStage::Install);
    progressPercent_ = 0;
    const std::string setterPath = Paths().SetterPath();
    if (offer_ && offer_->fullPackage) {
        // The full setup replaces the suite, this updater included: it is started and left to run.
        if (PrepareSetter(setterPath) && RunProgram(AnsiToWide(setterPath), L"", false, kHiddenWindow) == 0) {
            stage_ = WorkflowStage::Finished;
            ReportOutcome(kInstalledOutcome);
            view_.End();
        } else {
            Fail(FailureReason::Install);
        }
        return;
    }
    if (!StartThread([setterPath, handle = Handle()] { InstallWorker(setterPath, handle); })) {
        platform::Trace("#Dudu#install failed: no thread for it");
        Fail(FailureReason::Install);
        return;
    }
    StartTimer(kInstallTimer);
}

void UpdateWorkflow::OnInstallDone(int setterExitCode) {
    if (stage_ != WorkflowStage::Installing) return;
    attempt_.SetterEnded(setterExitCode);
    if (setterExitCode != 0) {
        platform::Trace("#Dudu#setter ended with " + std::to_string(setterExitCode) + ": " +
                        platform::TracedText(Paths().SetterPath()));
        Fail(FailureReason::Install);
        return;
    }
    progressPercent_ = 100;
    view_.ReportPhaseProgress(stage_word::kInstall, progressPercent_);
    StopTimer();
    stage_ = WorkflowStage::Finished;
    ReportOutcome(kInstalledOutcome);
    if (DownloadsByItself(Mode())) view_.End();
}

}  // namespace vesker
