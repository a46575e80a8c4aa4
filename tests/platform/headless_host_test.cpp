/*
 * Tests HeadlessHost, a host with no display. Navigating reports the page's route as a title to
 * the event sink, and only later, from the main loop. The tests check that scripts and page parts
 * are accepted at any time, that pending titles of a destroyed host are dropped, and how
 * RouteOfUri takes a route from a URI.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/main_loop.h"
#include "platform/title_recorder.h"

namespace vesker::platform {
namespace {

using test::TitleRecorder;

TEST(HeadlessHostTest, EachNavigationReportsItsRouteAsTitleOnceAndLater) {
    HeadlessHost host;
    TitleRecorder recorder;
    host.SetEventSink(&recorder);

    host.Navigate("file:///opt/suite/VeskerUpdate/installer/home.html#/loading");
    // Checked straight after Navigate, before the loop has run, so any title delivered
    // synchronously would show here.
    EXPECT_TRUE(recorder.titles.empty()) << "never during the navigation itself";
    host.Navigate("file:///opt/suite/VeskerUpdate/installer/home.html#/newver");
    // Navigating to the same route twice still reports it twice.
    host.Navigate("file:///opt/suite/VeskerUpdate/installer/home.html#/newver");
    ASSERT_TRUE(IterateMainLoopUntil([&] { return recorder.titles.size() == 3; }, 5000));
    EXPECT_EQ(recorder.titles, (std::vector<std::string>{"loading", "newver", "newver"}));
    EXPECT_EQ(host.CurrentRoute(), "newver");
}

TEST(HeadlessHostTest, ScriptsAreAcceptedAlsoBeforeTheFirstPage) {
    HeadlessHost host;
    EXPECT_TRUE(host.RunScript("setdftype('rar','')")) << "a script before the first page is accepted";
    host.Navigate("file:///opt/suite/VeskerUpdate/installer/home.html#/newver");
    EXPECT_TRUE(host.RunScript("changeDownProcress('download','1')"));
    // SetPagePart takes a part name and a script and reports success.
    EXPECT_TRUE(host.SetPagePart("progress download", "changeDownProcress('download','2')"));
}

TEST(HeadlessHostTest, TitlesOfAHostThatIsGoneAreDropped) {
    TitleRecorder recorder;
    {
        HeadlessHost host;
        host.SetEventSink(&recorder);
        host.Navigate("file:///x/home.html#/info");
    }
    // The host is destroyed before the loop ever runs, so its queued title must never arrive; the
    // short wait returning false is the pass.
    EXPECT_FALSE(IterateMainLoopUntil([&] { return !recorder.titles.empty(); }, 100));
}

TEST(HeadlessHostTest, RouteOfUri) {
    const std::pair<const char*, const char*> cases[] = {
        {"file:///a/home.html#/download", "download"},
        {"file:///a/home.html#info", "info"},
        {"file:///a/home.html", ""},
    };
    // The route is the fragment after '#' with an optional leading '/': "#/download" gives
    // "download", "#info" gives "info", and no fragment gives "".
    for (const auto& [uri, route] : cases) EXPECT_EQ(RouteOfUri(uri), route) << uri;
}

}  // namespace
}  // namespace vesker::platform
