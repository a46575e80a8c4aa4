#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vesker::platform {

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Creates a file of a name no one else uses beside `target`; -1 on failure.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = target + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
        // The mode before the umask, as an ordinary new file would get.
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A replaced file keeps its permission bits; a new one has those `open` gave it.
bool KeepModeOf(const std::string& target, int fd) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return true;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& target, const std::string& content) {
    std::string temporaryPath;
    const int fd = CreateTemporaryBeside(target, temporaryPath);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, content.data(), content.size()) && KeepModeOf(target, fd) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporaryPath.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporaryPath.c_str());
    return ok;
}

}  // namespace vesker::platform
