#include <filesystem>

#include "platform/executable_path.h"
#include "support/scratch_folder.h"
#include "update/workflow_fixture.h"

namespace vesker::test {
namespace {

constexpr const char* kQuickCheck = "<url>http://127.0.0.1:9/u</url><setting MOT=\"1\"/>";
constexpr const char* kNoVersion = "<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>";

class WorkflowCheckTest : public WorkflowFixture {};

struct OfferCase {
    const char* name;
    const char* ckset;
    const char* newver;
    const char* offerAttributes;
    bool shown;
    const char* savedNewver;  // when shown
};

// Whether an offer is shown depends on the user's "skip" choice, the version last offered
// and the server's insistence (kitty).
TEST_F(WorkflowCheckTest, SkippedVersionStaysHiddenUnlessNewerOrInsisted) {
    const OfferCase cases[] = {
        {"skipped, same version", "0", "4.2", "Version=\"4.2\" Size=\"5\"", false, ""},
        {"skipped, older version", "0", "4.2", "Version=\"4.1\" Size=\"5\"", false, ""},
        {"skipped, newer version", "0", "4.2", "Version=\"4.3\" Size=\"5\"", true, "4.3"},
        {"skipped, kitty insists", "0", "4.2", "Version=\"4.2\" Size=\"5\" kitty=\"1\"", true, "4.2"},
        {"skipped, no version", "0", "4.2", "Size=\"5\"", true, ""},
        {"not skipped, same version", "1", "4.2", "Version=\"4.2\" Size=\"5\"", true, "4.2"},
        // Parts compare as numbers, a missing one as 0.
        {"skipped 5.0.9, 5.0.10 offered", "0", "5.0.9", "Version=\"5.0.10\" Size=\"5\"", true, "5.0.10"},
        {"skipped 5.0.10, 5.0.9 offered", "0", "5.0.10", "Version=\"5.0.9\" Size=\"5\"", false, ""},
        {"skipped 3.0, 3.0.0 offered", "0", "3.0", "Version=\"3.0.0\" Size=\"5\"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(kQuickCheck);
        WriteLocalProfile(std::string("<ckset>") + c.ckset + "</ckset><newver>" + c.newver + "</newver>");
        Start();
        const auto savedBefore = std::filesystem::last_write_time(UpdaterPath("config/local.xml"));
        std::filesystem::last_write_time(UpdaterPath("config/local.xml"), savedBefore - std::chrono::hours(1));

        Deliver(CheckResponse{OfferResponse(c.offerAttributes)});

        if (c.shown) {
            ASSERT_EQ(view->routes, std::vector<std::string>{"newver"});
            EXPECT_EQ(view->calls, std::vector<std::string>{"type rar ''"});
            EXPECT_EQ(workflow->Stage(), WorkflowStage::Offered);
            EXPECT_EQ(SavedProfileValue("ckset"), "1");
            EXPECT_EQ(SavedProfileValue("newver"), c.savedNewver);
        } else {
            EXPECT_TRUE(view->routes.empty()) << "nothing is shown unasked";
            EXPECT_TRUE(view->calls.empty());
            EXPECT_EQ(workflow->Stage(), WorkflowStage::Idle);
            EXPECT_EQ(std::filesystem::last_write_time(UpdaterPath("config/local.xml")),
                      savedBefore - std::chrono::hours(1))
                << "a skipped offer saves nothing";
        }
    }
}

// A person who asked for the check is told that there is nothing new for them, instead of
// being left on the loading page.
TEST_F(WorkflowCheckTest, SkippedVersionAskedForEndsOnTheNoVersionPage) {
    const std::string skipped = OfferResponse("Version=\"4.2\" Size=\"5\"");
    struct AskCase {
        const char* name;
        bool foreground;
        const char* suiteMode;  // the suite's UPDATE mode, "" for none
        bool told;
    };
    const AskCase cases[] = {
        {"foreground start", true, "", true},
        {"suite's user asked", false, "M", true},
        {"suite asked by itself", false, "A", false},
        {"timed check", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(kQuickCheck);
        WriteLocalProfile("<ckset>0</ckset><newver>4.2</newver>");
        Start(c.foreground);
        if (*c.suiteMode) Deliver(CheckRequested{c.suiteMode});
        Deliver(CheckResponse{skipped});
        EXPECT_EQ(view->Showed("info"), c.told);
        EXPECT_FALSE(view->Showed("newver"));
        workflow->OnPageShown("info");
        EXPECT_EQ(view->LastCall(), c.told ? "reason noVersion" : "");
        EXPECT_EQ(workflow->Stage(), WorkflowStage::Idle);
    }
}

// After 5.0.9 was skipped, a person asking is offered 5.0.10, not told they are up to date.
TEST_F(WorkflowCheckTest, AskedForCheckOffersTheNextVersionAfterASkippedOne) {
    WriteConfig(kQuickCheck);
    WriteLocalProfile("<ckset>0</ckset><newver>5.0.9</newver>");
    Start(true);
    Deliver(CheckResponse{OfferResponse("Version=\"5.0.10\" Size=\"5\"")});
    EXPECT_TRUE(view->Showed("newver"));
    EXPECT_FALSE(view->Showed("info"));
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Offered);
    EXPECT_EQ(SavedProfileValue("newver"), "5.0.10");
}

struct PackageTypeCase {
    const char* name;
    const char* size;
    bool foreground;
    bool suiteInstalled;
    const char* call;
};

TEST_F(WorkflowCheckTest, PackageTypeAndStandAloneMarker) {
    const PackageTypeCase cases[] = {
        {"differential, background", "5", false, false, "type rar ''"},
        {"full, background", "25", false, false, "type exe ''"},
        {"foreground, suite not installed", "5", true, false, "type rar 'mini'"},
        {"foreground, suite installed", "25", true, true, "type exe ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(kQuickCheck);
        WriteLocalProfile("");
        RegisterSuite(c.suiteInstalled);
        Start(c.foreground);

        Deliver(CheckResponse{OfferResponse(std::string("Version=\"9.0\" Size=\"") + c.size + "\"")});

        EXPECT_EQ(view->LastCall(), c.call);
        EXPECT_EQ(view->LastRoute(), "newver");
        ASSERT_TRUE(workflow->CurrentOffer());
        EXPECT_EQ(workflow->CurrentOffer()->fullPackage, std::string(c.size) == "25");
    }
}

TEST_F(WorkflowCheckTest, AnswerWithoutOfferShowsTheReasonOnTheInfoPage) {
    struct NoOfferCase {
        std::string answer;
        std::string reason;
        WorkflowStage stage;
    };
    const NoOfferCase cases[] = {
        {kNoVersion, "noVersion", WorkflowStage::Idle},
        {"<updateresponse><ErrMsg>busy</ErrMsg></updateresponse>", "post", WorkflowStage::Failed},
        {"not xml at all", "post", WorkflowStage::Failed},
        {"", "post", WorkflowStage::Failed},
    };
    WriteConfig(kQuickCheck);
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Deliver(CheckResponse{c.answer});
        EXPECT_EQ(view->LastRoute(), "info");
        EXPECT_EQ(workflow->Stage(), c.stage);
        workflow->OnPageShown("info");
        EXPECT_EQ(view->LastCall(), "reason " + c.reason);
    }
}

TEST_F(WorkflowCheckTest, FailureShowsInfoWithItsReason) {
    WriteConfig(kQuickCheck);
    Start();
    workflow->OnPageShown("info");
    EXPECT_TRUE(view->calls.empty()) << "no reason, no text";
    Deliver(Failure{"nodisk"});
    EXPECT_EQ(view->LastRoute(), "info");
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Failed);
    workflow->OnPageShown("info");
    EXPECT_EQ(view->LastCall(), "reason nodisk");
}

// The installed updater hands an offer to a copy of its folder in the temporary folder. Here
// the program the copy starts is a script standing in for this test's own executable.
TEST_F(WorkflowCheckTest, InstalledUpdaterRelaunchesFromATemporaryCopy) {
    const std::string started = suite / "started.txt";
    const std::string program = platform::ExecutablePath();
    const std::string programName = program.substr(program.find_last_of('/') + 1);
    for (const bool foreground : {false, true}) {
        SCOPED_TRACE(foreground ? "foreground" : "background");
        WriteConfig("<url>http://127.0.0.1:9/u</url><downloadPath>./download</downloadPath>");
        WriteLocalProfile("");
        WriteTextFile(UpdaterPath(programName), "#!/bin/sh\necho \"[$*] $(pwd)\" > '" + started + "'\n");
        std::filesystem::permissions(UpdaterPath(programName), std::filesystem::perms::owner_all);
        std::filesystem::create_directories(UpdaterPath("download"));
        WriteTextFile(UpdaterPath("download/old.zip"), "old");
        std::filesystem::remove(started);
        Start(foreground);

        Deliver(CheckResponse{OfferResponse("Version=\"9.0\" Size=\"5\"")});

        EXPECT_TRUE(view->ended);
        EXPECT_FALSE(view->Showed("newver")) << "this run never shows the offer";
        EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download"))) << "the download folder is cleared first";
        const std::string copy = PrivateTempFolder() + "VeskerUpdate";
        EXPECT_TRUE(std::filesystem::exists(copy + "/config/config.xml"));
        EXPECT_EQ(ReadTextFile(copy + "/config/installed-updater"), UpdaterFolder() + "\n");
        ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(started) && !ReadTextFile(started).empty(); }));
        EXPECT_EQ(ReadTextFile(started), std::string(foreground ? "[show] " : "[] ") + copy + "\n")
            << "the copy runs in the mode of the run that started it";
    }
}

