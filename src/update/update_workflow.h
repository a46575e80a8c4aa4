#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/config_store.h"
#include "platform/main_loop.h"
#include "platform/run_lock.h"
#include "update/attempt_record.h"
#include "update/copy_relauncher.h"
#include "update/info_reason.h"
#include "update/offer.h"
#include "update/outcome_sender.h"
#include "update/package_paths.h"
#include "update/update_events.h"
#include "update/update_mode.h"
#include "update/updater_folders.h"
#include "update/updater_settings.h"
#include "update/vendor_keys.h"
#include "update/workflow_transport.h"
#include "update/workflow_view.h"

namespace vesker {

// Where the update stands.
enum class WorkflowStage {
    Idle,         // nothing under way (also after an answer without offer)
    Checking,     // a check is posted
    Offered,      // an offer is on the offer page
    Downloading,  // the package is being loaded
    Downloaded,   // the package lies verified on disk and waits for the user's go-ahead
    Unpacking,
    Installing,
    Finished,     // the setter ran and reported success
    Failed,       // the info page shows why
};
const char* StageName(WorkflowStage stage);

// Timer ids: the timed check, and the estimated progress of the unpack and install stages.
inline constexpr unsigned kCheckTimer = 1;
inline constexpr unsigned kUnpackTimer = 2;
inline constexpr unsigned kInstallTimer = 3;

class UpdateWorkflow;

// Carries calls from other threads onto the main loop; calls that arrive once the workflow
// is gone are dropped. Copies may be kept anywhere.
class WorkflowHandle {
public:
    void Deliver(UpdateEvent event) const;
    // Starts a check, as the timer does.
    void RequestCheck() const;
    UpdateEventSink Sink() const;

private:
    friend class UpdateWorkflow;
    WorkflowHandle(platform::TaskPosterRef poster, UpdateWorkflow* workflow) : poster_(std::move(poster)), workflow_(workflow) {}
    platform::TaskPosterRef poster_;
    UpdateWorkflow* workflow_;
};

// The update workflow: every decision from the timed check to the end of the install, taken
// on the main loop in the order the events arrive. It shows what it decides through the view,
// reaches the network through the transport and hands offers to a copy in the temporary folder
// through the relauncher; workers report back through its handle.
//
// The road of one update: StartCheck → OnCheckResponse (offer page, or a relaunch from the
// temporary copy) → the page's "download" → StartDownload → OnDownloadDone → StartUnpack →
// OnUnpackDone → StartInstall → OnInstallDone. Any failure on the way ends on the info page.
// With the vendor's keys configured, the offer's signed statement is checked as the answer
// arrives (OfferIsVouchedFor) and the package against it, on a worker, once it is downloaded
// (StartPackageCheck → OnPackageChecked).
//
// One run of a suite acts on an offer at a time: from the download to the end of the install a
// run holds the run lock of the installed updater's folder. A run that finds another one holding
// it leaves that run alone (never ends it, never touches its folders) and ends.
class UpdateWorkflow {
public:
    // `settings` are config/config.xml's, read at the updater's start; the installed folder holds
    // the user's profile.
    UpdateWorkflow(WorkflowView& view, std::unique_ptr<WorkflowTransport> transport,
                   std::unique_ptr<CopyRelauncher> relauncher, UpdaterFolders folders, UpdaterSettings settings);
    ~UpdateWorkflow();
    UpdateWorkflow(const UpdateWorkflow&) = delete;
    UpdateWorkflow& operator=(const UpdateWorkflow&) = delete;

    // Takes the settings in, refreshes config/local.xml, shows the loading page in the
    // foreground (a person asked) and arms the check timer. False, with nothing loaded or
    // written, when another run acts on an offer: this run has ended (LeavesTheOfferToAnotherRun).
    bool Start(bool foreground);
    // Stops the timers and the transfers; nothing more is shown after.
    void ShutDown();
    WorkflowHandle Handle() { return WorkflowHandle(poster_.Ref(), this); }

    // Events from the workers and the suite, in arrival order.
    void OnUpdateMessage(const UpdateEvent& event);
    // Another start asked for this run's window (it acts on an offer): it is shown, on the page
    // it is on.
    void BringForward();

    // Checks.
    void StartCheck();
    void OnCheckRequested(const std::string& mode);
    void OnCheckResponse(const std::string& answer);

    // What the pages report: the route now showing, and the user's choices.
    void OnPageShown(const std::string& route);
    void OnUpdateChosen();
    void OnDetailsChosen();
    void OnIgnoreChosen();
    void OnUpdateModeChosen(UpdateMode mode);

    // Stages.
    void StartDownload();
    void StartUnpack();
    void StartInstall();

