/*
 * Identifies a folder by the device and inode numbers that stat reports for it, following symbolic
 * links on the way.
 */
#include "platform/folder_identity.h"

#include <sys/stat.h>

namespace vesker::platform {

std::optional<FolderIdentity> IdentifyFolder(const std::string& path) {
    struct stat status {};
    // A missing path, or one naming anything but a folder, yields no identity.
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return FolderIdentity{static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

}  // namespace vesker::platform
