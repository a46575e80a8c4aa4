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
            EXPECT_TRUE(view->Called("type rar ''"));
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

        EXPECT_TRUE(view->Called(c.call));
        EXPECT_EQ(view->LastRoute(), "newver");
        ASSERT_TRUE(workflow->CurrentOffer());
        EXPECT_EQ(workflow->CurrentOffer()->fullPackage, std::string(c.size) == "25");
    }
}

// The offer page names what is offered: its version and size reach the page before it shows,
// not only once the details page is opened.
TEST_F(WorkflowCheckTest, OfferPageGetsTheVersionAndSizeBeforeItShows) {
    WriteConfig(kQuickCheck);
    WriteLocalProfile("");
    Start();
    Deliver(CheckResponse{OfferResponse("Version=\"9.0.1\" Size=\"300\"", "Faster sync")});
    EXPECT_EQ(view->order, (std::vector<std::string>{"type exe ''", "details 9.0.1 300 Faster sync", "page newver"}));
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
    Deliver(Failure{FailureReason::NoDisk});
    EXPECT_EQ(view->LastRoute(), "info");
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Failed);
    workflow->OnPageShown("info");
    EXPECT_EQ(view->LastCall(), "reason nodisk");
}

// The installed updater hands an offer to a copy of its folder in the temporary folder. Here
// the program the copy starts is a script standing in for this test's own executable.
class WorkflowRelaunchTest : public WorkflowCheckTest {
protected:
    WorkflowRelaunchTest() {
        const std::string program = platform::ExecutablePath();
        const std::string programName = program.substr(program.find_last_of('/') + 1);
        WriteTextFile(UpdaterPath(programName), "#!/bin/sh\necho \"[$*] $(pwd)\" > '" + started_ + "'\n");
        std::filesystem::permissions(UpdaterPath(programName), std::filesystem::perms::owner_all);
    }
    // What the started copy reported: its arguments and folder.
    std::string CopyStarted() {
        RunLoopUntil([&] { return std::filesystem::exists(started_) && !ReadTextFile(started_).empty(); });
        return std::filesystem::exists(started_) ? ReadTextFile(started_) : "";
    }
    std::string CopyFolder() const { return PrivateTempFolder() + "VeskerUpdate"; }

    const std::string started_ = suite / "started.txt";
};

