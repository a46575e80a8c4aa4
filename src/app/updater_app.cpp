#include "app/updater_app.h"

#include "app/updater_dialog.h"
#include "platform/desktop_module.h"
#include "platform/headless_host.h"
#include "platform/main_loop.h"
#include "platform/on_demand_desktop.h"
#include "platform/stall_probe.h"
#include "platform/trace.h"
#include "platform/working_folder.h"
#include "util/program_folder.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

// A background window that stays hidden this long gives its toolkit window and web page back.
constexpr std::chrono::seconds kReleaseHiddenWindowAfter{10};

// Without a display the run is headless; with one, the window and page are made when first shown.
platform::DesktopHosts HostsForThisRun(const std::string& programFolder) {
    if (!platform::DesktopDisplayIsSet()) {
        auto headless = std::make_shared<platform::HeadlessHost>();
        return {headless, headless};
    }
    auto desktop = std::make_shared<platform::OnDemandDesktop>(
        [programFolder] { return platform::LoadDesktopHosts(programFolder, programFolder); }, kReleaseHiddenWindowAfter);
    return {desktop, desktop};
}

}  // namespace

int UpdaterApp::Run(const std::vector<std::string>& commandLine) {
    // Trace lines are written by a writer thread of their own, off the socket's and the workers' paths.
    platform::TraceBatching traceBatching;
    const std::wstring programFolder = GetProgramFolder();
    // "./config", "./download" and "./log" always mean the updater's own folders.
    if (!programFolder.empty() && !platform::SetWorkingFolder(WideToAnsi(programFolder))) return 1;

    platform::MainLoop loop;
    const platform::MainLoopStallProbe stallProbe;  // for the benchmarks; idle unless asked for
    UpdaterDialog dialog(HostsForThisRun(WideToAnsi(programFolder)), programFolder);
    dialog.SetEndRoutine([&loop] { loop.Quit(); });
    dialog.OnInitDialog(commandLine);
    loop.Run();
    return 0;
}

}  // namespace vesker
