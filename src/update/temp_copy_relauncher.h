#pragma once

#include <string>

#include "update/copy_relauncher.h"
#include "update/updater_folders.h"

namespace vesker {

// The relaunch on this system: the copy is "VeskerUpdate" in the private temporary folder, its
// program the running updater's own file name, started with the argument "show" in the foreground.
class TempCopyRelauncher : public CopyRelauncher {
public:
    explicit TempCopyRelauncher(UpdaterFolders folders) : folders_(std::move(folders)) {}

    std::wstring MakeCopy(const std::string& downloadFolder, const std::string& keptPackage) override;
    bool StartCopy(const std::wstring& copyFolder, bool foreground) override;

private:
    const UpdaterFolders folders_;
};

}  // namespace vesker
