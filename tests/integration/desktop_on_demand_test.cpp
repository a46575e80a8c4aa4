// The toolkit and the web engine are loaded only for a window that is shown: the built updater
// as a real process in a staged suite, on a display, against the reference update server.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/staged_suite.h"
#include "support/child_process.h"
#include "support/process_tree.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::StagedSuite;

constexpr auto kDeadline = 30s;

class DesktopOnDemandTest : public testing::Test {
protected:
    DesktopOnDemandTest() {
        test::WriteTextFile(packages_ / "vesker-3.1.0.7.zip", "not looked at");
        // The installed suite's own version: nothing newer is offered.
        server_ = std::make_unique<test::ServerProcess>(
            VESKER_UPDATE_SERVER_PATH,
            std::vector<std::string>{"--port", "0", "--package", packages_ / "vesker-3.1.0.7.zip", "--version", "3.1.0.7"});
        suite_ = std::make_unique<StagedSuite>(test::SuiteSettings{.checkUrl = server_->BaseUrl() + "/update"});
    }
    ~DesktopOnDemandTest() override {
        if (updater_) updater_->Stop(SIGTERM);
    }

    void StartUpdater(const std::vector<std::string>& arguments) {
        const char* display = std::getenv("DISPLAY");
        ASSERT_NE(display, nullptr) << "the test runs on a display";
        updater_ = std::make_unique<ChildProcess>(
            suite_->Updater().string(), arguments,
            suite_->Environment({std::string("DISPLAY=") + display, "VESKER_DCS_HOST=127.0.0.1:9",
                                 "VESKER_SUITE_HOST=127.0.0.1:9"}),
            suite_->OutputPath());
    }

    bool WaitForTrace(const std::string& line) {
        return test::WaitUntil([&] { return suite_->Trace().find(line) != std::string::npos; }, kDeadline);
    }

    test::ScratchFolder packages_;
    std::unique_ptr<test::ServerProcess> server_;
    std::unique_ptr<StagedSuite> suite_;
    std::unique_ptr<ChildProcess> updater_;
};

TEST_F(DesktopOnDemandTest, ABackgroundCheckThatFindsNothingLoadsNoToolkitAndStartsNoEngine) {
    StartUpdater({});
    ASSERT_TRUE(WaitForTrace("#Dudu#page info")) << suite_->Trace();
    // The page after the check would have been the moment the engine started.
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(test::MapsFile(updater_->Pid(), "libgtk-3")) << suite_->Trace();
    EXPECT_FALSE(test::MapsFile(updater_->Pid(), "libwebkit2gtk"));
    EXPECT_EQ(test::ChildrenNamed(updater_->Pid(), "WebKit"), 0);
}

TEST_F(DesktopOnDemandTest, AForegroundRunLoadsTheDesktopModuleForItsWindow) {
    StartUpdater({"show"});
    ASSERT_TRUE(WaitForTrace("#Dudu#page loading")) << suite_->Trace();
    EXPECT_TRUE(test::WaitUntil(
        [&] { return test::MapsFile(updater_->Pid(), "vesker-updater-desktop.so") &&
                     test::ChildrenNamed(updater_->Pid(), "WebKitWebProc") > 0; },
        kDeadline))
        << suite_->Trace();
    EXPECT_EQ(suite_->Trace().find("desktop module not loaded"), std::string::npos) << suite_->Trace();
}

}  // namespace
}  // namespace vesker
