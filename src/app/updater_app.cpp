#include "app/updater_app.h"

#include "app/updater_dialog.h"
#include "platform/desktop/host_factory.h"
#include "platform/main_loop.h"
#include "platform/trace.h"
#include "platform/working_folder.h"
#include "util/program_folder.h"
#include "util/text_codec.h"

namespace vesker {

int UpdaterApp::Run(const std::vector<std::string>& commandLine) {
    // Trace lines are written by a writer thread of their own, off the socket's and the workers' paths.
    platform::TraceBatching traceBatching;
    const std::wstring programFolder = GetProgramFolder();
    // "./config", "./download" and "./log" always mean the updater's own folders.
    if (!programFolder.empty() && !platform::SetWorkingFolder(WideToAnsi(programFolder))) return 1;

    platform::MainLoop loop;
    UpdaterDialog dialog(platform::CreateDesktopHosts(WideToAnsi(programFolder)), programFolder);
    dialog.SetEndRoutine([&loop] { loop.Quit(); });
    dialog.OnInitDialog(commandLine);
    loop.Run();
    return 0;
}

}  // namespace vesker
