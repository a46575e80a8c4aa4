#include "update/page_names.h"
#include "update/suite_probes.h"
#include "update/update_workflow.h"

namespace vesker {

namespace {

constexpr unsigned kQuickCheckPeriodMs = 2000;
constexpr unsigned kTimedCheckPeriodMs = 240000;
constexpr unsigned kUnpackStepPeriodMs = 200;
constexpr unsigned kInstallStepPeriodMs = 1000;
constexpr unsigned kOtherPeriodMs = 1000;
// The stage timers stop stepping here; the worker's end shows 100.
constexpr int kLastEstimatedPercent = 80;
constexpr int kEstimatedStep = 10;

}  // namespace

unsigned UpdateWorkflow::StartTimer(unsigned id) {
    unsigned period = kOtherPeriodMs;
    if (id == kCheckTimer) {
        if (launchedWithArgument_ || IsRunningFromTemp(folders_.program)) {
            period = kQuickCheckPeriodMs;
        } else {
            period = kTimedCheckPeriodMs;
            if (config_ && config_->quickCheck) period = kQuickCheckPeriodMs;
        }
    } else if (id == kUnpackTimer) {
        period = kUnpackStepPeriodMs;
    } else if (id == kInstallTimer) {
        period = kInstallStepPeriodMs;
    }
    // Starting a timer again replaces the running one of the same id.
    KillTimer(id);
    timerSources_[id] = platform::AddRepeatingTimer(period, [this, id] { OnTimer(id); });
    timerId_ = id;
    return id;
}

bool UpdateWorkflow::StopTimer() {
    const bool running = IsTimerRunning(timerId_);
    KillTimer(timerId_);
    return running;
}

void UpdateWorkflow::KillTimer(unsigned id) {
    const auto timer = timerSources_.find(id);
    if (timer == timerSources_.end()) return;
    platform::RemoveTimer(timer->second);
    timerSources_.erase(timer);
}

void UpdateWorkflow::OnTimer(unsigned id) {
    if (id == kCheckTimer) {
        const UpdateMode mode = Mode();
        // In manual mode only a person's request checks; a foreground start is one.
        if (mode != UpdateMode::Manual || launchedWithArgument_) {
            StartCheck();
            if (!launchedWithArgument_ && DownloadsByItself(mode)) view_.HideWindow();
        }
        KillTimer(kCheckTimer);
    } else if (id == kUnpackTimer || id == kInstallTimer) {
        if (progressPercent_ < kLastEstimatedPercent) {
            progressPercent_ += kEstimatedStep;
            view_.ReportPhaseProgress(id == kUnpackTimer ? stage_word::kUnpack : stage_word::kInstall, progressPercent_);
        } else {
            KillTimer(id);
        }
    }
}

}  // namespace vesker
