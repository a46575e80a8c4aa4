#pragma once

#include <string>

#include "config/config_store.h"

namespace vesker {

// Where the package of an offer lives, in one place: the download folder (the configuration's
// `downloadPath`, "./download" when that is empty), the package file in it, the work folder
// the package is unpacked into and the setter inside it.
class PackagePaths {
public:
    // `programFolder` ends with "/"; either store may be null.
    PackagePaths(std::string programFolder, const ConfigStore* configStore, const ConfigStore* localProfile);

    const std::string& DownloadFolder() const { return downloadFolder_; }
    // The package file for a plain file name; empty for a name that would leave the folder
    // (empty, ".", "..", or holding "/" or "\").
    std::string PackageFile(const std::string& fileName) const;
    // The updater's own "download" folder, ending with "/".
    const std::string& WorkFolder() const { return workFolder_; }
    // The work folder's "download" followed by the local profile's `differSetter`.
    const std::string& SetterPath() const { return setterPath_; }

private:
    std::string downloadFolder_;
    std::string workFolder_;
    std::string setterPath_;
};

}  // namespace vesker
