#pragma once

#include <string>

namespace vesker {

// Starts the program at `path` in the path's own folder, with `parameters` as its one
// argument when not empty. With `wait`, returns its exit code once it has ended; without,
// 0 once started. -1 for an empty path or when it could not start. The show command is
// kept for the callers' sake; no window is ever made for the program.
int RunProgram(const std::wstring& path, const std::wstring& parameters, bool wait, int showCommand);

}  // namespace vesker
