/*
 * Runs the pipe tool as a child process and checks what it prints and how it exits. Each run gets
 * its own scratch output file, and XDG_RUNTIME_DIR points the tool either at the shared running
 * server's folder or at an empty folder. Exit code 0 comes with the server's reply, 1 comes with a
 * missing server or a missing answer, and 2 comes with a wrong argument count.
 */
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipe/pipe_name.h"
#include "pipe/running_pipe_server.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;

struct ToolRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

// Stays -1 in exitCode when the tool does not end within 20 s or ends through a signal, so a hang
// fails the exit-code checks instead of passing.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& runtimeFolder) {
    test::ScratchFolder scratch;
    const std::string outputPath = scratch / "output.txt";
    test::ChildProcess tool(VESKER_PIPE_TOOL_PATH, arguments,
                            test::EnvironmentWith({}, {"XDG_RUNTIME_DIR=" + runtimeFolder}), outputPath);
    std::optional<int> status = tool.WaitForExit(20s);
    ToolRun run;
    if (status && WIFEXITED(*status)) run.exitCode = WEXITSTATUS(*status);
    run.output = test::ReadTextFile(outputPath);
    return run;
}

TEST(PipeTool, PrintsTheReplyOfTheRunningUpdater) {
    // Called for its side effect, which starts the shared server so the tool finds its socket in
    // that folder.
    test::RunningPipeServer();
    const std::string folder = test::RunningPipeServerFolder();
    for (const auto& [message, reply] : std::vector<std::pair<std::string, std::string>>{
             {R"({"INIT":{"x":"ab"}})", "3ks.\n"}, {"hello", "not record command!\n"}}) {
        ToolRun run = RunTool({message}, folder);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, reply);
    }
}

TEST(PipeTool, FailsClearlyWithoutAnUpdaterOrAnAnswer) {
    test::ScratchFolder empty;
    ToolRun none = RunTool({"hello"}, empty.Path().string());
    EXPECT_EQ(none.exitCode, 1);
    // The message must name the socket path the tool looked for, which is the pipe name under the
    // empty folder.
    EXPECT_NE(none.output.find("no updater is listening on " + (empty / std::string(kPipeName))), std::string::npos)
        << none.output;

    // One byte more than the pipe buffer holds; the server gives no reply to it.
    ToolRun unanswered = RunTool({std::string(kPipeBufferSize + 1, ' ')}, test::RunningPipeServerFolder());
    EXPECT_EQ(unanswered.exitCode, 1);
    EXPECT_NE(unanswered.output.find("without a reply"), std::string::npos) << unanswered.output;

    // Both no argument and two arguments count as wrong usage.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"a", "b"}}) {
        ToolRun usage = RunTool(arguments, empty.Path().string());
        EXPECT_EQ(usage.exitCode, 2);
        EXPECT_NE(usage.output.find("usage: vesker-pipe"), std::string::npos) << usage.output;
    }
}

}  // namespace
}  // namespace vesker
