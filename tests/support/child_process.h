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

// Where a child's standard output and standard error go: new files at these paths.
struct ChildOutput {
    std::string output;
    std::string error;  // empty: standard error goes to the file of standard output
};

// A program run as a child process with a chosen environment (see EnvironmentWith); its standard
// output and standard error go to files. Destruction asks it to end (SIGTERM, then SIGKILL) when it
// still runs, so that it can still look for leaks in a build with the sanitizers. Once it has
// ended, a sanitizer report in the file of its standard error is a failure of the running test.
class ChildProcess {
public:
    // Throws std::runtime_error when the program cannot be started.
    ChildProcess(const std::string& executable, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const ChildOutput& output);
    // Standard output and standard error both to the file at `outputPath`.
    ChildProcess(const std::string& executable, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& outputPath)
        : ChildProcess(executable, arguments, environment, ChildOutput{outputPath, ""}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The wait status (see WIFEXITED etc.) once it has ended within `timeout`; nothing while
    // it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // Sends `signalNumber` and waits a few seconds for the end (SIGKILL when it does not end);
    // the wait status when it ended. Once it has ended, the same status without a signal.
    std::optional<int> Stop(int signalNumber);
    pid_t Pid() const { return pid_; }
    // The child's own largest resident size in KiB, as its end reported it; 0 while it runs.
    long PeakResidentKiB() const { return peakResidentKiB_; }

private:
    void Ended(int waitStatus, long peakResidentKiB);

    std::string executable_;
    std::string errorPath_;
    pid_t pid_ = -1;
    std::optional<int> waitStatus_;
    long peakResidentKiB_ = 0;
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
