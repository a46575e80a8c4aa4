// A second start of the installed updater while its copy in the temporary folder installs an
// offer, with real updater processes headless in a staged suite, the reference update server on
// 127.0.0.1 and a setter that waits until the test lets it finish. MOT is unset, so the offer
// goes through the copy; autoset "0" lets the copy download, unpack and install by itself.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/one_package_server.h"
#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "update/zip_builder.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::ExitedWithZero;

constexpr const char* kActingForeground =
    "#Dudu#another run is acting on an offer; its window is brought forward and this one ends";
constexpr const char* kActingBackground = "#Dudu#another run is acting on an offer; this one ends";
constexpr const char* kBroughtForward = "#Dudu#another start brings this window forward while installing";

// A setter that notes its start in "$SETTER_LOG.started", waits (up to 60 s) for the file
// $SETTER_GO, then reports like test::SetterItem's.
test::ZipItem SlowSetterItem() {
    return test::FileItem("install/install.exe",
                          "#!/bin/sh\n"
                          "echo started >> \"$SETTER_LOG.started\"\n"
                          "tries=0\n"
                          "while [ ! -e \"$SETTER_GO\" ] && [ \"$tries\" -lt 600 ]; do sleep 0.1; tries=$((tries + 1)); done\n"
                          "echo \"$*|$(pwd -P)\" >> \"$SETTER_LOG\"\n",
                          0100755);
}

// The "#Dudu#" lines of an output file.
std::string TraceOf(const std::string& outputPath) {
    std::string trace;
    std::istringstream output(test::ReadTextFile(outputPath));
    for (std::string line; std::getline(output, line);)
        if (line.find("#Dudu#") != std::string::npos) trace += line + "\n";
    return trace;
}

class SecondStartTest : public test::OnePackageServerTest {
protected:
    SecondStartTest() {
        ServeZip({SlowSetterItem()});
        Stage({.offerInPlace = false, .localProfile = "<rootconfig><autoset>0</autoset></rootconfig>"});
        copy_ = suite_->TempCopyFolder();
    }
    ~SecondStartTest() override {
        LetTheSetterFinish();
        test::EndProcessesRunning(CopyProgram());
    }

    std::vector<std::string> Environment() const { return suite_->Environment({"SETTER_GO=" + GoFile()}); }
    std::string GoFile() const { return (suite_->ScratchRoot() / "go").string(); }
    void LetTheSetterFinish() const { test::WriteTextFile(GoFile(), ""); }
    fs::path CopyProgram() const { return copy_ / "vesker-updater"; }
    std::vector<pid_t> Copies() const { return test::ProcessesRunning(CopyProgram()); }
    std::size_t SettersStarted() const {
        return test::CountOf(test::ReadTextFile(suite_->SetterReportPath() + ".started"), "started");
    }

    // The installed updater started in the foreground hands the offer to its copy, whose setter
    // then waits; the copy's process id.
    pid_t CopyInstalling() {
        ChildProcess installed(suite_->Updater().string(), {"show"}, Environment(), suite_->OutputPath());
        EXPECT_TRUE(ExitedWithZero(installed.WaitForExit(kDeadline))) << suite_->Trace();
        EXPECT_TRUE(test::WaitUntil([&] { return SettersStarted() == 1; }, kDeadline)) << suite_->Trace();
        const std::vector<pid_t> copies = Copies();
        EXPECT_EQ(copies.size(), 1u) << suite_->Trace();
        return copies.empty() ? -1 : copies.front();
    }

    // A further start of the installed updater, with an output of its own.
    std::unique_ptr<ChildProcess> StartInstalled(const std::vector<std::string>& arguments) {
        return std::make_unique<ChildProcess>(suite_->Updater().string(), arguments, Environment(), SecondOutput());
    }
    std::string SecondOutput() const { return (suite_->ScratchRoot() / "second-output.txt").string(); }

    // The copy installs to the end, alone: one setter, run once, in the copy's own folder.
    void ExpectTheCopyInstalledAlone(pid_t copy) {
        EXPECT_EQ(Copies(), std::vector<pid_t>{copy}) << "the copy was ended or replaced; " << suite_->Trace();
        EXPECT_TRUE(fs::exists(copy_ / "download/install/install.exe")) << "the copy's folder was touched";
        LetTheSetterFinish();
        EXPECT_TRUE(test::WaitUntil([&] { return Copies().empty(); }, kDeadline)) << "the copy did not end after its install";
        EXPECT_EQ(suite_->SetterReports(),
                  std::vector<std::string>{test::SetterReportLine("-diffupdate", copy_ / "download/install")})
            << suite_->Trace();
        EXPECT_EQ(SettersStarted(), 1u) << "a second setter ran beside the first";
    }

