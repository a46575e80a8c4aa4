#include "platform/private_temp_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vesker::platform {

namespace {

constexpr mode_t kPrivateMode = 0700;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

std::string TempRoot() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string root = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string UsualName() { return "vesker-" + std::to_string(geteuid()); }

// The fallback folders' names start with this; mkdtemp adds six characters.
std::string FallbackPrefix() { return UsualName() + "."; }

enum class Standing { kMissing, kSound, kOpenToReading, kTaken };

// Whether the user may keep private files in the folder at `path`. One that others may only
// read and enter is the user's still (an older umask made it so); one that others may write
// into may already hold what they planted.
Standing StandingOf(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return errno == ENOENT ? Standing::kMissing : Standing::kTaken;
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) return Standing::kTaken;
    if ((status.st_mode & kWritableByOthers) != 0) return Standing::kTaken;
    return (status.st_mode & 07777) == kPrivateMode ? Standing::kSound : Standing::kOpenToReading;
}

bool IsFallbackName(const std::string& name) {
    const std::string prefix = FallbackPrefix();
    return name.size() == prefix.size() + 6 && name.starts_with(prefix);
}

// The names of the sound fallback folders under `root`, in order.
std::vector<std::string> SoundFallbackNames(const std::string& root) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(root.c_str()), closedir);
    if (!folder) return names;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (IsFallbackName(name) && StandingOf(root + "/" + name) == Standing::kSound) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The usual folder, made or closed when needed; empty when its name is taken.
std::string UsualFolder(const std::string& root) {
    const std::string folder = root + "/" + UsualName();
    if (mkdir(folder.c_str(), kPrivateMode) != 0 && errno != EEXIST) return {};
    const Standing standing = StandingOf(folder);
    if (standing == Standing::kOpenToReading && chmod(folder.c_str(), kPrivateMode) == 0) return folder + "/";
    return standing == Standing::kSound ? folder + "/" : std::string();
}

std::string FallbackFolder(const std::string& root) {
    std::vector<std::string> names = SoundFallbackNames(root);
    if (names.empty()) {
        std::string pattern = root + "/" + FallbackPrefix() + "XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return {};
        // Two processes that met no fallback at once each made one: both go on with the first.
        names = SoundFallbackNames(root);
        const std::string made = pattern.substr(root.size() + 1);
        if (names.empty()) return {};
        if (names.front() != made) rmdir(pattern.c_str());
    }
    return root + "/" + names.front() + "/";
}

}  // namespace

std::string PrivateTempFolder() {
    const std::string root = TempRoot();
    std::string folder = UsualFolder(root);
    return folder.empty() ? FallbackFolder(root) : folder;
}

std::string UsualPrivateTempFolderPath() { return TempRoot() + "/" + UsualName() + "/"; }

std::vector<std::string> ExistingPrivateTempFolders() {
    const std::string root = TempRoot();
    std::vector<std::string> folders;
    const std::string usual = root + "/" + UsualName();
    const Standing standing = StandingOf(usual);
    if (standing == Standing::kSound || standing == Standing::kOpenToReading) folders.push_back(usual + "/");
    for (const std::string& name : SoundFallbackNames(root)) folders.push_back(root + "/" + name + "/");
    return folders;
}

}  // namespace vesker::platform
