// The window and web page made only while shown, on the real toolkit and web engine.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gui/desktop_fixture.h"
#include "gui/page_probe.h"
#include "platform/desktop/host_factory.h"
#include "platform/main_loop.h"
#include "platform/on_demand_desktop.h"
#include "support/process_tree.h"

namespace vesker::test {
namespace {

using namespace std::chrono_literals;
using platform::IterateMainLoopUntil;

// Upper bound in milliseconds for each wait on the main loop.
constexpr unsigned kWaitMs = 15000;

class OnDemandDesktopTest : public PageHostFixture {
protected:
    OnDemandDesktopTest() {
        // The cast passes the fixture as its PageEvents base, so titles and clicks from the
        // on-demand desktop land in the same lists as those of the fixture's own page.
        onDemand.SetEventSink(static_cast<platform::PageEvents*>(this));
    }
    // Unsubscribes before onDemand is destroyed, since members are destroyed after this body runs.
    ~OnDemandDesktopTest() override { onDemand.SetEventSink(static_cast<platform::PageEvents*>(nullptr)); }

    // The real window and page, as the desktop module makes them; the page is kept for probes.
    std::optional<platform::DesktopHosts> MakeDesktop() {
        // Counts every attempt, including those that return no desktop.
        ++madeDesktops;
        std::optional<platform::DesktopHosts> made = platform::CreateDesktopHosts(programFolder);
        // Only a weak pointer is kept, so the test can see when onDemand lets the page go.
        if (made) shownPage = std::dynamic_pointer_cast<platform::WebKitPageHost>(made->page);
        return made;
    }

    WebKitWebView* ShownView() const {
        const auto page = shownPage.lock();
        return page ? page->View() : nullptr;
    }

    bool WaitForTitles(const std::vector<std::string>& expected) {
        return IterateMainLoopUntil([&] { return titles == expected; }, kWaitMs);
    }

    // Counts the test's child processes whose names contain WebKit, the processes of the web
    // engine.
    static int EngineProcesses() { return ChildrenNamed(getpid(), "WebKit"); }

    int madeDesktops = 0;
    std::weak_ptr<platform::WebKitPageHost> shownPage;
    // The 300 ms is given to OnDemandDesktop; the tests below expect a hidden desktop to be
    // released within kWaitMs and one shown again at once to be kept.
    platform::OnDemandDesktop onDemand{[this] { return MakeDesktop(); }, 300ms};
};

TEST_F(OnDemandDesktopTest, AHiddenPageFollowsItsRoutesWithoutTheEngineAndShowsItsStateOnceShown) {
    onDemand.Navigate(PageUri("loading"));
    // The later call with the same key replaces this one, so only 40 shows once the page is built.
    onDemand.SetPagePart("progress download", "changeDownProcress('download','20')");
    onDemand.Navigate(PageUri("download"));
    onDemand.SetPagePart("progress download", "changeDownProcress('download','40')");
    // A plain script is not kept while hidden, as the check after Show confirms.
    onDemand.RunScript("window.notKept = 1");
    ASSERT_TRUE(WaitForTitles({"loading", "download"})) << "each route is reported as on a headless run";
    // No desktop and no engine process while nothing has been shown.
    EXPECT_EQ(madeDesktops, 0);
    EXPECT_EQ(EngineProcesses(), 0);

    onDemand.Show();
    // Show builds the desktop at once.
    ASSERT_EQ(madeDesktops, 1);
    ASSERT_TRUE(onDemand.HasDesktop());
    ASSERT_TRUE(WaitForPageTitle(ShownView(), "download"));
    const std::string percentShown = "document.querySelector('#stage_download .stage-percent').textContent";
    EXPECT_TRUE(IterateMainLoopUntil([&] { return EvaluateInPage(ShownView(), percentShown) == "40%"; }, kWaitMs))
        << "the last progress of the stage is shown";
    EXPECT_EQ(EvaluateInPage(ShownView(), "String(window.notKept)"), "undefined") << "only page parts are kept";
    EXPECT_GT(EngineProcesses(), 0);

    // The new page's own title is not news to the sink; a later one is.
    onDemand.RunScript("document.title = 'probe'");
    EXPECT_TRUE(WaitForTitles({"loading", "download", "probe"})) << testing::PrintToString(titles);
}

TEST_F(OnDemandDesktopTest, AWindowHiddenForAWhileGivesBackItsEngineAndComesBackOnTheRouteShowing) {
    onDemand.Navigate(PageUri("newver"));
    onDemand.Show();
    ASSERT_TRUE(WaitForPageTitle(ShownView(), "newver"));
    ASSERT_GT(EngineProcesses(), 0);

    onDemand.Hide();
    ASSERT_TRUE(IterateMainLoopUntil([&] { return !onDemand.HasDesktop() && EngineProcesses() == 0; }, kWaitMs))
        << "engine processes left: " << EngineProcesses();
    // The page object is destroyed, not just hidden.
    EXPECT_TRUE(shownPage.expired());

    onDemand.Navigate(PageUri("info"));
    onDemand.SetPagePart("info", "showInfo('error','noVersion')");
    ASSERT_TRUE(WaitForTitles({"newver", "info"}));
    onDemand.Show();
    // Showing after the release builds a second desktop.
    EXPECT_EQ(madeDesktops, 2);
    ASSERT_TRUE(WaitForPageTitle(ShownView(), "info"));
    EXPECT_TRUE(IterateMainLoopUntil(
        [&] { return !EvaluateInPage(ShownView(), "document.getElementById('info_text').textContent").empty(); },
        kWaitMs))
        << "the info text set while hidden is shown";
}

TEST_F(OnDemandDesktopTest, AWindowShownAgainInTimeKeepsItsPage) {
    onDemand.Navigate(PageUri("newver"));
    onDemand.Show();
    ASSERT_TRUE(WaitForPageTitle(ShownView(), "newver"));
    onDemand.Hide();
    onDemand.Show();
    // The wait is expected to time out: the desktop must stay for the whole second.
    EXPECT_FALSE(IterateMainLoopUntil([&] { return !onDemand.HasDesktop(); }, 1000)) << "shown again: kept";
    EXPECT_EQ(madeDesktops, 1);
}

}  // namespace
}  // namespace vesker::test