    fs::path copy_;
};

struct StartCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* line;  // the second start's trace line
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class SecondStartCaseTest : public SecondStartTest, public testing::WithParamInterface<StartCase> {};

// The menu entry (foreground) or the autostart (background) while the copy installs: the second
// start ends at once and the copy finishes; from the menu, the copy's window comes forward.
TEST_P(SecondStartCaseTest, LeavesTheInstallingCopyAlone) {
    const StartCase& c = GetParam();
    const pid_t copy = CopyInstalling();
    ASSERT_GT(copy, 0);

    auto second = StartInstalled(c.arguments);
    EXPECT_TRUE(ExitedWithZero(second->WaitForExit(kDeadline))) << TraceOf(SecondOutput());
    EXPECT_NE(TraceOf(SecondOutput()).find(c.line), std::string::npos) << TraceOf(SecondOutput());
    EXPECT_EQ(TraceOf(SecondOutput()).find("#Dudu#page"), std::string::npos) << "nothing shown by the second start";
    const bool foreground = !c.arguments.empty();
    EXPECT_EQ(test::WaitUntil([&] { return suite_->Trace().find(kBroughtForward) != std::string::npos; },
                              foreground ? kDeadline : 1s),
              foreground)
        << suite_->Trace();
    ExpectTheCopyInstalledAlone(copy);
}

INSTANTIATE_TEST_SUITE_P(Starts, SecondStartCaseTest,
                         testing::Values(StartCase{"Menu", {"show"}, kActingForeground},
                                         StartCase{"Autostart", {}, kActingBackground}),
                         [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// The background updater that started before the copy acted finds the offer later (the suite
// asks it to check): it leaves the copy alone too, and ends.
TEST_F(SecondStartTest, ARunThatMeetsTheInstallAtItsCheckLeavesTheCopyAlone) {
    auto background = StartInstalled({});
    const std::string toolOutput = (suite_->ScratchRoot() / "tool-output.txt").string();
    const auto ask = [&](const std::string& message) {
        ChildProcess tool(VESKER_PIPE_TOOL_PATH, {message}, Environment(), toolOutput);
        return ExitedWithZero(tool.WaitForExit(kDeadline));
    };
    ASSERT_TRUE(test::WaitUntil([&] { return ask("hello"); }, 20s)) << TraceOf(SecondOutput());
    const pid_t copy = CopyInstalling();
    ASSERT_GT(copy, 0);

    ASSERT_TRUE(ask(R"({"UPDATE":"Auto"})")) << test::ReadTextFile(toolOutput);
    EXPECT_TRUE(ExitedWithZero(background->WaitForExit(kDeadline))) << TraceOf(SecondOutput());
    EXPECT_NE(TraceOf(SecondOutput()).find(kActingBackground), std::string::npos) << TraceOf(SecondOutput());
    ExpectTheCopyInstalledAlone(copy);
}

// A copy killed in the middle of its install holds nothing: the next start hands the offer to a
// fresh copy, as it does after any earlier copy.
TEST_F(SecondStartTest, ACrashedCopyBlocksNoLaterStart) {
    const pid_t crashed = CopyInstalling();
    ASSERT_GT(crashed, 0);
    kill(crashed, SIGKILL);
    ASSERT_TRUE(test::WaitUntil([&] { return Copies().empty(); }, kDeadline));

    auto second = StartInstalled({"show"});
    EXPECT_TRUE(ExitedWithZero(second->WaitForExit(kDeadline))) << TraceOf(SecondOutput());
    EXPECT_EQ(TraceOf(SecondOutput()).find("another run is acting"), std::string::npos) << TraceOf(SecondOutput());
    EXPECT_TRUE(test::WaitUntil([&] { return SettersStarted() == 2; }, kDeadline)) << suite_->Trace();
    const std::vector<pid_t> copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies.front(), crashed);
    LetTheSetterFinish();
    EXPECT_TRUE(test::WaitUntil([&] { return Copies().empty(); }, kDeadline)) << "the fresh copy did not finish";
}

}  // namespace
}  // namespace vesker
