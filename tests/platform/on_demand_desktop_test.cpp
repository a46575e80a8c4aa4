// The on-demand window without its desktop module: the run goes on as a headless one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/desktop_module.h"
#include "platform/main_loop.h"
#include "platform/title_recorder.h"
#include "platform/on_demand_desktop.h"
#include "support/scratch_folder.h"

namespace vesker::platform {
namespace {

using namespace std::chrono_literals;

using test::TitleRecorder;

TEST(OnDemandDesktopTest, WithoutItsModuleTheWindowIsNeverMadeAndThePagesGoOnHeadless) {
    // An empty folder, so LoadDesktopHosts finds no desktop module to load.
    test::ScratchFolder emptyFolder;
    const std::string folder = emptyFolder / "";
    int attempts = 0;
    OnDemandDesktop desktop(
        [&] {
            ++attempts;
            return LoadDesktopHosts(folder, folder);
        },
        10ms);
    TitleRecorder recorder;
    desktop.SetEventSink(&recorder);

    // Captures stderr so the trace messages about the missing module can be checked.
    testing::internal::CaptureStderr();
    desktop.Navigate("file:///x/home.html#/loading");
    desktop.Show();
    // A second Show must not try the loader again; attempts stays at 1.
    desktop.Show();
    desktop.Navigate("file:///x/home.html#/info");
    // The titles arrive through the main loop, so both navigations still report their routes even
    // though no window exists.
    ASSERT_TRUE(IterateMainLoopUntil([&] { return recorder.titles.size() == 2; }, 5000));
    const std::string trace = testing::internal::GetCapturedStderr();

    EXPECT_EQ(recorder.titles, (std::vector<std::string>{"loading", "info"}));
    EXPECT_EQ(attempts, 1) << "a module that failed to load is not tried again";
    EXPECT_FALSE(desktop.HasDesktop());
    EXPECT_NE(trace.find("#Dudu#desktop module not loaded: "), std::string::npos) << trace;
    EXPECT_NE(trace.find("#Dudu#no window can be shown"), std::string::npos) << trace;
}

}  // namespace
}  // namespace vesker::platform
