#include "platform/private_temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vesker::platform {

namespace {

std::string TempRoot() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string root = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

bool IsOwnFolder(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

}  // namespace

std::string PrivateTempFolder() {
    std::string folder = TempRoot() + "/vesker-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // An own folder left with wider rights (an older umask, a hand-made one) is closed again.
    if (!IsOwnFolder(folder) || chmod(folder.c_str(), 0700) != 0) return {};
    return folder + "/";
}

}  // namespace vesker::platform
