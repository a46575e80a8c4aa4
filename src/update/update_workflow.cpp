/*
 * Runs the workflow's start and shutdown, dispatches every event to its handler, handles failures
 * and provides the small helpers around the local profile. Work from other threads arrives through
 * WorkflowHandle, which posts a task onto the main loop, so handlers run only there. Start takes
 * in the settings and the profile, sends any kept outcome reports and arms the check timer.
 * ShutDown, which the destructor also runs, removes the timers and stops the transport once.
 */
#include "update/update_workflow.h"

#include <utility>

#include "platform/trace.h"
#include "update/local_profile.h"
#include "update/page_names.h"
#include "update/vendor_keys.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

// Dispatches each kind of event to its handler.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Spelled out for compilers without C++20's deduction for aggregates (clang before 17).
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

// Names used in trace lines; the empty text after the switch is reached only by a value outside
// the enum.
const char* StageName(WorkflowStage stage) {
    switch (stage) {
    case WorkflowStage::Idle: return "idle";
    case WorkflowStage::Checking: return "checking";
    case WorkflowStage::Offered: return "offered";
    case WorkflowStage::Downloading: return "downloading";
    case WorkflowStage::Downloaded: return "downloaded";
    case WorkflowStage::Unpacking: return "unpacking";
    case WorkflowStage::Installing: return "installing";
    case WorkflowStage::Finished: return "finished";
    case WorkflowStage::Failed: return "failed";
    }
    return "";
}

void WorkflowHandle::Deliver(UpdateEvent event) const {
    // The event is moved into the task, and the workflow pointer is used only when that task runs
    // on the main loop.
    poster_.Post([workflow = workflow_, event = std::move(event)] { workflow->OnUpdateMessage(event); });
}

void WorkflowHandle::RequestCheck() const {
    poster_.Post([workflow = workflow_] { workflow->StartCheck(); });
}

UpdateEventSink WorkflowHandle::Sink() const {
    // The sink holds its own copy of the handle, so it can outlive the call that made it.
    return [handle = *this](UpdateEvent event) { handle.Deliver(std::move(event)); };
}

UpdateWorkflow::UpdateWorkflow(WorkflowView& view, std::unique_ptr<WorkflowTransport> transport,
                               std::unique_ptr<CopyRelauncher> relauncher, UpdaterFolders folders, UpdaterSettings settings)
    : view_(view),
      transport_(std::move(transport)),
      relauncher_(std::move(relauncher)),
      folders_(std::move(folders)),
      settings_(std::move(settings)),
      runLock_(folders_.RunLockFile()),
      outcomeSender_(settings_.reportUrl, folders_.OutcomeQueueFile(), settings_.transfer) {
    // The transport gets the handle's sink at once, so every event it reports reaches the workflow
    // through the main loop.
    transport_->SetEventSink(Handle().Sink());
}

UpdateWorkflow::~UpdateWorkflow() { ShutDown(); }

bool UpdateWorkflow::Start(bool foreground) {
    // Recorded before the lock test, so it holds even for a run that ends at once.
    launchedWithArgument_ = foreground;
    // Not even the profile is touched while another run acts on an offer.
    if (LeavesTheOfferToAnotherRun(foreground)) return false;
    // config_ is null until this point; from here on it points at the member settings, which Paths
    // passes on.
    config_ = &settings_;
    vendorKeys_ = settings_.vendorKeys;
    // A copy in the temporary folder keeps the user's choices in the installed updater's profile.
    localProfilePath_ = WideToAnsi(folders_.installed) + "config/local.xml";
    RefreshLocalProfile(localProfile_, localProfilePath_, config_, folders_.installed);
    outcomeSender_.SendKept();

    if (foreground) view_.ShowPage(route::kLoading);
    // The check itself starts when the timer fires, not here.
    StartTimer(kCheckTimer);
    return true;
}

void UpdateWorkflow::ShutDown() {
    // Guarded so that the destructor's call after an explicit ShutDown does nothing.
    if (shutDown_) return;
    shutDown_ = true;
    // Each running timer's main-loop source is removed before the map is emptied.
    for (const auto& timer : timerSources_) platform::RemoveTimer(timer.second.source);
    timerSources_.clear();
    // A download still running stops quietly; its partial file stays for the next run.
    transport_->ShutDown();
}

void UpdateWorkflow::OnUpdateMessage(const UpdateEvent& event) {
    // Events posted before ShutDown but handled after it are dropped here.
    if (shutDown_) return;
    std::visit(Overloaded{
                   [this](const DownloadProgress& progress) { OnDownloadProgress(progress.percent); },
                   [this](const CheckResponse& response) { OnCheckResponse(response.answer); },
                   [this](const DownloadDone&) { OnDownloadDone(); },
                   [this](const PackageChecked& checked) { OnPackageChecked(checked.verdict); },
                   [this](const UnpackDone&) { OnUnpackDone(); },
                   [this](const InstallDone& done) { OnInstallDone(done.setterExitCode); },
                   [this](const CheckRequested& request) { OnCheckRequested(request.mode); },
                   [this](const Failure& failure) { OnFailure(failure.reason); },
               },
               event);
}

void UpdateWorkflow::OnFailure(FailureReason reason) {
    if (reason == FailureReason::Post) {
        // The pending flag is cleared on every post failure, whichever branch follows. With the
        // stage at Offered, a failed timed check is only traced, while a failed check the user
        // asked for goes to the info page.
        const bool askedFor = std::exchange(manualRequestPending_, false);
        // A check that fails while the offer is acted on changes nothing of it; nor does one
        // that nobody asked for while the offer is on show.
        if (IsActingOnOffer() || (stage_ == WorkflowStage::Offered && !askedFor)) {
            SetAside("check failure");
            return;
        }
    }
    Fail(reason);
}

void UpdateWorkflow::Fail(FailureReason reason) {
    // The unpack and install timers only estimate progress; they are stopped so that no estimate
    // goes on after the failure. The check timer is left running.
    KillTimer(kUnpackTimer);
    KillTimer(kInstallTimer);
    // The assignment goes through StageField, so leaving an acting stage gives back the run lock.
    stage_ = WorkflowStage::Failed;
    infoReason_ = reason;
    view_.ShowPage(route::kInfo);
    ReportOutcome(PageWord(reason));
}

bool UpdateWorkflow::IsActingOnOffer() const {
    return stage_ == WorkflowStage::Downloading || stage_ == WorkflowStage::Downloaded ||
           stage_ == WorkflowStage::Unpacking || stage_ == WorkflowStage::Installing;
}

void UpdateWorkflow::SetAside(const char* what) {
    platform::Trace(std::string("#Dudu#") + what + " set aside while " + StageName(stage_));
}

// Read from the profile on every call, so a saved choice takes effect at once; an absent autoset
// reads as Notify.
UpdateMode UpdateWorkflow::Mode() const {
    std::string autoSet;
    localProfile_.GetAutoSet(autoSet);
    return ParseUpdateMode(autoSet);
}

// Built afresh on each call from the program and installed folders, the settings pointer and the
// profile.
PackagePaths UpdateWorkflow::Paths() const {
    return PackagePaths(WideToAnsi(folders_.program), WideToAnsi(folders_.installed), config_,
                        &localProfile_);
}

// Writes to the path set in Start, which is the installed updater's profile, even when the run is
// from the temporary copy.
void UpdateWorkflow::SaveLocalProfile() { localProfile_.Save(localProfilePath_); }

}  // namespace vesker
