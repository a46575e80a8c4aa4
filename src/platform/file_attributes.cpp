/*
 * Sets permission bits, timestamps and execute bits on a single path each, through lstat, stat,
 * chmod and utimensat; each function reports success as a bool.
 */
#include "platform/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vesker::platform {

bool SetFileModeBits(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    struct stat status {};
    // chmod follows symbolic links, so a link found by lstat is refused rather than letting its
    // target change.
    if (::lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return false;
    return ::chmod(path.c_str(), static_cast<mode_t>(mode & 0777)) == 0;
}

bool SetFileTimes(const std::string& path, std::time_t accessAndModification) {
    if (path.empty()) return false;
    // Zeroed nanoseconds put both times on whole seconds; index 0 is the access time and index 1
    // the modification time.
    struct timespec times[2] = {};
    times[0].tv_sec = accessAndModification;
    times[1].tv_sec = accessAndModification;
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool MakeExecutable(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a regular file is judged and changed through its target.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const mode_t permissions = status.st_mode & 0777;
    // Any execute bit already present counts as executable and leaves the mode as it is;
    // otherwise, for example, 0644 gains 0111 and becomes 0755.
    if ((permissions & 0111) != 0) return true;
    // Each read bit brings its execute bit: r (4) shifted right twice is x (1).
    return chmod(path.c_str(), permissions | ((permissions & 0444) >> 2)) == 0;
}

}  // namespace vesker::platform
