#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesker::test {

// A program run as a child process with a chosen environment; its standard output and
// standard error go to one file. Destruction asks it to end (SIGTERM, then SIGKILL) when it still
// runs, so that it can still look for leaks in a build with the sanitizers. Once it has ended, a
// sanitizer report in that file is a failure of the running test.
class ChildProcess {
public:
    // Throws std::runtime_error when the program cannot be started.
    ChildProcess(const std::string& executable, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& outputPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The wait status (see WIFEXITED etc.) once it has ended within `timeout`; nothing while
    // it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // Sends `signalNumber` and waits a few seconds for the end; the wait status when it ended.
    std::optional<int> Stop(int signalNumber);
    pid_t Pid() const { return pid_; }

private:
    void Ended(int waitStatus);

    std::string executable_;
    std::string outputPath_;
    pid_t pid_ = -1;
    std::optional<int> waitStatus_;
};

// True for the wait status of a process that exited with code 0.
bool ExitedWithZero(const std::optional<int>& waitStatus);

// Calls `condition` every few milliseconds until it holds or `timeout` has passed; its last answer.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// The processes of this user that run the program file `executable`, also when it has been
// deleted since (zombies excluded).
std::vector<pid_t> ProcessesRunning(const std::filesystem::path& executable);

// Ends the processes that run `executable` and are no children of ours (an updater's copy): asks
// them (SIGTERM) and waits a few seconds for their end, then kills (SIGKILL) what still runs.
void EndProcessesRunning(const std::filesystem::path& executable);

// This process's environment, with each variable named in `removed` left out and the
// "NAME=value" texts of `added` put in.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& removed,
                                         const std::vector<std::string>& added);

}  // namespace vesker::test
