/*
 * Tests how the update workflow answers page events and a person's choices: saving the chosen mode
 * and the skip choice to the local profile, routing on from the offer page, filling shown pages
 * with content, and opening the details. Each test writes a config and a local profile, starts the
 * workflow through the fixture, then checks the recording view's routes, window calls and content
 * calls.
 */
#include "update/workflow_fixture.h"

namespace vesker::test {
namespace {

// With MOT="1", offers are shown in this run rather than by a copy, so every test here sees the
// pages directly; the url_detail address is what the details choice browses to.
constexpr const char* kConfig = "<url>http://127.0.0.1:9/u</url><setting MOT=\"1\"/>"
                                "<url_detail>http://vesker.example/notes?v=1</url_detail>";

class WorkflowPagesTest : public WorkflowFixture {
protected:
    // The autoset value written to the profile sets the mode the run starts in.
    void StartIn(const std::string& autoSet, bool foreground = false) {
        WriteConfig(kConfig);
        WriteLocalProfile("<autoset>" + autoSet + "</autoset>");
        Start(foreground);
    }
    // The offer's version, size and text later appear on the detail page as "details 2.1 1024
    // New".
    void Offer() { Deliver(CheckResponse{OfferResponse("Version=\"2.1\" Size=\"1024\"", "New")}); }
};

TEST_F(WorkflowPagesTest, ChosenModesAreSavedAtOnce) {
    // Each mode pairs with the autoset digit the profile must hold right after it is chosen.
    const std::pair<UpdateMode, const char*> cases[] = {{UpdateMode::Automatic, "0"},
                                                        {UpdateMode::DownloadThenAsk, "1"},
                                                        {UpdateMode::Notify, "2"},
                                                        {UpdateMode::Manual, "3"}};
    StartIn("2");
    for (const auto& [mode, saved] : cases) {
        workflow->OnUpdateModeChosen(mode);
        EXPECT_EQ(SavedProfileValue("autoset"), saved);
        EXPECT_EQ(workflow->Mode(), mode);
    }
    EXPECT_FALSE(view->ended);
}

TEST_F(WorkflowPagesTest, SkippingSavesTheChoiceBeforeEnding) {
    WriteConfig(kConfig);
    WriteLocalProfile("<ckset>1</ckset>");
    Start();
    Offer();
    workflow->OnIgnoreChosen();
    EXPECT_EQ(SavedProfileValue("ckset"), "0");
    EXPECT_TRUE(view->ended);
}

TEST_F(WorkflowPagesTest, OfferPageShowsTheWindowOrGoesOnToTheDownload) {
    // Modes 0 and 1 go on to the download without showing the window; modes 2 and 3 stop at the
    // offer page and show it.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"0", {"newver", "download"}}, {"1", {"newver", "download"}}, {"2", {"newver"}}, {"3", {"newver"}}};
    for (const auto& [mode, routes] : cases) {
        SCOPED_TRACE(mode);
        StartIn(mode);
        Offer();
        workflow->OnPageShown("newver");
        EXPECT_EQ(view->routes, routes);
        const bool automatic = routes.size() == 2;
        EXPECT_EQ(view->windowCalls, automatic ? std::vector<std::string>{} : std::vector<std::string>{"show"})
            << "the automatic modes stay hidden";
    }
}

TEST_F(WorkflowPagesTest, PagesShownGetTheirContent) {
    StartIn("2");
    workflow->OnPageShown("loading");
    EXPECT_EQ(view->windowCalls, std::vector<std::string>{"show"});
    workflow->OnPageShown("detail");
    workflow->OnPageShown("info");
    workflow->OnPageShown("Loading");
    EXPECT_TRUE(view->calls.empty()) << "no offer and no reason: nothing to fill in";
    workflow->OnPageShown("setting");
    EXPECT_EQ(view->LastCall(), "mode 2") << "the settings page shows the mode in force";
    workflow->OnUpdateModeChosen(UpdateMode::Manual);
    workflow->OnPageShown("setting");
    EXPECT_EQ(view->LastCall(), "mode 3");
    EXPECT_EQ(view->windowCalls.size(), 1u);
    EXPECT_TRUE(view->routes.empty());

    Offer();
    workflow->OnPageShown("detail");
    EXPECT_EQ(view->LastCall(), "details 2.1 1024 New");
}

TEST_F(WorkflowPagesTest, DetailsOpenInTheBrowserOnlyForTheStandAloneSetup) {
    struct DetailCase {
        bool foreground;
        bool suiteInstalled;
        bool browser;
    };
    // Only a foreground run without the suite installed browses; a suite install or a background
    // run routes to the detail page instead.
    const DetailCase cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        RegisterSuite(c.suiteInstalled);
        StartIn("2", c.foreground);
        Offer();
        workflow->OnDetailsChosen();
        if (c.browser) {
            EXPECT_EQ(view->LastCall(), "browse http://vesker.example/notes?v=1");
            EXPECT_NE(view->LastRoute(), "detail");
        } else {
            EXPECT_EQ(view->LastRoute(), "detail");
        }
    }
}

// With no offer delivered, the update choice and the download page neither route nor leave Idle.
TEST_F(WorkflowPagesTest, UpdateChoiceWithoutAnOfferDoesNothing) {
    StartIn("2");
    workflow->OnUpdateChosen();
    workflow->OnPageShown("download");
    EXPECT_TRUE(view->routes.empty());
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Idle);
}

}  // namespace
}  // namespace vesker::test
