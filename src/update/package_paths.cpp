#include "update/package_paths.h"

namespace vesker {

namespace {

constexpr const char* kDefaultDownloadFolder = "./download";

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

PackagePaths::PackagePaths(std::string programFolder, const ConfigStore* configStore, const ConfigStore* localProfile) {
    downloadFolder_ = configStore ? configStore->GetDownloadPath() : std::string();
    if (downloadFolder_.empty()) downloadFolder_ = kDefaultDownloadFolder;
    // The setter path has no separator of its own before `differSetter`, which begins with one.
    workFolder_ = programFolder + "/download/";
    std::string differSetter;
    if (localProfile) localProfile->GetDifferSetter(differSetter);
    setterPath_ = programFolder + "/download" + differSetter;
}

std::string PackagePaths::PackageFile(const std::string& fileName) const {
    if (!IsPlainFileName(fileName)) return {};
    return downloadFolder_ + "/" + fileName;
}

}  // namespace vesker
