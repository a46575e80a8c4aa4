#pragma once

#include <string>

namespace vesker::platform {

// The folder of the running executable, symbolic links resolved, ending with "/".
// Empty when it cannot be found.
std::string ExecutableFolder();

// The full path of the running executable, symbolic links resolved; empty when unknown.
std::string ExecutablePath();

}  // namespace vesker::platform
