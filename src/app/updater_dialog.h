#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "net/http_client.h"
#include "platform/desktop/host_factory.h"
#include "platform/page_host.h"
#include "platform/window_host.h"
#include "update/update_events.h"
#include "util/program_folder.h"

namespace vesker {

// Show commands of ShowAndRaise.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

// Timer ids.
inline constexpr unsigned kCheckTimer = 1;
inline constexpr unsigned kUnpackTimer = 2;
inline constexpr unsigned kInstallTimer = 3;

// The hub of the updater: owns the stores, the HTTP client and the window for the whole run
// and takes every decision of the update workflow on the main loop. Workers reach it only
// through update events (ReportStatus, PostUpdateEvent), never directly.
//
// Its operations live beside the concern they serve: timers in app/, the page bridge and
// the page events in web/, the check, download, unpack and install stages in update/.
class UpdaterDialog : public platform::PageEvents, public platform::WindowEvents {
public:
    explicit UpdaterDialog(platform::DesktopHosts hosts, std::wstring programFolder = GetProgramFolder());
    ~UpdaterDialog() override;
    UpdaterDialog(const UpdaterDialog&) = delete;
    UpdaterDialog& operator=(const UpdaterDialog&) = delete;

    // Wires everything together; `commandLine` holds the program name and its arguments.
    // Any argument means foreground mode. Always true.
    bool OnInitDialog(const std::vector<std::string>& commandLine);
    // Called once the dialog is over (cancelled or closed): the owner ends its main loop.
    void SetEndRoutine(std::function<void()> routine) { endRoutine_ = std::move(routine); }
    bool HasEnded() const { return ended_; }

    void ShowAndRaise(int showCommand);
    // Ends the dialog and with it the process.
    void CancelDialog();

    // Window events.
    void OnCloseButton() override;
    void OnMinimiseButton() override;
    void OnWindowClose() override;

    // Timers (dialog_timers.cpp).
    unsigned StartTimer(unsigned id);
    bool StopTimer();
    void OnTimer(unsigned id);

    // Page bridge (web/web_view_bridge.cpp).
    void NavigateToPage(const std::wstring& page);
    bool RunPageScript(const std::wstring& script);
    void ReportPhaseProgress(const std::string& stage, int percent);
    void OnDocumentComplete() override;
    void OnBeforeNavigate() override;

    // Page events (web/page_events.cpp).
    void OnPageClick(const std::string& elementId) override;
    void OnTitleChange(const std::string& title) override;

    // Update events (update/update_events.cpp): takes over the event's data, then handles it.
    void ReceiveUpdate(const UpdateEventData& event);
    int OnUpdateMessage(int code);

    // Check controller (update/check_controller.cpp).
    void OnCheckResponse();
    void RelaunchFromTemp();

    // Package download (update/package_download.cpp).
    void StartDownload();

    // Unpack and install (update/install_stages.cpp).
    void StartUnpack();
    void StartInstall();

    // State, for the workflow's parts and for tests.
    std::uint64_t Serial() const { return serial_; }
    const std::wstring& ProgramFolder() const { return programFolder; }
    bool LaunchedWithArgument() const { return launchedWithArgument; }
    ConfigStore& LocalProfile() { return *localProfile; }
    const std::string& LocalProfilePath() const { return localProfilePath; }
    ConfigStore* Configuration() { return configStore.get(); }
    const std::string& MessageText() const { return messageText; }
    void SetMessageText(std::string text) { messageText = std::move(text); }
    int ProgressPercent() const { return progressPercent; }
    bool FullPackageOffered() const { return isFullPackage; }
    std::shared_ptr<HttpClient> Client() const { return httpClient; }
    bool IsTimerRunning(unsigned id) const { return timerSources_.count(id) != 0; }

private:
    void KillTimer(unsigned id);
    // Takes the dialog off the process: no more events, timers or transfers.
    void StopAllWork();
    // The update mode of the local profile ("0" … "3"; empty when missing).
    std::string AutoSet() const;
    void SaveLocalProfile();
    bool VerifyDownloadedPackage();
    void HandleDownloadDone();

    platform::DesktopHosts hosts_;
    std::wstring programFolder;
    std::string localProfilePath;
    std::string configPath;
    std::unique_ptr<ConfigStore> localProfile;
    std::unique_ptr<ConfigStore> configStore;
    bool isFullPackage = false;
    std::shared_ptr<HttpClient> httpClient;
    std::string messageText;
    int progressPercent = 0;
    unsigned timerId = 0;
    bool launchedWithArgument = false;

    // The package of the offer being downloaded, and whether it lies complete on disk
    // waiting for the user's go-ahead.
    struct PackageDownload {
        std::string localFile;
        std::string digest;
        bool ready = false;
    };
    PackageDownload package_;
    // A second transfer into the same file would corrupt it; one runs at a time.
    bool downloadUnderWay_ = false;

    std::map<unsigned, unsigned> timerSources_;  // timer id → main-loop source
    std::function<void()> endRoutine_;
    bool ended_ = false;
    const std::uint64_t serial_;
};

// The one dialog of the process; null before OnInitDialog and once the dialog has ended.
UpdaterDialog* CurrentDialog();

}  // namespace vesker
