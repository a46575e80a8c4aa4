#include <random>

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
constexpr unsigned kHourMs = 3600 * 1000;
// Checks that come back are spread by up to this share of their period, so that a fleet
// started together does not check in step.
constexpr double kRecheckSpread = 0.1;
// The stage timers stop stepping here; the worker's end shows 100.
constexpr int kLastEstimatedPercent = 80;
constexpr int kEstimatedStep = 10;

// The period of the checks that come back: `hours`, stretched by a random share of up to 10 %.
unsigned RecheckPeriodMs(int hours) {
    static std::mt19937 spread{std::random_device{}()};
    const double stretch = 1.0 + std::uniform_real_distribution<double>(0.0, kRecheckSpread)(spread);
    return static_cast<unsigned>(hours * static_cast<double>(kHourMs) * stretch);
}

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
    return StartTimer(id, period);
}

unsigned UpdateWorkflow::StartTimer(unsigned id, unsigned periodMs) {
    // Starting a timer again replaces the running one of the same id.
    KillTimer(id);
    timerSources_[id] = {platform::AddRepeatingTimer(periodMs, [this, id] { OnTimer(id); }), periodMs};
    timerId_ = id;
    return id;
}

// The background updater checks again every CHECK_HOURS, counted from its last check.
void UpdateWorkflow::ArmRecheck() {
    if (launchedWithArgument_ || settings_.checkHours <= 0) return;
    StartTimer(kCheckTimer, RecheckPeriodMs(settings_.checkHours));
}

unsigned UpdateWorkflow::TimerPeriodMs(unsigned id) const {
    const auto timer = timerSources_.find(id);
    return timer == timerSources_.end() ? 0 : timer->second.periodMs;
}

bool UpdateWorkflow::StopTimer() {
    const bool running = IsTimerRunning(timerId_);
    KillTimer(timerId_);
    return running;
}

void UpdateWorkflow::KillTimer(unsigned id) {
    const auto timer = timerSources_.find(id);
    if (timer == timerSources_.end()) return;
    platform::RemoveTimer(timer->second.source);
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
        ArmRecheck();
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
