/*
 * Runs the built vesker-sign as a child process for the tool tests, its standard output and
 * standard error sent to two files in the given scratch folder. RunSignTool waits up to
 * kLongestRun, kills a child that has not exited, then collects the exit code, both texts and the
 * child's peak resident size into a SignToolRun. OneLine trims a single trailing line end, so a
 * key or signature the tool printed can be passed back as an argument.
 */
#include "signing/sign_tool_run.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "support/child_process.h"

namespace vesker::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kLongestRun = 60s;

}  // namespace

SignToolRun RunSignTool(const std::vector<std::string>& arguments, const ScratchFolder& folder) {
    const std::string outputPath = folder / "sign-stdout.txt";
    const std::string errorPath = folder / "sign-stderr.txt";
    SignToolRun run;
    std::optional<ChildProcess> child;
    try {
        child.emplace(VESKER_SIGN_TOOL_PATH, arguments, EnvironmentWith({}, {}), ChildOutput{outputPath, errorPath});
    } catch (const std::runtime_error& error) {
        ADD_FAILURE() << error.what();
        // A child that cannot be started fails the test and returns the default run, with exit
        // code -1 and empty texts.
        return run;
    }
    std::optional<int> status = child->WaitForExit(kLongestRun);
    if (!status) {
        ADD_FAILURE() << VESKER_SIGN_TOOL_PATH << " still runs after a minute";
        // A child killed by SIGKILL has not exited normally, so its exit code becomes -1 below.
        status = child->Stop(SIGKILL);
    }
    run.exitCode = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    run.output = ReadTextFile(outputPath);
    run.errorOutput = ReadTextFile(errorPath);
    run.peakResidentKiB = child->PeakResidentKiB();
    return run;
}

std::string OneLine(const std::string& output) {
    const std::size_t lineEnd = output.find('\n');
    // "abc\n" gives lineEnd 3, and 3 + 1 == 4, so the result is "abc"; "a\nb" comes back whole.
    // For "" the search gives npos, which wraps to 0 when one is added, matching the size, and
    // substr still returns "".
    return lineEnd + 1 == output.size() ? output.substr(0, lineEnd) : output;
}

}  // namespace vesker::test
