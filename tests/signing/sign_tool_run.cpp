#include "signing/sign_tool_run.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/pointer_vector.h"
#include "support/sanitizer_report.h"
#include "support/spawn_file_actions.h"

extern char** environ;

namespace vesker::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kLongestRun = 60s;
constexpr auto kPollInterval = 10ms;

pid_t Spawn(const std::vector<std::string>& arguments, const std::string& outputPath, const std::string& errorPath) {
    std::vector<std::string> argvTexts = {VESKER_SIGN_TOOL_PATH};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = PointerVector(argvTexts);
    SpawnFileActions actions;
    actions.RedirectTo(STDOUT_FILENO, outputPath);
    actions.RedirectTo(STDERR_FILENO, errorPath);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, VESKER_SIGN_TOOL_PATH, actions.Get(), nullptr, argv.data(), environ);
    if (error != 0) ADD_FAILURE() << "cannot start " << VESKER_SIGN_TOOL_PATH << ": " << std::strerror(error);
    return error == 0 ? pid : -1;
}

// Waits for the child's end; its wait status and its own resource use.
int WaitForEnd(pid_t pid, rusage& usage) {
    const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
    int status = 0;
    for (;;) {
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << VESKER_SIGN_TOOL_PATH << " still runs after a minute";
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return status;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

SignToolRun RunSignTool(const std::vector<std::string>& arguments, const ScratchFolder& folder) {
    const std::string outputPath = folder / "sign-stdout.txt";
    const std::string errorPath = folder / "sign-stderr.txt";
    SignToolRun run;
    const pid_t pid = Spawn(arguments, outputPath, errorPath);
    if (pid < 0) return run;
    rusage usage{};
    const int status = WaitForEnd(pid, usage);
    ExpectNoSanitizerReport(VESKER_SIGN_TOOL_PATH, errorPath);
    run.exitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadTextFile(outputPath);
    run.errorOutput = ReadTextFile(errorPath);
    run.peakResidentKiB = usage.ru_maxrss;
    return run;
}

std::string OneLine(const std::string& output) {
    const std::size_t lineEnd = output.find('\n');
    return lineEnd + 1 == output.size() ? output.substr(0, lineEnd) : output;
}

}  // namespace vesker::test
