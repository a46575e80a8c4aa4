/*
 * Writes files so readers see either the old content or the new, never part of one. Both writers
 * fill and sync a uniquely named file beside the target, then publish it: ReplaceFileAtomically
 * renames it over the target, and CreateFileWhole hard-links it so an existing target is kept.
 * Each temporary's name carries its writer's process ID, which RemoveLeftoverTemporaries reads
 * back to find files whose writers have died.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace vesker::platform {

namespace {

// Loops because write may store fewer bytes than asked. A signal interrupting the call (EINTR) is
// retried; any other error fails.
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

constexpr std::string_view kTemporaryEnd = ".tmp";

// "<target>.<pid>.<count>.tmp": the process that writes it, and its count of such files.
std::string TemporaryName(const std::string& target, pid_t process, unsigned count) {
    // For target "/a/b.conf", process 1234 and count 7 this gives "/a/b.conf.1234.7.tmp".
    return target + "." + std::to_string(process) + "." + std::to_string(count) + std::string(kTemporaryEnd);
}

// The whole text as a decimal number; none for anything else.
template <typename Number>
std::optional<Number> DecimalNumber(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// The writing process of a temporary file named `name` for the file named `targetName`.
std::optional<pid_t> TemporaryFileProcess(std::string_view name, std::string_view targetName) {
    if (!name.starts_with(targetName) || !name.ends_with(kTemporaryEnd)) return std::nullopt;
    // Traced: "b.conf.1234.7.tmp" with target name "b.conf" keeps ".1234.7" here, then "1234.7"
    // after the dot, which splits into process 1234 and count 7. "b.conf.x.7.tmp" fails the
    // process parse.
    name = name.substr(targetName.size(), name.size() - targetName.size() - kTemporaryEnd.size());
    if (!name.starts_with('.')) return std::nullopt;
    name.remove_prefix(1);
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || !DecimalNumber<unsigned>(name.substr(dot + 1))) return std::nullopt;
    const std::optional<pid_t> process = DecimalNumber<pid_t>(name.substr(0, dot));
    if (!process || *process <= 0) return std::nullopt;
    return process;
}

// The own process counts as running. For any other, signal 0 only probes, and every failure except
// ESRCH also counts as running (EPERM for another user's process, for example).
bool IsRunning(pid_t process) { return process == ::getpid() || ::kill(process, 0) == 0 || errno != ESRCH; }

// Creates a file of a name no one else uses beside `target`; -1 on failure.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryPath, mode_t mode = 0666) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = TemporaryName(target, ::getpid(), counter++);
        // The mode before the umask; an ordinary new file gets 0666.
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // O_EXCL fails with EEXIST when the name is taken, and then the next count is tried, up to
        // 100 times. Any other error returns -1 at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A replaced file keeps its permission bits; a new one has those `open` gave it.
bool KeepModeOf(const std::string& target, int fd) {
    struct stat old {};
    // A missing target, or one that is not a regular file, leaves the mode that open gave.
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return true;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& target, const std::string& content) {
    std::string temporaryPath;
    const int fd = CreateTemporaryBeside(target, temporaryPath);
    if (fd < 0) return false;
    // The data is synced before the rename, so the published name never points at unwritten
    // blocks.
    bool ok = WriteAll(fd, content.data(), content.size()) && KeepModeOf(target, fd) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporaryPath.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporaryPath.c_str());
    return ok;
}

bool CreateFileWhole(const std::string& target, const std::string& content, unsigned mode, bool& existed) {
    existed = false;
    std::string temporaryPath;
    const int fd = CreateTemporaryBeside(target, temporaryPath, mode & 07777);
    if (fd < 0) return false;
    // The mode is set again with fchmod because open applied the umask, which may have cleared
    // bits the caller asked for.
    bool ok = WriteAll(fd, content.data(), content.size()) && ::fchmod(fd, mode & 07777) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // link refuses an existing name, so a target that anyone created meanwhile stays, and existed
    // reports EEXIST. The temporary name is unlinked on every path, so on success the target is
    // the file's only name.
    if (ok && ::link(temporaryPath.c_str(), target.c_str()) != 0) {
        existed = errno == EEXIST;
        ok = false;
    }
    ::unlink(temporaryPath.c_str());
    return ok;
}

void RemoveLeftoverTemporaries(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    // The folder keeps its trailing slash, and a bare "conf" is looked up in ".". A target ending
    // in '/' has an empty name, and nothing is removed.
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string targetName = slash == std::string::npos ? target : target.substr(slash + 1);
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), ::closedir);
    if (!entries || targetName.empty()) return;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::optional<pid_t> process = TemporaryFileProcess(entry->d_name, targetName);
        if (process && !IsRunning(*process)) ::unlinkat(::dirfd(entries.get()), entry->d_name, 0);
    }
}

}  // namespace vesker::platform
