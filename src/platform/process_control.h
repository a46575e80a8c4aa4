#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vesker::platform {

// The ids of this user's processes that run the program file at `path` (symbolic links
// resolved), also when that file has been deleted since they started. Never this process.
std::vector<int> ProcessesRunningProgram(const std::string& path);

// Asks each process to end (SIGTERM) and waits up to `grace` for all of them; what still
// runs then is killed (SIGKILL) and waited for a little longer. True when none runs at the end.
bool EndProcesses(const std::vector<int>& processIds, std::chrono::milliseconds grace);

}  // namespace vesker::platform
