/*
 * Runs the dialog's repeating timers on the main loop, keyed by id in timerSources_. StartTimer
 * picks each id's period and replaces any running timer of that id, OnTimer handles the ticks, and
 * KillTimer removes a timer. The check timer acts once and is then killed, while the unpack and
 * install timers step the shown percent.
 */
#include "app/updater_dialog.h"

#include "platform/main_loop.h"
#include "update/suite_probes.h"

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

unsigned UpdaterDialog::StartTimer(unsigned id) {
    unsigned period = kOtherPeriodMs;
    if (id == kCheckTimer) {
        // A run with an argument, or one running from temp, checks after 2 s. Any other run waits
        // 240 s unless the config's Mot value is "1".
        if (launchedWithArgument || IsRunningFromTemp(programFolder)) {
            period = kQuickCheckPeriodMs;
        } else {
            period = kTimedCheckPeriodMs;
            if (configStore && configStore->GetMot() == "1") period = kQuickCheckPeriodMs;
        }
    } else if (id == kUnpackTimer) {
        period = kUnpackStepPeriodMs;
    } else if (id == kInstallTimer) {
        period = kInstallStepPeriodMs;
    }
    // Starting a timer again replaces the running one of the same id.
    KillTimer(id);
    timerSources_[id] = platform::AddRepeatingTimer(period, [this, id] { OnTimer(id); });
    // StopTimer acts only on this id, so it stops the last timer started.
    timerId = id;
    return id;
}

bool UpdaterDialog::StopTimer() {
    const bool running = IsTimerRunning(timerId);
    KillTimer(timerId);
    return running;
}

void UpdaterDialog::KillTimer(unsigned id) {
    const auto timer = timerSources_.find(id);
    if (timer == timerSources_.end()) return;
    platform::RemoveTimer(timer->second);
    timerSources_.erase(timer);
}

void UpdaterDialog::OnTimer(unsigned id) {
    if (id == kCheckTimer) {
        const std::string autoSet = AutoSet();
        if (autoSet != "3") {
            if (httpClient) httpClient->StartUpdateCheck();
            if (!launchedWithArgument && (autoSet == "0" || autoSet == "1")) ShowAndRaise(SW_HIDE);
        }
        // Killed after its first tick, so each StartTimer gives a single check.
        KillTimer(kCheckTimer);
    } else if (id == kUnpackTimer || id == kInstallTimer) {
        // Starting at 0, the ticks show 10, 20 … 80, and the ninth tick kills the timer.
        if (progressPercent < kLastEstimatedPercent) {
            progressPercent += kEstimatedStep;
            ReportPhaseProgress(id == kUnpackTimer ? "unpress" : "install", progressPercent);
        } else {
            KillTimer(id);
        }
    }
}

}  // namespace vesker
