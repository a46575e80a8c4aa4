#pragma once

#include <string>

namespace vesker::platform {

// Makes `folder` the process's working folder; false when it cannot be entered.
bool SetWorkingFolder(const std::string& folder);

}  // namespace vesker::platform
