/*
 * Works out the folders and files an offer's package uses from the program folder, the installed
 * updater's folder, the settings and the local profile, and empties the download folder between
 * offers. The download folder is resolved once, in the constructor; PackageFile refuses any name
 * that is not one plain component; ClearDownloadFolder keeps at most one regular file and removes
 * the rest without following links.
 */
#include "update/package_paths.h"

#include <filesystem>
#include <vector>

#include "util/folders.h"
#include "util/text_codec.h"

namespace vesker {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultDownloadFolder = "./download";

bool IsPlainFileName(const std::string& name) {
    // An empty name is refused too, so PackageFile never returns the folder path followed by a
    // bare "/".
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// `folder` taken from `base` when it is relative, without "." steps or a trailing "/".
std::string ResolvedFolder(const std::string& folder, const std::string& base) {
    // Reads folder.front(), so `folder` must not be empty; the constructor passes "./download" in
    // place of an empty one. E.g. "./download" with base "/opt/app/" joins to
    // "/opt/app/./download" and normalizes to "/opt/app/download", while an absolute folder is
    // kept as given.
    const fs::path path = folder.front() == '/' || base.empty() ? fs::path(folder) : fs::path(base) / folder;
    // lexically_normal keeps a trailing separator ("/a/b/" stays so), which the next loop strips,
    // leaving a lone "/" as it is.
    std::string resolved = path.lexically_normal().string();
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    return resolved;
}

bool IsKind(const fs::path& path, fs::file_type kind) {
    std::error_code error;
    // symlink_status looks at the entry itself, so a link to a folder or to a file is of neither
    // kind; an error, such as a missing path, counts as not of the kind.
    return fs::symlink_status(path, error).type() == kind && !error;
}

}  // namespace

PackagePaths::PackagePaths(std::string programFolder, const std::string& installedFolder,
                           const UpdaterSettings* settings, const ConfigStore* localProfile) {
    // Null settings or an empty downloadPath fall back to the default folder.
    std::string configured = settings ? settings->downloadPath : std::string();
    if (configured.empty()) configured = kDefaultDownloadFolder;
    downloadFolder_ = ResolvedFolder(configured, installedFolder);
    // The setter path has no separator of its own before `differSetter`, which begins with one.
    workFolder_ = programFolder + "/download/";
    std::string differSetter;
    if (localProfile) localProfile->GetDifferSetter(differSetter);
    // Without a profile, or with an empty differSetter, the path ends at the work folder's
    // "download", with no file name after it.
    setterPath_ = programFolder + "/download" + differSetter;
}

std::string PackagePaths::PackageFile(const std::string& fileName) const {
    if (!IsPlainFileName(fileName)) return {};
    return downloadFolder_ + "/" + fileName;
}

void ClearDownloadFolder(const std::string& downloadFolder, const std::string& keptPackage) {
    // Any doubt removes the whole folder: no kept package, a download folder that is missing or a
    // link, or a kept package that is absent or not a regular file.
    if (keptPackage.empty() || !IsKind(downloadFolder, fs::file_type::directory) ||
        !IsKind(keptPackage, fs::file_type::regular)) {
        DeleteTree(AnsiToWide(downloadFolder));
        return;
    }
    std::vector<fs::path> others;
    std::error_code error;
    // Entries are gathered first and removed afterwards, so removals do not disturb the listing;
    // an error opening or stepping through the folder ends the listing, and only what was gathered
    // is removed.
    for (fs::directory_iterator entries(downloadFolder, error); !error && entries != fs::directory_iterator();
         entries.increment(error)) {
        // Paths are compared as written, not resolved: keptPackage must be spelled as the folder
        // joined with the file name, as PackageFile builds it, or it is removed with the rest.
        if (entries->path() != fs::path(keptPackage)) others.push_back(entries->path());
    }
    for (const fs::path& entry : others) {
        // A link goes as a link; what it points to is left alone.
        if (IsKind(entry, fs::file_type::directory)) {
            DeleteTree(AnsiToWide(entry.string()));
        } else {
            std::error_code ignored;
            // Errors are dropped: an entry that cannot be removed stays, and the others are still
            // tried.
            fs::remove(entry, ignored);
        }
    }
}

}  // namespace vesker
