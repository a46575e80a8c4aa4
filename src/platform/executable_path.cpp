#include "platform/executable_path.h"

#include <climits>
#include <cstdlib>

namespace vesker::platform {

std::string ExecutableFolder() {
    char resolved[PATH_MAX];
    if (realpath("/proc/self/exe", resolved) == nullptr) return {};
    std::string path = resolved;
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace vesker::platform
