/*
 * Tests the dialog's page side: the window title and first page, click ids, mode radios, close
 * buttons, page scripts built from server text, info reasons, and opening details in a browser.
 * StartWithOffer writes a config with a details address and delivers an offer whose description
 * mixes quotes, a backslash and script text. It then clears the recorded routes and scripts, so
 * each case sees only what its own click or title change did.
 */
#include <filesystem>

#include "app/dialog_fixture.h"
#include "support/scoped_env.h"

namespace vesker::test {
namespace {

// url_detail is the address the details link opens in the browser test.
constexpr const char* kConfig = "<url>http://127.0.0.1:9/u</url><setting MOT=\"1\"/>"
                                "<url_detail>http://vesker.example/notes?v=1</url_detail>";

class DialogTest : public DialogFixture {
protected:
    void StartWithOffer(const std::vector<std::string>& arguments = {}) {
        WriteConfig(kConfig);
        WriteLocalProfile("<autoset>2</autoset><ckset>1</ckset>");
        Start(arguments);
        // The description holds both quote kinds, a backslash and a script call, so the
        // changeVerText check shows it stays a single string.
        Deliver(CheckResponse{OfferResponse("Version=\"2.1\" Size=\"1024\"", "It's a \\ \"fix\"');alert(1);('")});
        host->routes.clear();
        host->scripts.clear();
    }
};

TEST_F(DialogTest, StartUpNamesTheWindowAndShowsLoadingOnlyInTheForeground) {
    WriteConfig(kConfig);
    Start();
    EXPECT_EQ(host->title, "Vesker Upgrade");
    EXPECT_TRUE(host->routes.empty());
    EXPECT_TRUE(host->windowCalls.empty()) << "the background start stays hidden";
    EXPECT_FALSE(dialog->LaunchedWithArgument());

    Start({"show"});
    EXPECT_TRUE(dialog->LaunchedWithArgument());
    ASSERT_EQ(host->uris.size(), 1u);
    // The fragment follows the percent-encoded path unchanged; this equality holds only while the
    // updater folder has no byte that FileUri encodes.
    EXPECT_EQ(host->uris[0], "file://" + UpdaterFolder() + "installer/home.html#/loading");
}

TEST_F(DialogTest, ClicksEndHideOrReachTheWorkflow) {
    struct ClickCase {
        const char* id;
        bool foreground;
        bool ends;
        std::vector<std::string> windowCalls;
        std::vector<std::string> routes;
    };
    // "Next" on the setting page and "finish" both close and end the dialog. The info page's Close
    // hides in the background and closes in the foreground. Update and detail route to their
    // pages, and ignore ends the dialog. Ids that differ by case or by a suffix, and the empty id,
    // do nothing.
    const ClickCase cases[] = {
        {"btn_setting_next", false, true, {"close"}, {}},
        {"progress_btn_finish", false, true, {"close"}, {}},
        // The info page's Close is the window's close button.
        {"btn_info_close", false, false, {"hide"}, {}},
        {"btn_info_close", true, true, {"close"}, {}},
        {"newver_btn_update", false, false, {}, {"download"}},
        {"newver_link_detail", false, false, {}, {"detail"}},
        {"newver_link_ignore", false, true, {"close"}, {}},
        // Only the element's own id counts, exactly as written.
        {"Radio_auto", false, false, {}, {}},
        {"newver_btn_update_label", false, false, {}, {}},
        {"", false, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.foreground ? " foreground" : " background"));
        StartWithOffer(c.foreground ? std::vector<std::string>{"show"} : std::vector<std::string>{});
        dialog->OnPageClick(c.id);
        EXPECT_EQ(dialog->HasEnded(), c.ends);
        EXPECT_EQ(host->windowCalls, c.windowCalls);
        EXPECT_EQ(host->routes, c.routes);
        // StartWithOffer saved ckset 1; only ignore writes 0.
        EXPECT_EQ(SavedProfileValue("ckset"), std::string(c.id) == "newver_link_ignore" ? "0" : "1");
    }
}

TEST_F(DialogTest, ModeRadiosSaveTheirMode) {
    const std::pair<const char*, const char*> cases[] = {
        {"radio_auto", "0"}, {"radio_autodownload", "1"}, {"radio_notifyme", "2"}, {"radio_manual", "3"}};
    WriteConfig(kConfig);
    Start();
    for (const auto& [id, mode] : cases) {
        dialog->OnPageClick(id);
        EXPECT_EQ(SavedProfileValue("autoset"), mode) << id;
    }
    EXPECT_FALSE(dialog->HasEnded());
}

TEST_F(DialogTest, CloseButtonEndsForegroundAndHidesBackground) {
    WriteConfig(kConfig);
    Start();
    dialog->OnCloseButton();
    EXPECT_FALSE(dialog->HasEnded());
    EXPECT_EQ(host->windowCalls, std::vector<std::string>{"hide"});
    dialog->OnMinimiseButton();
    EXPECT_EQ(host->windowCalls.back(), "minimise");
    dialog->OnWindowClose();
    EXPECT_TRUE(dialog->HasEnded()) << "the window manager's close ends both modes";

    Start({"show"});
    dialog->OnCloseButton();
    EXPECT_TRUE(dialog->HasEnded());
}

TEST_F(DialogTest, PageTextsFromTheServerStayTextInTheirScripts) {
    StartWithOffer();
    dialog->OnTitleChange("detail");
    ASSERT_EQ(host->scripts.size(), 1u);
    EXPECT_EQ(host->scripts[0],
              "changeVerText({'Version':'2.1','Size':'1024','Description':'It\\'s a \\\\ \\\"fix\\\"\\');alert(1);(\\''})");
}

// The info page learns why the update ended in the words of its bundle.
TEST_F(DialogTest, InfoPageShowsEachReasonInItsWord) {
    // Each FailureReason maps to the single word that showInfo receives.
    const std::pair<FailureReason, const char*> failures[] = {
        {FailureReason::Post, "post"},           {FailureReason::Download, "download"},
        {FailureReason::NoDisk, "nodisk"},       {FailureReason::Unpack, "unpack"},
        {FailureReason::Signature, "signature"}, {FailureReason::Install, "install"},
    };
    for (const auto& [reason, word] : failures) {
        SCOPED_TRACE(word);
        WriteConfig(kConfig);
        Start();
        Deliver(Failure{reason});
        EXPECT_EQ(host->LastRoute(), "info");
        dialog->OnTitleChange("info");
        EXPECT_EQ(host->scripts.back(), std::string("showInfo('error','") + word + "')");
    }
    // After the failures, a check answer of no Version gives the word noVersion.
    Start();
    Deliver(CheckResponse{"<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>"});
    dialog->OnTitleChange("info");
    EXPECT_EQ(host->scripts.back(), "showInfo('error','noVersion')");
}

TEST_F(DialogTest, StageProgressAndPackageTypeBecomePageScripts) {
    WriteConfig(kConfig);
    WriteLocalProfile("");
    Start({"show"});
    Deliver(CheckResponse{OfferResponse("Version=\"9.0\" Size=\"25\"")});
    // In the foreground with no suite registered, the size-25 package gives 'exe' with 'mini',
    // followed by the offer's text.
    EXPECT_EQ(host->scripts, (std::vector<std::string>{"setdftype('exe','mini')",
                                                       "changeVerText({'Version':'9.0','Size':'25','Description':'New'})"}));
    dialog->ReportPhaseProgress("install", 40);
    EXPECT_EQ(host->scripts.back(), "changeDownProcress('install','40')");
    // The setting page gets the saved mode; with an empty profile that mode is '2'.
    dialog->OnTitleChange("setting");
    EXPECT_EQ(host->scripts.back(), "showUpdateMode('2')");
}

TEST_F(DialogTest, DetailsOfAStandAloneSetupOpenInTheBrowser) {
    // A stand-in for the desktop's URL opener that records what it was asked to open.
    const std::string bin = suite / "bin";
    std::filesystem::create_directories(bin);
    const std::string opened = suite / "opened.txt";
    WriteTextFile(bin + "/xdg-open", "#!/bin/sh\necho \"$@\" > '" + opened + "'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // Putting bin first on PATH makes the dialog's xdg-open the recording script.
    ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    StartWithOffer({"show"});

    dialog->OnPageClick("newver_link_detail");

    EXPECT_TRUE(host->routes.empty()) << "no page of its own";
    // The opener runs as another process, so the test waits until the file has content before
    // reading it.
    ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(opened) && !ReadTextFile(opened).empty(); }));
    EXPECT_EQ(ReadTextFile(opened), "http://vesker.example/notes?v=1\n");
}

TEST_F(DialogTest, NothingReachesTheDialogOnceItHasEnded) {
    WriteConfig(kConfig);
    Start({"show"});
    WorkflowHandle handle = dialog->Workflow()->Handle();
    // An event sent through the workflow's handle, both before and after the cancel, leaves the
    // routes at loading alone.
    handle.Deliver(Failure{FailureReason::Post});
    dialog->CancelDialog();
    handle.Deliver(Failure{FailureReason::Post});
    RunLoopUntil([] { return false; }, 100);
    EXPECT_EQ(host->routes, std::vector<std::string>{"loading"});
}

}  // namespace
}  // namespace vesker::test
