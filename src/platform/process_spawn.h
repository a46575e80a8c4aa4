#pragma once

#include <string>
#include <vector>

namespace vesker::platform {

// Starts the program at `path` with `arguments`, in `workingFolder` (the current folder
// when empty). With `wait`, returns the program's exit code once it has ended (128 + the
// signal number when a signal ended it); without, returns 0 as soon as it started and the
// program runs on by itself, never left behind as a zombie. -1 when it could not start.
int SpawnProgram(const std::string& path, const std::vector<std::string>& arguments,
                 const std::string& workingFolder, bool wait);

// Starts a program found on PATH by its name, without waiting; false when it could not start.
bool StartProgramByName(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace vesker::platform
