#include "platform/executable_path.h"

#include <climits>
#include <cstdlib>

namespace vesker::platform {

std::string ExecutablePath() {
    char resolved[PATH_MAX];
    if (realpath("/proc/self/exe", resolved) == nullptr) return {};
    return resolved;
}

std::string ExecutableFolder() {
    const std::string path = ExecutablePath();
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace vesker::platform
