/*
 * Finds the processes that run a given program file and ends them. ProcessesRunningProgram walks
 * the numeric entries of /proc and compares each exe link, with the kernel's deleted mark cut off,
 * against the resolved path. EndProcesses sends SIGTERM, polls every 20 ms until all are gone or
 * the grace runs out, then sends SIGKILL and polls for two more seconds.
 */
#include "platform/process_control.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

namespace vesker::platform {

namespace {

// The kernel appends this to the exe link's target once the file is deleted; cutting it lets such
// processes still match the path.
constexpr const char* kDeletedMark = " (deleted)";
constexpr std::chrono::milliseconds kPollPeriod{20};
constexpr std::chrono::milliseconds kAfterKill{2000};

struct DirCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

// Resolves links and relative parts so the path compares with the kernel's absolute exe targets;
// an unresolvable path is compared as given.
std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The program file a process runs, as the kernel names it; empty when it cannot be read.
std::string ProgramOf(const std::string& processId) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + processId + "/exe";
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    std::string program(target, static_cast<std::size_t>(length));
    const std::string mark = kDeletedMark;
    // The mark is cut only when something precedes it, e.g. "/opt/app (deleted)" gives "/opt/app".
    if (program.size() > mark.size() && program.compare(program.size() - mark.size(), mark.size(), mark) == 0) {
        program.resize(program.size() - mark.size());
    }
    return program;
}

bool IsProcessId(const char* name) {
    if (*name == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// A zombie counts as gone: it runs nothing any more.
bool IsRunning(int processId) {
    // Signal 0 only checks existence: EPERM means the process lives under another user and counts
    // as running, any other failure means gone; a process whose exe link cannot be read is taken
    // as gone.
    if (kill(processId, 0) != 0) return errno == EPERM;
    return !ProgramOf(std::to_string(processId)).empty();
}

bool WaitUntilGone(const std::vector<int>& processIds, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool anyRunning = false;
        for (const int processId : processIds) anyRunning = anyRunning || IsRunning(processId);
        if (!anyRunning) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollPeriod);
    }
}

}  // namespace

std::vector<int> ProcessesRunningProgram(const std::string& path) {
    std::vector<int> found;
    const std::string wanted = Canonical(path);
    std::unique_ptr<DIR, DirCloser> processes(opendir("/proc"));
    if (!processes) return found;
    const int self = static_cast<int>(getpid());
    while (const dirent* entry = readdir(processes.get())) {
        if (!IsProcessId(entry->d_name)) continue;
        const int processId = std::atoi(entry->d_name);
        if (processId != self && ProgramOf(entry->d_name) == wanted) found.push_back(processId);
    }
    return found;
}

bool EndProcesses(const std::vector<int>& processIds, std::chrono::milliseconds grace) {
    // Failed kill calls, such as for an id already gone, are ignored; only WaitUntilGone decides
    // the result.
    for (const int processId : processIds) kill(processId, SIGTERM);
    if (WaitUntilGone(processIds, grace)) return true;
    for (const int processId : processIds) kill(processId, SIGKILL);
    return WaitUntilGone(processIds, kAfterKill);
}

}  // namespace vesker::platform
