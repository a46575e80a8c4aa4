/*
 * Drives the update dialog's page events directly and checks what it asks of the recording window
 * and page host, and what it saves to the local profile. Each test writes a config (and sometimes
 * a local profile) before calling Start(), then feeds the dialog clicks or page titles. It then
 * inspects the recorded window calls, navigated routes, run scripts, saved profile values and
 * whether the dialog ended. Tests that loop over several cases give each case its own host and
 * dialog, so nothing recorded carries over.
 */
#include <filesystem>

#include "app/dialog_fixture.h"
#include "support/scoped_env.h"

namespace vesker::test {
namespace {

// Carries an update url, a setting element and a detail url; the detail url is the exact text the
// browser test expects the opener to receive.
constexpr const char* kConfig = "<url>http://127.0.0.1:9/u</url><setting MOT=\"1\"/>"
                                "<url_detail>http://vesker.example/notes?v=1</url_detail>";

class PageEventsTest : public DialogFixture {};

TEST_F(PageEventsTest, ModeRadiosSaveTheirMode) {
    const std::pair<const char*, const char*> cases[] = {
        {"radio_auto", "0"}, {"radio_autodownload", "1"}, {"radio_notifyme", "2"}, {"radio_manual", "3"}};
    WriteConfig(kConfig);
    Start();
    // One dialog takes all four clicks in turn, so each click overwrites the saved "autoset" left
    // by the one before; the dialog stays open throughout.
    for (const auto& [id, mode] : cases) {
        dialog->OnPageClick(id);
        EXPECT_EQ(SavedProfileValue("autoset"), mode) << id;
    }
    EXPECT_FALSE(dialog->HasEnded());
}

TEST_F(PageEventsTest, ClicksThatEndOrHideOrMoveOn) {
    struct ClickCase {
        const char* id;
        bool ends;
        std::vector<std::string> windowCalls;
        std::vector<std::string> routes;
    };
    const ClickCase cases[] = {
        {"btn_setting_next", true, {"close"}, {}},
        {"progress_btn_finish", true, {"close"}, {}},
        {"btn_info_close", false, {"hide"}, {}},
        {"newver_btn_update", false, {}, {"download"}},
        {"newver_link_detail", false, {}, {"detail"}},
        // Only the element's own id counts, exactly as written.
        {"Radio_auto", false, {}, {}},
        {"newver_btn_update_label", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The host is replaced before Start() and the dialog is reset at the end of the loop, so
        // every case starts with empty window calls and routes.
        host = std::make_shared<RecordingHost>();
        WriteConfig(kConfig);
        WriteLocalProfile("<autoset>2</autoset>");
        Start();
        dialog->OnPageClick(c.id);
        EXPECT_EQ(dialog->HasEnded(), c.ends);
        EXPECT_EQ(host->windowCalls, c.windowCalls);
        EXPECT_EQ(host->routes, c.routes);
        // The profile was written with mode 2, and none of these ids is a mode radio, so a wrong
        // or misspelt id must leave it untouched.
        EXPECT_EQ(SavedProfileValue("autoset"), "2");
        dialog.reset();
    }
}

TEST_F(PageEventsTest, IgnoreSavesTheChoiceBeforeEnding) {
    WriteConfig(kConfig);
    WriteLocalProfile("<ckset>1</ckset>");
    Start();
    // Ignoring the offer turns "ckset" from 1 to 0 in the saved profile, and only then does the
    // dialog end.
    dialog->OnPageClick("newver_link_ignore");
    EXPECT_EQ(SavedProfileValue("ckset"), "0");
    EXPECT_TRUE(dialog->HasEnded());
}

TEST_F(PageEventsTest, DetailsOfAStandAloneSetupOpenInTheBrowser) {
    // A stand-in for the desktop's URL opener that records what it was asked to open.
    const std::string bin = suite / "bin";
    std::filesystem::create_directories(bin);
    const std::string opened = suite / "opened.txt";
    // The script writes its arguments to the file with echo, which adds a trailing newline;
    // owner_all makes it executable, and PATH lists its folder first so it is found before any
    // system opener.
    WriteTextFile(bin + "/xdg-open", "#!/bin/sh\necho \"$@\" > '" + opened + "'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    WriteConfig(kConfig);
    Start({"show"});

    dialog->OnPageClick("newver_link_detail");

    EXPECT_EQ(host->routes, std::vector<std::string>{"loading"}) << "no page of its own";
    // The opener runs apart from the click itself, so the loop is pumped until the file exists and
    // holds text; an empty file could mean the write has not finished yet.
    ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(opened) && !ReadTextFile(opened).empty(); }));
    EXPECT_EQ(ReadTextFile(opened), "http://vesker.example/notes?v=1\n");
}

TEST_F(PageEventsTest, TitlesFillThePageOrMoveOn) {
    WriteConfig(kConfig);
    WriteLocalProfile("<autoset>2</autoset>");
    Start();

    // With autoset 2 (notify), "loading" and "newver" each show the window; "info" with no message
    // set runs no script.
    dialog->OnTitleChange("loading");
    EXPECT_EQ(host->windowCalls, std::vector<std::string>{"show"});
    dialog->OnTitleChange("newver");
    EXPECT_EQ(host->windowCalls, (std::vector<std::string>{"show", "show"})) << "notify mode shows the offer";
    dialog->OnTitleChange("info");
    EXPECT_TRUE(host->scripts.empty()) << "no reason, no script";
    dialog->OnTitleChange("setting");
    // Titles are matched exactly, so "setting" and "Loading" add no window call and no route.
    dialog->OnTitleChange("Loading");
    EXPECT_EQ(host->windowCalls.size(), 2u);
    EXPECT_TRUE(host->routes.empty());
}

TEST_F(PageEventsTest, AutomaticModesGoFromTheOfferStraightToTheDownload) {
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        host = std::make_shared<RecordingHost>();
        WriteConfig(kConfig);
        // Modes 0 and 1 navigate from the offer to the download route without showing the window.
        WriteLocalProfile(std::string("<autoset>") + mode + "</autoset>");
        Start();
        dialog->OnTitleChange("newver");
        EXPECT_EQ(host->routes, std::vector<std::string>{"download"});
        EXPECT_TRUE(host->windowCalls.empty()) << "the window stays hidden";
        dialog.reset();
    }
}

