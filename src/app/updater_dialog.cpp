#include "app/updater_dialog.h"

#include "app/suite_commands.h"
#include "pipe/pipe_server.h"
#include "platform/process_spawn.h"
#include "stats/stats_environment.h"
#include "update/http_transport.h"
#include "update/suite_probes.h"
#include "update/temp_copy_relauncher.h"
#include "util/text_codec.h"
#include "web/page_scripts.h"

namespace vesker {

UpdaterDialog::UpdaterDialog(platform::DesktopHosts hosts, std::wstring programFolder)
    : hosts_(std::move(hosts)), programFolder_(std::move(programFolder)), pages_(hosts_.page, programFolder_) {}

UpdaterDialog::~UpdaterDialog() {
    if (workflow_) workflow_->ShutDown();
    hosts_.page->SetEventSink(static_cast<platform::PageEvents*>(nullptr));
    hosts_.window->SetEventSink(static_cast<platform::WindowEvents*>(nullptr));
}

bool UpdaterDialog::OnInitDialog(const std::vector<std::string>& commandLine) {
    hosts_.window->SetEventSink(static_cast<platform::WindowEvents*>(this));
    hosts_.page->SetEventSink(static_cast<platform::PageEvents*>(this));
    hosts_.window->SetTitle("Vesker Upgrade");

    const UpdaterFolders folders = UpdaterFolders::For(programFolder_);
    // config/config.xml is read here, once, for the whole run.
    const UpdaterSettings settings = LoadUpdaterSettings(folders.program);
    workflow_ = std::make_unique<UpdateWorkflow>(*this, std::make_unique<HttpTransport>(folders, settings),
                                                 std::make_unique<TempCopyRelauncher>(folders), folders, settings);
    // Watched before the workflow can take the run lock, whose holder other starts may ask.
    comeForwardWatch_ = std::make_unique<platform::ComeForwardWatch>([this] { workflow_->BringForward(); });
    const bool foreground = commandLine.size() >= 2;
    // Another run acts on an offer: this one has ended, without a socket or anything else.
    if (!workflow_->Start(foreground)) return true;
    if (!foreground) {
        // The statistics tell of the installed suite, also when a copy sends them.
        SetStatsEnvironment({SystemStatsEnvironment().secondsSinceEpoch, [folder = folders.installed] { return folder; }});
        StartPipeServer(std::make_shared<SuiteCommands>(workflow_->Handle(), settings));
    }
    // A copy whose folder a later relaunch took away ends instead of serving from nowhere.
    if (IsRunningFromTemp(programFolder_)) copyFolderWatch_.Start(WideToAnsi(programFolder_), [this] { CancelDialog(); });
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
    copyFolderWatch_.Stop();
    // Events still on their way are dropped; a running download stops and keeps its partial file.
    if (workflow_) workflow_->ShutDown();
    hosts_.window->Close();
    if (endRoutine_) endRoutine_();
}

void UpdaterDialog::OnCloseButton() {
    if (LaunchedWithArgument()) {
        CancelDialog();
    } else {
        ShowAndRaise(SW_HIDE);
    }
}

void UpdaterDialog::OnMinimiseButton() { hosts_.window->Minimise(); }

void UpdaterDialog::OnWindowClose() { CancelDialog(); }

void UpdaterDialog::ShowPage(std::string_view route) {
    pages_.NavigateToPage(L"home.html#/" + AnsiToWide(std::string(route)));
}

void UpdaterDialog::SetPackageType(std::string_view type, std::string_view marker) {
    pages_.SetPagePart("package type", PackageTypeScript(AnsiToWide(std::string(type)), AnsiToWide(std::string(marker))));
}

void UpdaterDialog::ReportPhaseProgress(std::string_view stage, int percent) { pages_.ReportPhaseProgress(stage, percent); }

void UpdaterDialog::ShowInfoReason(const InfoReason& reason) {
    pages_.SetPagePart("info", ShowInfoScript(AnsiToWide(PageWord(reason))));
}

void UpdaterDialog::ShowUpdateMode(UpdateMode mode) {
    pages_.SetPagePart("update mode", UpdateModeScript(AnsiToWide(FormatUpdateMode(mode))));
}

void UpdaterDialog::ShowOfferDetails(const Offer& offer) {
    pages_.SetPagePart("offer details", ChangeVerTextScript(AnsiToWide(offer.version), AnsiToWide(offer.size), AnsiToWide(offer.description)));
}

void UpdaterDialog::OpenInBrowser(const std::string& url) { platform::StartProgramByName("xdg-open", {url}); }

}  // namespace vesker
