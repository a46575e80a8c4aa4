#pragma once

#include <string>

namespace vesker::platform {

// The folder of the running executable, symbolic links resolved, ending with "/".
// Empty when it cannot be found.
std::string ExecutableFolder();

}  // namespace vesker::platform
