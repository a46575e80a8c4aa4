#pragma once

#include <string>
#include <vector>

namespace vesker {

// The process: makes the program folder the working folder, runs the updater dialog on the
// main loop until the dialog ends, and returns the process's exit code.
class UpdaterApp {
public:
    int Run(const std::vector<std::string>& commandLine);
};

}  // namespace vesker
