/*
 * Works out which folders a run uses. For() starts with both folders set to the program folder.
 * Only a copy running from the temporary folder reads the one-line record that
 * RecordInstalledFolder wrote into it, and it takes that folder only if the folder passes
 * IsUpdaterFolder. The lock and outcome-queue paths are then built on the installed folder.
 */
#include "update/updater_folders.h"

#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"
#include "update/suite_probes.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

// Beside the copy's configuration: the installed updater's folder, one line.
constexpr const char* kInstalledFolderRecord = "config/installed-updater";
constexpr const char* kRunLockFile = "config/run.lock";
constexpr const char* kOutcomeQueueFile = "config/outcome-reports";

// Only the first line is read, and getline drops the newline that RecordInstalledFolder writes. A
// missing file gives an empty text, which IsUpdaterFolder rejects.
std::string ReadRecord(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The path must be absolute and end in '/', because file names are appended to it directly. It
// must also have a config folder. A filesystem error counts as no folder.
bool IsUpdaterFolder(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && folder.front() == '/' && folder.back() == '/' &&
           std::filesystem::is_directory(folder + "config", error);
}

}  // namespace

UpdaterFolders UpdaterFolders::For(const std::wstring& programFolder) {
    UpdaterFolders folders{programFolder, programFolder};
    if (!IsRunningFromTemp(programFolder)) return folders;
    const std::string installed = ReadRecord(WideToAnsi(programFolder) + kInstalledFolderRecord);
    if (IsUpdaterFolder(installed)) folders.installed = AnsiToWide(installed);
    return folders;
}

std::string UpdaterFolders::RunLockFile() const { return WideToAnsi(installed) + kRunLockFile; }

std::string UpdaterFolders::OutcomeQueueFile() const { return WideToAnsi(installed) + kOutcomeQueueFile; }

bool RecordInstalledFolder(const std::wstring& copyFolder, const std::wstring& installedFolder) {
    std::string folder = WideToAnsi(copyFolder);
    // Example: "/tmp/x" becomes "/tmp/x/config/installed-updater".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return platform::ReplaceFileAtomically(folder + kInstalledFolderRecord, WideToAnsi(installedFolder) + "\n");
}

}  // namespace vesker