    // Timers.
    unsigned StartTimer(unsigned id);
    bool StopTimer();
    void OnTimer(unsigned id);
    bool IsTimerRunning(unsigned id) const { return timerSources_.count(id) != 0; }
    // The period of a running timer, in milliseconds; 0 when it does not run.
    unsigned TimerPeriodMs(unsigned id) const;

    WorkflowStage Stage() const { return stage_; }
    const std::optional<Offer>& CurrentOffer() const { return offer_; }
    // What the info page shows, once it was shown.
    const std::optional<vesker::InfoReason>& InfoReason() const { return infoReason_; }
    bool LaunchedWithArgument() const { return launchedWithArgument_; }
    UpdateMode Mode() const;
    const UpdaterFolders& Folders() const { return folders_; }
    int ProgressPercent() const { return progressPercent_; }

private:
    void OnDownloadProgress(int percent);
    void OnDownloadDone();
    void OnUnpackDone();
    void OnInstallDone(int setterExitCode);
    void OnFailure(FailureReason reason);

    // Hands the offer to a copy of the updater started from the temporary folder, keeping a
    // package of this offer that an earlier copy began, and ends this run; false, with this run
    // going on, when the copy could not be made or started. The copy runs in the foreground
    // when a person asked for the check.
    bool RelaunchFromTemp(bool foreground);
    void ShowOffer();
    std::string PackageToResume(const PackagePaths& paths) const;
    bool IsHeldBackAsSkipped() const;
    void RecordOfferShown();
    void LeaveUpdatesToTheAdministrator(bool personAsked);
    // The vendor's signed statement of the offer holds (or no key is configured); otherwise the
    // update has ended on FailureReason::Signature.
    bool OfferIsVouchedFor(const Offer& offer);
    void StartPackageCheck();
    void OnPackageChecked(const PackageVerdict& verdict);
    void Fail(FailureReason reason);
    // The attempt ended on `outcome` ("installed" or a failure's page word): its report goes out
    // when <reportUrl> is configured.
    void ReportOutcome(const std::string& outcome);
    // Downloading, Downloaded, Unpacking, Installing: the offer is being acted on.
    bool IsActingOnOffer() const;
    void SetAside(const char* what);
    // True when another run of the suite holds the run lock: it is left alone and this run ends;
    // when a person asked for this run, the other run's window comes forward first.
    bool LeavesTheOfferToAnotherRun(bool personAsked);
    // The run lock follows the stage: taken on entering the stages that act on the offer,
    // given back on leaving them.
    void FollowStage(WorkflowStage before);
    PackagePaths Paths() const;
    void SaveLocalProfile();
    void KillTimer(unsigned id);
    unsigned StartTimer(unsigned id, unsigned periodMs);
    // In the background with CHECK_HOURS, the check timer is armed for the next check.
    void ArmRecheck();

    WorkflowView& view_;
    std::unique_ptr<WorkflowTransport> transport_;
    std::unique_ptr<CopyRelauncher> relauncher_;
    const UpdaterFolders folders_;
    std::string localProfilePath_;
    ConfigStore localProfile_;
    const UpdaterSettings settings_;
    const UpdaterSettings* config_ = nullptr;  // the settings once Start took them in
    bool launchedWithArgument_ = false;

    // The stage: reads as a WorkflowStage; each assignment goes through FollowStage.
    class StageField {
    public:
        explicit StageField(UpdateWorkflow& owner) : owner_(owner) {}
        StageField(const StageField&) = delete;
        StageField& operator=(const StageField&) = delete;
        StageField& operator=(WorkflowStage stage);
        operator WorkflowStage() const { return value_; }

    private:
        UpdateWorkflow& owner_;
        WorkflowStage value_ = WorkflowStage::Idle;
    };

    platform::RunLock runLock_;
    StageField stage_{*this};
    std::optional<Offer> offer_;
    std::string packageFile_;    // the package of the offer, once its download started
    bool resumedDownload_ = false;  // the download went on from bytes already on disk
    VendorKeys vendorKeys_;      // from the settings: with any, only signed offers are installed
    std::optional<signing::OfferStatement> statement_;  // the offer's statement, once it held
    std::optional<vesker::InfoReason> infoReason_;  // what the info page shows
    bool manualRequestPending_ = false;  // the suite's user asked for the check under way
    int progressPercent_ = 0;
    AttemptRecord attempt_;  // the attempt under way, from its check on
    OutcomeSender outcomeSender_;

    struct RunningTimer {
        unsigned source;  // the main loop's
        unsigned periodMs;
    };
    std::map<unsigned, RunningTimer> timerSources_;  // by timer id
    unsigned timerId_ = 0;                       // the timer started last
    bool shutDown_ = false;
    platform::OwnedTaskPoster poster_;  // last: waiting tasks go before the rest does
};

}  // namespace vesker
