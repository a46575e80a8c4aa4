#pragma once

#include <string>

namespace vesker::platform {

// The folder of the running executable, symbolic links resolved, ending with "/".
// Empty when it cannot be found.
std::string ExecutableFolder();

// The full path of the running executable, symbolic links resolved. When its file has been
// deleted or replaced since the start (a reinstall), the path it was started from, where a
// replacement may lie or nothing; empty when unknown.
std::string ExecutablePath();

}  // namespace vesker::platform