// When the copy cannot be made or started, the offer is shown by this run instead.
TEST_F(WorkflowCheckTest, OfferIsShownHereWhenNoCopyCanStart) {
    WriteConfig("<url>http://127.0.0.1:9/u</url><downloadPath>./download</downloadPath>");
    WriteLocalProfile("");
    Start();
    Deliver(CheckResponse{OfferResponse("Version=\"9.0\" Size=\"5\"")});
    EXPECT_FALSE(view->ended);
    EXPECT_EQ(view->LastRoute(), "newver");
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Offered);
}

TEST_F(WorkflowCheckTest, CopyShowsTheOfferAndKeepsTheChoicesInTheInstalledProfile) {
    const std::string copy = PrivateTempFolder() + "VeskerUpdate/";
    std::filesystem::create_directories(copy + "config");
    WriteTextFile(copy + "config/config.xml", "<rootconfig><url>http://127.0.0.1:9/u</url></rootconfig>");
    WriteTextFile(copy + "config/installed-updater", UpdaterFolder() + "\n");
    WriteLocalProfile("<autoset>2</autoset>");
    Start(false, copy);
    EXPECT_EQ(SavedProfileValue("softversion"), "3.1.0.7") << "the installed suite's version";

    Deliver(CheckResponse{OfferResponse("Version=\"9.0\" Size=\"5\"")});
    EXPECT_FALSE(view->ended);
    EXPECT_EQ(view->LastRoute(), "newver");
    EXPECT_EQ(SavedProfileValue("newver"), "9.0");

    workflow->OnUpdateModeChosen(UpdateMode::Manual);
    EXPECT_EQ(SavedProfileValue("autoset"), "3");
    workflow->OnIgnoreChosen();
    EXPECT_EQ(SavedProfileValue("ckset"), "0");
    EXPECT_FALSE(std::filesystem::exists(copy + "config/local.xml")) << "the copy keeps no profile of its own";
}

TEST_F(WorkflowCheckTest, SuiteRequestsShowTheLoadingPageOnlyWhenItsUserAsked) {
    WriteConfig(kQuickCheck);
    Start();
    Deliver(CheckRequested{"A"});
    EXPECT_TRUE(view->routes.empty());
    Deliver(CheckRequested{"M"});
    EXPECT_EQ(view->routes, std::vector<std::string>{"loading"});
    workflow->OnPageShown("loading");
    EXPECT_EQ(view->windowCalls, std::vector<std::string>{"show"});
}

}  // namespace
}  // namespace vesker::test
