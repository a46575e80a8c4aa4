#pragma once

#include <string>

namespace vesker::platform {

// The user's private temporary folder, "${TMPDIR:-/tmp}/vesker-<uid>/", made with mode 0700
// when missing. Empty when it cannot be made, or when what stands there is a symbolic link,
// not a folder, or not owned by the user (someone else could read or swap its content).
std::string PrivateTempFolder();

}  // namespace vesker::platform
