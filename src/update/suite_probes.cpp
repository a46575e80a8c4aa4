/*
 * Tells whether the updater's folder lies inside the private temporary folder, with both paths
 * resolved and given a trailing slash before they are compared. Also tells whether the suite's
 * uninstall registry key can be opened.
 */
#include "update/suite_probes.h"

#include <filesystem>

#include "platform/private_temp_folder.h"
#include "platform/registry.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

// The path with symbolic links resolved as far as it exists, ending with "/".
std::string CanonicalFolder(const std::string& folder) {
    std::error_code error;
    std::string canonical = std::filesystem::weakly_canonical(folder, error).string();
    // When resolving fails, the folder is compared as it was given.
    if (error) canonical = folder;
    // The trailing slash keeps a folder "/tmp/ab/" from matching a temporary folder "/tmp/a".
    if (canonical.empty() || canonical.back() != '/') canonical += '/';
    return canonical;
}

}  // namespace

bool IsRunningFromTemp(const std::wstring& programFolder) {
    const std::string tempFolder = platform::PrivateTempFolder();
    if (tempFolder.empty() || programFolder.empty()) return false;
    // The temporary folder's path may occur anywhere in the program folder's path, not only at its
    // start.
    return CanonicalFolder(WideToAnsi(programFolder)).find(CanonicalFolder(tempFolder)) != std::string::npos;
}

bool IsSuiteInstalled() {
    return platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, kSuiteUninstallKey).has_value();
}

}  // namespace vesker
