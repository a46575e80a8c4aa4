#pragma once

#include <string>

#include "config/config_store.h"
#include "update/updater_settings.h"

namespace vesker {

// Where the package of an offer lives, in one place: the download folder (the configuration's
// `downloadPath`, "./download" when that is empty, a relative one taken from the installed
// updater's folder), the package file in it, the work folder the package is unpacked into and
// the setter inside it.
//
// A copy running from the temporary folder keeps its package with the installed updater, so a
// download broken off goes on from there in the next run's copy; it unpacks into its own folder
// and runs the setter from there, never from the folder that the setter replaces.
class PackagePaths {
public:
    // Both folders end with "/"; the settings and the profile may be null.
    PackagePaths(std::string programFolder, const std::string& installedFolder, const UpdaterSettings* settings,
                 const ConfigStore* localProfile);

    // Without a trailing "/".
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

// Empties the download folder for a new offer, keeping only `keptPackage` (a path inside it)
// when that is a regular file: the package of the same offer, to be resumed. With an empty
// `keptPackage`, or when the folder is a link, the folder goes as a whole.
void ClearDownloadFolder(const std::string& downloadFolder, const std::string& keptPackage);

}  // namespace vesker
