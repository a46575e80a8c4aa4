/*
 * Starts test programs with posix_spawn, their standard output and error going to files, and reaps
 * them by polling wait4, which also gives their peak resident size. Once a child is reaped, Ended
 * records its status and checks its error file for a sanitizer report; Stop and the destructor
 * send signals only while no status has been recorded. Free functions find and end processes of a
 * program by reading /proc, and build environments for the children.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/pointer_vector.h"
#include "support/sanitizer_report.h"
#include "support/spawn_file_actions.h"

extern char** environ;

namespace vesker::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 20ms;
constexpr auto kStopTimeout = 5s;

bool IsProcessId(const std::string& name) {
    pid_t pid = 0;
    const char* end = name.data() + name.size();
    auto [stop, error] = std::from_chars(name.data(), end, pid);
    return !name.empty() && error == std::errc() && stop == end;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& executable, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const ChildOutput& output)
    : executable_(executable), errorPath_(output.error.empty() ? output.output : output.error) {
    // argv[0] is the executable path itself, followed by the arguments.
    std::vector<std::string> argvTexts = {executable};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = environment;
    SpawnFileActions actions;
    actions.RedirectTo(STDOUT_FILENO, output.output);
    if (output.error.empty()) {
        actions.Duplicate(STDOUT_FILENO, STDERR_FILENO);
    } else {
        actions.RedirectTo(STDERR_FILENO, output.error);
    }
    std::vector<char*> argv = PointerVector(argvTexts);
    std::vector<char*> envp = PointerVector(environmentTexts);
    // posix_spawn returns the error number instead of setting errno, hence strerror(error).
    const int error = posix_spawn(&pid_, executable.c_str(), actions.Get(), nullptr, argv.data(), envp.data());
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + executable + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess() {
    // Nothing to stop when the start failed or the child was reaped; a reaped pid may already
    // belong to another process.
    if (pid_ > 0 && !waitStatus_) Stop(SIGTERM);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    WaitUntil(
        [this] {
            if (waitStatus_) return true;
            int status = 0;
            rusage usage{};
            // WNOHANG returns 0 while the child still runs; ru_maxrss is in KiB on Linux.
            const pid_t ended = wait4(pid_, &status, WNOHANG, &usage);
            if (ended == pid_) Ended(status, usage.ru_maxrss);
            // Polling stops on the end or on a wait error other than EINTR, such as ECHILD; a
            // timeout leaves waitStatus_ empty.
            return waitStatus_.has_value() || (ended < 0 && errno != EINTR);
        },
        timeout);
    return waitStatus_;
}

void ChildProcess::Ended(int waitStatus, long peakResidentKiB) {
    waitStatus_ = waitStatus;
    peakResidentKiB_ = peakResidentKiB;
    ExpectNoSanitizerReport(executable_, errorPath_);
}

std::optional<int> ChildProcess::Stop(int signalNumber) {
    // A recorded status is returned without a signal, since the pid may have been reused.
    if (waitStatus_) return waitStatus_;
    kill(pid_, signalNumber);
    if (!WaitForExit(kStopTimeout)) {
        kill(pid_, SIGKILL);
        WaitForExit(kStopTimeout);
    }
    return waitStatus_;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // At the deadline the condition is asked once more, so a state reached during the last
        // sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool ExitedWithZero(const std::optional<int>& waitStatus) {
    return waitStatus && WIFEXITED(*waitStatus) && WEXITSTATUS(*waitStatus) == 0;
}

std::vector<pid_t> ProcessesRunning(const std::filesystem::path& executable) {
    std::vector<pid_t> found;
    std::error_code error;
    // The canonical form lets a relative or symlinked path equal the kernel's absolute exe link;
    // an unreadable /proc gives an empty list.
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(executable, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (!IsProcessId(name)) continue;
        std::error_code unreadable;  // another user's process, or one that ended meanwhile
        const std::string program = std::filesystem::read_symlink(entry.path() / "exe", unreadable).string();
        // A program file deleted since the start reads "<path> (deleted)".
        const bool runsWanted = program == wanted.string() || program == wanted.string() + " (deleted)";
        // An exe link that cannot be read, such as a zombie's, leaves the process out.
        if (!unreadable && runsWanted) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

void EndProcessesRunning(const std::filesystem::path& executable) {
    for (const pid_t pid : ProcessesRunning(executable)) kill(pid, SIGTERM);
    // Returns as soon as all are gone; otherwise SIGKILL whatever remains and wait once more.
    if (WaitUntil([&] { return ProcessesRunning(executable).empty(); }, kStopTimeout)) return;
    for (const pid_t pid : ProcessesRunning(executable)) kill(pid, SIGKILL);
    WaitUntil([&] { return ProcessesRunning(executable).empty(); }, kStopTimeout);
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& removed,
                                         const std::vector<std::string>& added) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& other : removed) replaced = replaced || other == name;
        // A variable is dropped when removed names it or added sets it anew. For example, removed
        // {"HOME"} and added {"PATH=/x"} drop HOME and the old PATH and append "PATH=/x" at the
        // end.
        for (const std::string& other : added) replaced = replaced || other.substr(0, other.find('=')) == name;
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

}  // namespace vesker::test
