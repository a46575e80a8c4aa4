#pragma once

#include <string>

namespace vesker {

// The folders a run works with, each ending with "/": the one it runs from, and the installed
// updater's, whose config/local.xml is the user's profile and whose parent holds the suite's
// version file. They differ only in the copy that runs from the temporary folder.
struct UpdaterFolders {
    std::wstring program;
    std::wstring installed;

    // For a copy in the temporary folder, the installed folder its record names (when that
    // folder still has its config/); for any other run, the program folder itself.
    static UpdaterFolders For(const std::wstring& programFolder);

    // The file whose lock a run holds while it acts on an offer: in the installed folder, so
    // that the installed updater and its copy find the same one.
    std::string RunLockFile() const;
    // The outcome reports that wait to be sent (OutcomeQueue), beside the profile.
    std::string OutcomeQueueFile() const;
};

// Writes into the copy at `copyFolder` where the installed updater lives; false when it
// could not be written.
bool RecordInstalledFolder(const std::wstring& copyFolder, const std::wstring& installedFolder);

}  // namespace vesker
