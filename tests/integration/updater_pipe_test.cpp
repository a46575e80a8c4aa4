// The suite's side of the socket: the built updater runs in the background in a staged suite
// and is asked through vesker-pipe, as a real process each; the reference update server takes
// its check and its statistics posts.
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/child_process.h"
#include "integration/staged_suite.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ScratchFolder;
using test::ServerProcess;
using test::StagedSuite;

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

class UpdaterPipeTest : public testing::Test {
protected:
    UpdaterPipeTest() {
        test::WriteTextFile(scratch_ / "package.zip", "not needed here");
        // The suite's own version is offered: a check is answered "no Version".
        server_ = std::make_unique<ServerProcess>(
            VESKER_UPDATE_SERVER_PATH,
            std::vector<std::string>{"--port", "0", "--package", scratch_ / "package.zip", "--version", "3.1.0.7"});
        // "3": the updater never checks on its own, only when asked.
        suite_ = std::make_unique<StagedSuite>(test::SuiteSettings{
            .checkUrl = server_->BaseUrl() + "/update", .localProfile = "<rootconfig><autoset>3</autoset></rootconfig>"});
    }

    std::vector<std::string> Environment() const {
        const std::string host = "127.0.0.1:" + std::to_string(server_->Port());
        return suite_->Environment({"VESKER_DCS_HOST=" + host, "VESKER_SUITE_HOST=" + host});
    }

    std::unique_ptr<ChildProcess> StartUpdater(const std::vector<std::string>& arguments = {}) {
        return std::make_unique<ChildProcess>(suite_->Updater().string(), arguments, Environment(), suite_->OutputPath());
    }

    ToolRun Ask(const std::string& message) {
        const std::string outputPath = scratch_ / "tool-output.txt";
        ChildProcess tool(VESKER_PIPE_TOOL_PATH, {message}, Environment(), outputPath);
        std::optional<int> status = tool.WaitForExit(30s);
        ToolRun run;
        if (status && WIFEXITED(*status)) run.exitCode = WEXITSTATUS(*status);
        run.output = test::ReadTextFile(outputPath);
        return run;
    }

    // Asks until the updater's server answers (it starts with the updater).
    ToolRun AskOnceListening(const std::string& message) {
        ToolRun run;
        test::WaitUntil([&] { return (run = Ask(message)).exitCode == 0; }, 20s);
        return run;
    }

    ScratchFolder scratch_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<StagedSuite> suite_;
};

TEST_F(UpdaterPipeTest, TheBackgroundUpdaterAnswersTheSuite) {
    auto updater = StartUpdater();
    ToolRun unknown = AskOnceListening("hello");
    ASSERT_EQ(unknown.exitCode, 0) << unknown.output << suite_->Trace();
    EXPECT_EQ(unknown.output, "not record command!\n");

    ToolRun device = Ask(R"({"DEVICE_INFO":{"IMEI":"356938035643809","DEVICE":"K40R","APPVER":"2.1"}})");
    EXPECT_EQ(device.output, "3ks.\n");
    EXPECT_TRUE(test::WaitUntil([&] { return server_->OutputLines().size() >= 3; }, 20s)) << server_->Output();
    for (const std::string& line : server_->OutputLines())
        EXPECT_NE(line.find("K40R"), std::string::npos) << line;

    // The answer comes after the updater's pause and the start of its check.
    ToolRun update = Ask(R"({"UPDATE":"Auto"})");
    EXPECT_EQ(update.output, "3ks.\n");
    EXPECT_TRUE(test::WaitUntil([&] { return server_->ErrorOutput().find("POST /update") != std::string::npos; }, 20s))
        << server_->ErrorOutput();
    EXPECT_FALSE(updater->WaitForExit(0ms)) << suite_->Trace();
}

TEST_F(UpdaterPipeTest, TheForegroundUpdaterHasNoSocket) {
    auto background = StartUpdater();
    ASSERT_EQ(AskOnceListening("hello").exitCode, 0);
    background->Stop(SIGKILL);
    // What the killed one left behind is no server: nobody answers until one starts again.
    auto foreground = StartUpdater({"--show"});
    ASSERT_TRUE(test::WaitUntil([&] { return suite_->Trace().find("#Dudu#page loading") != std::string::npos; }, 20s))
        << suite_->Trace();
    // Start-up is over; a server would have made its socket by now.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(suite_->Trace().find("#Dudu#ListenerTD"), std::string::npos) << suite_->Trace();
    ToolRun run = Ask("hello");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("no updater is listening"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vesker