TEST_F(PageEventsTest, DetailPageGetsTheOfferEscaped) {
    // OfferResponse builds an answer from the offer's attributes and description text. Missing
    // attributes come out as empty strings, and input that is not XML leaves all three fields
    // empty. Single quotes, backslashes and double quotes each gain a backslash, so the
    // description stays inside its quoted string.
    const std::pair<std::string, std::string> cases[] = {
        {OfferResponse("Version=\"2.1\" Size=\"1024\"", "New"),
         "changeVerText({'Version':'2.1','Size':'1024','Description':'New'})"},
        {OfferResponse("Version=\"2.1\"", "It's a \\ \"fix\"');alert(1);('"),
         "changeVerText({'Version':'2.1','Size':'','Description':'It\\'s a \\\\ \\\"fix\\\"\\');alert(1);(\\''})"},
        {"not xml", "changeVerText({'Version':'','Size':'','Description':''})"},
    };
    WriteConfig(kConfig);
    Start();
    for (const auto& [answer, script] : cases) {
        dialog->SetMessageText(answer);
        dialog->OnTitleChange("detail");
        ASSERT_FALSE(host->scripts.empty());
        EXPECT_EQ(host->scripts.back(), script);
    }
}

TEST_F(PageEventsTest, InfoTextCannotBreakOutOfItsString) {
    WriteConfig(kConfig);
    Start();
    dialog->SetMessageText("a'b\\c\n</script>");
    dialog->OnTitleChange("info");
    ASSERT_EQ(host->scripts.size(), 1u);
    EXPECT_EQ(host->scripts[0], "showInfo('error','a\\'b\\\\c\\n\\u003c/script>')");
}

}  // namespace
}  // namespace vesker::test
