#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/main_loop.h"

namespace vesker::platform {
namespace {

class TitleRecorder : public PageEvents {
public:
    void OnTitleChange(const std::string& title) override { titles.push_back(title); }
    void OnPageClick(const std::string&) override {}
    void OnDocumentComplete() override {}
    void OnBeforeNavigate() override {}
    std::vector<std::string> titles;
};

TEST(HeadlessHostTest, EachNavigationReportsItsRouteAsTitleOnceAndLater) {
    HeadlessHost host;
    TitleRecorder recorder;
    host.SetEventSink(&recorder);

    host.Navigate("file:///opt/suite/VeskerUpdate/installer/home.html#/loading");
    EXPECT_TRUE(recorder.titles.empty()) << "never during the navigation itself";
    host.Navigate("file:///opt/suite/VeskerUpdate/installer/home.html#/newver");
    host.Navigate("file:///opt/suite/VeskerUpdate/installer/home.html#/newver");
    ASSERT_TRUE(IterateMainLoopUntil([&] { return recorder.titles.size() == 3; }, 5000));
    EXPECT_EQ(recorder.titles, (std::vector<std::string>{"loading", "newver", "newver"}));
    EXPECT_EQ(host.CurrentRoute(), "newver");
}

TEST(HeadlessHostTest, ScriptsAreAcceptedAndTracedInOrderAlsoBeforeTheFirstPage) {
    HeadlessHost host;
    testing::internal::CaptureStderr();
    const bool early = host.RunScript("setdftype('rar','')");
    host.Navigate("file:///opt/suite/VeskerUpdate/installer/home.html#/newver");
    const bool later = host.RunScript("changeDownProcress('download','1')");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "#Dudu#script setdftype('rar','')\n"
              "#Dudu#page newver\n"
              "#Dudu#script changeDownProcress('download','1')\n");
    EXPECT_TRUE(early) << "a script before the first page is accepted";
    EXPECT_TRUE(later);
}

TEST(HeadlessHostTest, TitlesOfAHostThatIsGoneAreDropped) {
    TitleRecorder recorder;
    {
        HeadlessHost host;
        host.SetEventSink(&recorder);
        host.Navigate("file:///x/home.html#/info");
    }
    EXPECT_FALSE(IterateMainLoopUntil([&] { return !recorder.titles.empty(); }, 100));
}

TEST(HeadlessHostTest, RouteOfUri) {
    const std::pair<const char*, const char*> cases[] = {
        {"file:///a/home.html#/download", "download"},
        {"file:///a/home.html#info", "info"},
        {"file:///a/home.html", ""},
    };
    for (const auto& [uri, route] : cases) EXPECT_EQ(RouteOfUri(uri), route) << uri;
}

}  // namespace
}  // namespace vesker::platform
