#include "app/updater_dialog.h"
#include "platform/file_attributes.h"
#include "update/archive_unpack.h"
#include "update/run_program.h"
#include "util/file_search.h"
#include "util/files.h"
#include "util/text_codec.h"
#include "util/thread_start.h"

namespace vesker {

namespace {

// The package is unpacked where it was downloaded to: "download" in the updater's folder.
std::wstring WorkFolder(const std::wstring& programFolder) { return programFolder + L"/download/"; }

// The first archive the folder listing gives; empty when there is none.
std::string FirstArchive(const std::wstring& folder) {
    std::vector<std::wstring> names;
    if (FindFiles(folder + L"*.zip", names) != 0 || names.empty()) return {};
    return WideToAnsi(folder + names.front());
}

void UnpackWorker(std::wstring programFolder) {
    const std::wstring folder = WorkFolder(programFolder);
    UnpackArchive(FirstArchive(folder), WideToAnsi(folder));
    PostUpdateEvent({static_cast<int>(UpdateEvent::UnpackDone), false, {}, true, 100});
}

// Runs the setter: a differential package's with "-diffupdate", waiting for its end; a full
// package's without arguments and without waiting. A missing setter runs nothing.
void InstallWorker(bool isFullPackage, std::wstring setterPath) {
    if (FileExists(setterPath)) {
        // Packages made without Unix modes bring their setter without an execute bit.
        platform::MakeExecutable(WideToAnsi(setterPath));
        if (isFullPackage) {
            RunProgram(setterPath, L"", false, SW_HIDE);
        } else {
            RunProgram(setterPath, L"-diffupdate", true, SW_HIDE);
        }
    }
    PostUpdateEvent({static_cast<int>(UpdateEvent::InstallDone), false, {}, true, 100});
}

}  // namespace

void UpdaterDialog::StartUnpack() {
    progressPercent = 0;
    StartThread([folder = programFolder] { UnpackWorker(folder); });
    StartTimer(kUnpackTimer);
}

void UpdaterDialog::StartInstall() {
    progressPercent = 0;
    std::string differSetter;
    localProfile->GetDifferSetter(differSetter);
    const std::wstring setterPath = programFolder + L"/download" + AnsiToWide(differSetter);
    if (isFullPackage) {
        InstallWorker(true, setterPath);
        CancelDialog();
        return;
    }
    StartThread([setterPath] { InstallWorker(false, setterPath); });
    StartTimer(kInstallTimer);
}

}  // namespace vesker
