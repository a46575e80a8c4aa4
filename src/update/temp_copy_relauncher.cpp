#include "update/temp_copy_relauncher.h"

#include <chrono>

#include "platform/executable_path.h"
#include "platform/private_temp_folder.h"
#include "platform/process_control.h"
#include "platform/trace.h"
#include "platform/traced_text.h"
#include "update/package_paths.h"
#include "update/run_program.h"
#include "util/file_search.h"
#include "util/folders.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

constexpr int kHiddenWindow = 0;
constexpr const wchar_t* kForegroundArgument = L"show";
// How long an earlier copy is given to end before it is killed.
constexpr std::chrono::milliseconds kCopyEndGrace{3000};

// The file name of the running updater ("vesker-updater"), also once its file was deleted or
// replaced; empty when it cannot be told.
std::string ProgramFileName() {
    const std::string path = platform::ExecutablePath();
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// Where `folder`, when it lies inside `programFolder` (ending with "/"), is found in the copy of
// that folder at `copyFolder`; empty for a folder outside it or the program folder itself.
std::string CopiedFolder(const std::string& folder, const std::string& programFolder, const std::string& copyFolder) {
    if (folder.size() <= programFolder.size() || folder.compare(0, programFolder.size(), programFolder) != 0) return {};
    return copyFolder + "/" + folder.substr(programFolder.size());
}

}  // namespace

std::wstring TempCopyRelauncher::MakeCopy(const std::string& downloadFolder, const std::string& keptPackage) {
    // The download folder outlives the copy: a package of this offer that a copy began stays
    // there for the next copy to resume; anything else in it goes.
    if (!keptPackage.empty()) platform::Trace("#Dudu#package kept to be resumed: " + platform::TracedText(keptPackage));
    ClearDownloadFolder(downloadFolder, keptPackage);
    DeleteTree(L"./log");

    const std::string tempFolder = platform::PrivateTempFolder();
    if (tempFolder.empty()) {
        platform::Trace("#Dudu#relaunch failed: no private temporary folder; the offer is shown here");
        return {};
    }
    const std::string programName = ProgramFileName();
    if (programName.empty()) {
        platform::Trace("#Dudu#relaunch failed: the updater's own file is unknown; the offer is shown here");
        return {};
    }
    const std::wstring copyFolder = AnsiToWide(tempFolder) + L"VeskerUpdate";
    const std::string copyProgram = WideToAnsi(copyFolder) + "/" + programName;
    if (!platform::EndProcesses(platform::ProcessesRunningProgram(copyProgram), kCopyEndGrace)) {
        platform::Trace("#Dudu#relaunch failed: the earlier copy does not end; the offer is shown here");
        return {};
    }
    DeleteTree(copyFolder);
    // The copy's result tells of its last entry only; the program file is what must be there.
    CopyTree(folders_.program, copyFolder, false);
    if (!FileExists(AnsiToWide(copyProgram)) || !RecordInstalledFolder(copyFolder, folders_.installed)) {
        platform::Trace("#Dudu#relaunch failed: cannot copy the updater to " + platform::TracedText(WideToAnsi(copyFolder)) +
                        "; the offer is shown here");
        return {};
    }
    // The copy finds the package in the installed updater's folder; what came along with the
    // folder's copy would only take room in the temporary folder.
    const std::string copiedDownloads = CopiedFolder(downloadFolder, WideToAnsi(folders_.program), WideToAnsi(copyFolder));
    if (!copiedDownloads.empty()) DeleteTree(AnsiToWide(copiedDownloads));
    return copyFolder;
}

bool TempCopyRelauncher::StartCopy(const std::wstring& copyFolder, bool foreground) {
    const std::wstring copyProgram = copyFolder + L"/" + AnsiToWide(ProgramFileName());
    const std::wstring arguments = foreground ? kForegroundArgument : L"";
    if (RunProgram(copyProgram, arguments, false, kHiddenWindow) != 0) {
        platform::Trace("#Dudu#relaunch failed: cannot start " + platform::TracedText(WideToAnsi(copyProgram)) + "; the offer is shown here");
        return false;
    }
    return true;
}

}  // namespace vesker
