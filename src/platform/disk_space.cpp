/*
 * Reports free space from statvfs as the blocks open to unprivileged users times the fragment
 * size; 0 for an empty path or a failing call.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

namespace vesker::platform {

std::uint64_t FreeBytesOnVolume(const std::string& path) {
    struct statvfs volume {};
    if (path.empty() || statvfs(path.c_str(), &volume) != 0) return 0;
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

}  // namespace vesker::platform
