/*
 * Mounts a size-capped tmpfs for the life of the object, records whether the mount worked, and
 * detaches it on destruction. UsedBytes reports its fill level.
 */
#include "support/small_disk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vesker::test {

namespace fs = std::filesystem;

SmallDisk::SmallDisk(const fs::path& where, int megabytes) : path(where) {
    fs::create_directories(path);
    const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0700";
    // A failed mount is recorded, not thrown, and callers read mounted and error.
    mounted = mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted) error = std::strerror(errno);
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH lets the unmount succeed even while files on it are still open.
    if (mounted) umount2(path.c_str(), MNT_DETACH);
}

std::uintmax_t SmallDisk::UsedBytes() const {
    std::error_code error;
    const fs::space_info space = fs::space(path, error);
    // If the space query fails, the result is 0.
    return error ? 0 : space.capacity - space.free;
}

}  // namespace vesker::test