// A check a person asked for (the foreground start, or the suite's user through "M") hands
// the offer to a copy in the foreground, which shows it whatever the update mode; the others
// to a copy in the background.
TEST_F(WorkflowRelaunchTest, CopyRunsInTheForegroundWhenAPersonAsked) {
    struct AskCase {
        const char* name;
        bool foreground;
        const char* suiteMode;  // the suite's UPDATE mode, "" for none
        const char* arguments;
    };
    const AskCase cases[] = {
        {"timed check", false, "", "[]"},
        {"foreground start", true, "", "[show]"},
        {"suite's user asked", false, "M", "[show]"},
        {"suite asked by itself", false, "A", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig("<url>http://127.0.0.1:9/u</url><downloadPath>./download</downloadPath>");
        WriteLocalProfile("<autoset>3</autoset>");
        std::filesystem::create_directories(UpdaterPath("download"));
        WriteTextFile(UpdaterPath("download/old.zip"), "old");
        std::filesystem::remove(started_);
        Start(c.foreground);
        if (*c.suiteMode) Deliver(CheckRequested{c.suiteMode});

        Deliver(CheckResponse{OfferResponse("Version=\"9.0\" Size=\"5\"")});

        EXPECT_TRUE(view->ended);
        EXPECT_FALSE(view->Showed("newver")) << "this run never shows the offer";
        EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download"))) << "no package of this offer: cleared";
        EXPECT_TRUE(std::filesystem::exists(CopyFolder() + "/config/config.xml"));
        EXPECT_EQ(ReadTextFile(CopyFolder() + "/config/installed-updater"), UpdaterFolder() + "\n");
        EXPECT_EQ(CopyStarted(), std::string(c.arguments) + " " + CopyFolder() + "\n");
    }
}

// The package of the offer (its name, and the digest recorded when its download started) stays
// in the installed updater's download folder for the copy to resume; everything else there
// goes, and the copy gets no second copy of the package.
TEST_F(WorkflowRelaunchTest, PackageOfTheSameOfferOutlivesTheRelaunch) {
    const std::string digest = "0123456789abcdef0123456789abcdef";
    const std::string outside = suite / "outside.zip";
    struct KeepCase {
        const char* name;
        std::string recordedDigest;
        std::string offeredDigest;
        const char* packageKind;  // "file", "folder" or "link" at download/pkg.zip
        bool kept;
    };
    const KeepCase cases[] = {
        {"same offer", digest, digest, "file", true},
        {"another offer's digest recorded", "fedcba9876543210fedcba9876543210", digest, "file", false},
        {"no digest recorded", "", digest, "file", false},
        {"offer without digest", "", "", "file", false},
        {"a folder by the package's name", digest, digest, "folder", false},
        {"a link by the package's name", digest, digest, "link", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig("<url>http://127.0.0.1:9/u</url><downloadPath>./download</downloadPath>");
        WriteLocalProfile(c.recordedDigest.empty() ? "" : "<md5>" + c.recordedDigest + "</md5>");
        std::filesystem::remove_all(UpdaterPath("download"));
        std::filesystem::create_directories(UpdaterPath("download/install"));
        WriteTextFile(UpdaterPath("download/install/install.exe"), "unpacked before");
        WriteTextFile(UpdaterPath("download/old.zip"), "old");
        WriteTextFile(outside, "not the updater's");
        const std::string package = UpdaterPath("download/pkg.zip");
        if (std::string(c.packageKind) == "file") WriteTextFile(package, "the first bytes");
        if (std::string(c.packageKind) == "folder") std::filesystem::create_directories(package + "/inside");
        if (std::string(c.packageKind) == "link") std::filesystem::create_symlink(outside, package);
        Start();

        Deliver(CheckResponse{OfferResponse("Version=\"9.0\" Size=\"5\" Filename=\"pkg.zip\" MD5=\"" +
                                            c.offeredDigest + "\"")});

        EXPECT_TRUE(view->ended);
        EXPECT_EQ(CopyStarted(), "[] " + CopyFolder() + "\n");
        if (c.kept) {
            EXPECT_EQ(ReadTextFile(package), "the first bytes");
            EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download/old.zip")));
            EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download/install")));
        } else {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(UpdaterPath("download"))));
        }
        EXPECT_EQ(ReadTextFile(outside), "not the updater's") << "nothing outside the folder is touched";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(CopyFolder() + "/download/pkg.zip")))
            << "the package stays where it is";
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

// A check the suite starts while an offer shows leaves the offer open to the user's update;
// when that check fails, the offer page goes only for a person who asked for the check.
TEST_F(WorkflowCheckTest, OfferStaysOpenWhileASuiteCheckRuns) {
    struct RecheckCase {
        const char* suiteMode;
        std::vector<std::string> routes;  // once the check failed
        WorkflowStage stage;
    };
    const RecheckCase cases[] = {
        // The user chooses "Update now" while the check is under way.
        {"A", {"newver", "download"}, WorkflowStage::Offered},
        {"M", {"newver", "loading", "info"}, WorkflowStage::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suiteMode);
        WriteConfig(kQuickCheck);
        WriteLocalProfile("<autoset>2</autoset>");
        Start();
        Deliver(CheckResponse{OfferResponse("Version=\"9.0\" Size=\"5\"")});
        Deliver(CheckRequested{c.suiteMode});
        workflow->StartCheck();
        if (view->LastRoute() == "newver") workflow->OnUpdateChosen();
        Deliver(Failure{FailureReason::Post});
        EXPECT_EQ(view->routes, c.routes);
        EXPECT_EQ(workflow->Stage(), c.stage);
    }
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
