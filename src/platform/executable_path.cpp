#include "platform/executable_path.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

namespace vesker::platform {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

// The path the kernel names for the running program, without the mark it adds once the file
// is gone; empty when it cannot be read or is no absolute path.
std::string PathStartedFrom() {
    char target[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", target, sizeof target - 1);
    if (length <= 0) return {};
    std::string path(target, static_cast<std::size_t>(length));
    if (path.ends_with(kDeletedMark)) path.resize(path.size() - kDeletedMark.size());
    if (path.empty() || path.front() != '/' || path.back() == '/') return {};
    return path;
}

}  // namespace

std::string ExecutablePath() {
    char resolved[PATH_MAX];
    if (realpath("/proc/self/exe", resolved) != nullptr) return resolved;
    // The file was deleted or replaced (a reinstall) since this process started.
    return PathStartedFrom();
}

std::string ExecutableFolder() {
    const std::string path = ExecutablePath();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace vesker::platform
