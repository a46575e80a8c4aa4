/*
 * Tests what the updater dialog does with the outcome of a check. It covers which offers are shown
 * or kept hidden, which package-type script the page gets, how answers without an offer and
 * failures reach the info page, when a copy relaunches from the temporary folder, and which update
 * modes close after an install. Each case stages config.xml and local.xml through the fixture,
 * starts the dialog, delivers an event as the main loop would, and then reads the routes and
 * scripts the recording host saw and the values saved to local.xml.
 */
#include <unistd.h>

#include <filesystem>

#include "app/dialog_fixture.h"
#include "support/scratch_folder.h"
#include "util/text_codec.h"

namespace vesker::test {
namespace {

// Events are handed over directly, so the check address in this config is never asked for an
// answer. The MOT setting is the one the lifecycle tests tie to the quick first check.
constexpr const char* kQuickCheck = "<url>http://127.0.0.1:9/u</url><setting MOT=\"1\"/>";

class CheckDecisionTest : public DialogFixture {};

// ckset and newver seed local.xml, offerAttributes go into the server's offer, and savedNewver is
// checked only when the offer is shown.
struct OfferCase {
    const char* name;
    const char* ckset;
    const char* newver;
    const char* offerAttributes;
    bool shown;
    const char* savedNewver;  // when shown
};

// Whether an offer is shown depends on the user's "ignore" choice, the version last offered
// and the server's insistence (kitty).
TEST_F(CheckDecisionTest, IgnoredVersionStaysHiddenUnlessNewerOrInsisted) {
    // With ckset "0", an offer at or below the stored 4.2 stays hidden. A higher version,
    // kitty="1" or a missing Version shows it, and so does ckset "1" even for the same version. A
    // shown offer saves ckset 1 and the offered version, which is empty when the offer has none.
    const OfferCase cases[] = {
        {"ignored, same version", "0", "4.2", "Version=\"4.2\" Size=\"5\"", false, ""},
        {"ignored, older version", "0", "4.2", "Version=\"4.1\" Size=\"5\"", false, ""},
        {"ignored, newer version", "0", "4.2", "Version=\"4.3\" Size=\"5\"", true, "4.3"},
        {"ignored, kitty insists", "0", "4.2", "Version=\"4.2\" Size=\"5\" kitty=\"1\"", true, "4.2"},
        {"ignored, no version", "0", "4.2", "Size=\"5\"", true, ""},
        {"not ignored, same version", "1", "4.2", "Version=\"4.2\" Size=\"5\"", true, "4.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = std::make_shared<RecordingHost>();
        WriteConfig(kQuickCheck);
        WriteLocalProfile(std::string("<ckset>") + c.ckset + "</ckset><newver>" + c.newver + "</newver>");
        Start();
        // local.xml's time is moved back an hour, so any save during Deliver would change it; the
        // hidden cases check that it is unchanged.
        const auto savedBefore = std::filesystem::last_write_time(UpdaterPath("config/local.xml"));
        std::filesystem::last_write_time(UpdaterPath("config/local.xml"), savedBefore - std::chrono::hours(1));

        Deliver(UpdateEvent::CheckResponse, OfferResponse(c.offerAttributes));

        if (c.shown) {
            // A shown offer goes to newver alone, and the size-5 package gives the 'rar' type with
            // no mode.
            ASSERT_EQ(host->routes, std::vector<std::string>{"newver"});
            EXPECT_EQ(host->scripts, std::vector<std::string>{"setdftype('rar','')"});
            EXPECT_EQ(SavedProfileValue("ckset"), "1");
            EXPECT_EQ(SavedProfileValue("newver"), c.savedNewver);
        } else {
            EXPECT_TRUE(host->routes.empty());
            EXPECT_TRUE(host->scripts.empty());
            EXPECT_EQ(std::filesystem::last_write_time(UpdaterPath("config/local.xml")),
                      savedBefore - std::chrono::hours(1))
                << "an ignored offer saves nothing";
        }
        // Each case builds its own host and dialog, so the previous dialog is dropped first.
        dialog.reset();
    }
}

struct PackageTypeCase {
    const char* name;
    const char* size;
    bool foreground;
    bool suiteInstalled;
    const char* script;
};

// A size of 5 gives 'rar' and 25 gives 'exe', and only 25 counts as a full package. 'mini' is
// added only in the foreground and only when no suite is registered.
TEST_F(CheckDecisionTest, PackageTypeAndMiniMarker) {
    const PackageTypeCase cases[] = {
        {"differential, background", "5", false, false, "setdftype('rar','')"},
        {"full, background", "25", false, false, "setdftype('exe','')"},
        {"foreground, suite not installed", "5", true, false, "setdftype('rar','mini')"},
        {"foreground, suite installed", "25", true, true, "setdftype('exe','')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = std::make_shared<RecordingHost>();
        WriteConfig(kQuickCheck);
        WriteLocalProfile("");
        if (c.suiteInstalled) RegisterSuite();
        Start(c.foreground ? std::vector<std::string>{"show"} : std::vector<std::string>{});

        Deliver(UpdateEvent::CheckResponse, OfferResponse(std::string("Version=\"9.0\" Size=\"") + c.size + "\""));

        ASSERT_FALSE(host->scripts.empty());
        EXPECT_EQ(host->scripts.back(), c.script);
        EXPECT_EQ(host->LastRoute(), "newver");
        EXPECT_EQ(dialog->FullPackageOffered(), std::string(c.size) == "25");
        dialog.reset();
        // Resets registry.reg to its header line, so a suite registered by one case is not seen by
        // the next.
        WriteTextFile(suite / "registry.reg", "Windows Registry Editor Version 5.00\n");
    }
}

TEST_F(CheckDecisionTest, AnswerWithoutOfferShowsTheReasonOnTheInfoPage) {
    // Only the ErrMsg "no Version" maps to noVersion; any other error, text that is not XML, or an
    // empty answer maps to post.
    const std::pair<std::string, std::string> cases[] = {
        {"<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>", "noVersion"},
        {"<updateresponse><ErrMsg>busy</ErrMsg></updateresponse>", "post"},
        {"not xml at all", "post"},
        {"", "post"},
    };
    // A single dialog takes every answer in turn, so each case only checks the last route and
    // script.
    WriteConfig(kQuickCheck);
    Start();
    for (const auto& [answer, reason] : cases) {
        SCOPED_TRACE(answer);
        Deliver(UpdateEvent::CheckResponse, answer);
        EXPECT_EQ(host->LastRoute(), "info");
        EXPECT_EQ(dialog->MessageText(), reason);

        // The reason reaches the page only after the page reports the title "info".
        dialog->OnTitleChange("info");
        ASSERT_FALSE(host->scripts.empty());
        EXPECT_EQ(host->scripts.back(), "showInfo('error','" + reason + "')");
    }
}

TEST_F(CheckDecisionTest, FailureShowsInfoWithItsReason) {
    WriteConfig(kQuickCheck);
    Start();
    // The failure's text becomes the reason that showInfo shows.
    Deliver(UpdateEvent::Failure, "nodisk");
    EXPECT_EQ(host->LastRoute(), "info");
    dialog->OnTitleChange("info");
    EXPECT_EQ(host->scripts.back(), "showInfo('error','nodisk')");
}

// With a download folder and an offer, a dialog running from the updater folder ends at once. It
// clears that folder and leaves copies of both config files in a folder of its own under the
// temporary folder.
TEST_F(CheckDecisionTest, InstalledCopyRelaunchesFromTheTemporaryFolder) {
    WriteConfig("<url>http://127.0.0.1:9/u</url><downloadPath>./download</downloadPath>");
    WriteLocalProfile("");
    std::filesystem::create_directories(UpdaterPath("download"));
    WriteTextFile(UpdaterPath("download/old.zip"), "old");
    Start();

    Deliver(UpdateEvent::CheckResponse, OfferResponse("Version=\"9.0\" Size=\"5\""));

    EXPECT_TRUE(dialog->HasEnded());
    EXPECT_TRUE(host->routes.empty()) << "this instance never shows the offer";
    EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download"))) << "the download folder is cleared first";
    // The copy's folder name includes the user id, so each user gets a separate copy.
    const std::string copy = TempFolder() + "/vesker-" + std::to_string(getuid()) + "/VeskerUpdate";
    EXPECT_TRUE(std::filesystem::exists(copy + "/config/config.xml"));
    EXPECT_TRUE(std::filesystem::exists(copy + "/config/local.xml"));
}

TEST_F(CheckDecisionTest, CopyInTheTemporaryFolderShowsTheOffer) {
    // The dialog's folder lies inside the private temporary folder.
    const std::string copy = TempFolder() + "/vesker-" + std::to_string(getuid()) + "/VeskerUpdate/";
    std::filesystem::create_directories(copy + "config");
    WriteTextFile(copy + "config/config.xml", "<rootconfig><url>http://127.0.0.1:9/u</url></rootconfig>");
    // The recording host serves as both window and page for a dialog whose folder is the copy
    // itself.
    dialog = std::make_unique<UpdaterDialog>(platform::DesktopHosts{host, host}, AnsiToWide(copy));
    dialog->OnInitDialog({"vesker-updater"});

    Deliver(UpdateEvent::CheckResponse, OfferResponse("Version=\"9.0\" Size=\"5\""));

    EXPECT_FALSE(dialog->HasEnded());
    EXPECT_EQ(host->LastRoute(), "newver");
}

TEST_F(CheckDecisionTest, CheckRequestsAndUnknownCodes) {
    WriteConfig(kQuickCheck);
    Start();
    // A check request with "A" changes no route, while "M" routes to the loading page.
    Deliver(UpdateEvent::CheckRequested, "A");
    EXPECT_TRUE(host->routes.empty());
    Deliver(UpdateEvent::CheckRequested, "M");
    EXPECT_EQ(host->routes, std::vector<std::string>{"loading"});

    // Unknown codes, including a negative one, return 1 and change nothing.
    for (const int code : {5, 8, -1}) {
        EXPECT_EQ(dialog->OnUpdateMessage(code), 1);
    }
    EXPECT_EQ(host->routes.size(), 1u);
    EXPECT_TRUE(host->scripts.empty());
    EXPECT_FALSE(dialog->HasEnded());
}

TEST_F(CheckDecisionTest, InstallDoneClosesOnlyTheAutomaticModes) {
    // InstallDone closes the dialog only in modes 0 and 1; modes 2 and 3 and an empty autoset keep
    // it open.
    const std::pair<const char*, bool> cases[] = {{"0", true}, {"1", true}, {"2", false}, {"3", false}, {"", false}};
    for (const auto& [autoSet, closes] : cases) {
        SCOPED_TRACE(autoSet);
        host = std::make_shared<RecordingHost>();
        WriteConfig(kQuickCheck);
        WriteLocalProfile(std::string("<autoset>") + autoSet + "</autoset>");
        Start();
        // The event is built by hand with percent 100, which the page receives as install
        // progress.
        UpdateEventData done;
        done.code = static_cast<int>(UpdateEvent::InstallDone);
        done.hasPercent = true;
        done.percent = 100;
        dialog->ReceiveUpdate(done);
        EXPECT_EQ(host->scripts, std::vector<std::string>{"changeDownProcress('install','100')"});
        EXPECT_EQ(dialog->HasEnded(), closes);
        dialog.reset();
    }
}

}  // namespace
}  // namespace vesker::test
