#include "app/updater_dialog.h"

#include "app/suite_commands.h"
#include "pipe/pipe_server.h"
#include "platform/main_loop.h"
#include "update/local_profile.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

std::atomic<UpdaterDialog*> currentDialog{nullptr};
std::atomic<std::uint64_t> lastSerial{0};

}  // namespace

UpdaterDialog* CurrentDialog() { return currentDialog.load(); }

UpdaterDialog::UpdaterDialog(platform::DesktopHosts hosts, std::wstring programFolder)
    : hosts_(std::move(hosts)), programFolder(std::move(programFolder)), serial_(++lastSerial) {}

UpdaterDialog::~UpdaterDialog() {
    StopAllWork();
    hosts_.page->SetEventSink(static_cast<platform::PageEvents*>(nullptr));
    hosts_.window->SetEventSink(static_cast<platform::WindowEvents*>(nullptr));
}

bool UpdaterDialog::OnInitDialog(const std::vector<std::string>& commandLine) {
    hosts_.window->SetEventSink(static_cast<platform::WindowEvents*>(this));
    hosts_.page->SetEventSink(static_cast<platform::PageEvents*>(this));
    hosts_.window->SetTitle("Vesker Upgrade");

    httpClient = HttpClient::Create(programFolder);
    httpClient->Init(programFolder);
    httpClient->SetStatusCallback(ReportStatus);
    currentDialog = this;

    const std::string ansiFolder = WideToAnsi(programFolder);
    localProfilePath = ansiFolder + "config/local.xml";
    localProfile = std::make_unique<ConfigStore>();
    configPath = ansiFolder + "config/config.xml";
    configStore = std::make_unique<ConfigStore>();
    configStore->Load(configPath);
    RefreshLocalProfile(*localProfile, localProfilePath, configStore.get(), programFolder);

    if (commandLine.size() >= 2) {
        NavigateToPage(L"home.html#/loading");
        launchedWithArgument = true;
    }
    if (!launchedWithArgument && httpClient) StartPipeServer(std::make_shared<SuiteCommands>(httpClient));
    StartTimer(kCheckTimer);
    return true;
}

void UpdaterDialog::ShowAndRaise(int showCommand) {
    if (showCommand == SW_SHOW) {
        hosts_.window->Show();
    } else if (showCommand == SW_HIDE) {
        hosts_.window->Hide();
    }
}

void UpdaterDialog::CancelDialog() {
    if (ended_) return;
    ended_ = true;
    StopAllWork();
    hosts_.window->Close();
    if (endRoutine_) endRoutine_();
}

void UpdaterDialog::StopAllWork() {
    // Events still on their way find no dialog and are dropped.
    if (currentDialog.load() == this) currentDialog = nullptr;
    for (const auto& timer : timerSources_) platform::RemoveTimer(timer.second);
    timerSources_.clear();
    // A download still running stops quietly; its partial file stays for the next run.
    if (httpClient) httpClient->Shutdown();
}

void UpdaterDialog::OnCloseButton() {
    if (launchedWithArgument) {
        CancelDialog();
    } else {
        ShowAndRaise(SW_HIDE);
    }
}

void UpdaterDialog::OnMinimiseButton() { hosts_.window->Minimise(); }

void UpdaterDialog::OnWindowClose() { CancelDialog(); }

std::string UpdaterDialog::AutoSet() const {
    std::string autoSet;
    if (localProfile) localProfile->GetAutoSet(autoSet);
    return autoSet;
}

void UpdaterDialog::SaveLocalProfile() { localProfile->Save(localProfilePath); }

}  // namespace vesker
