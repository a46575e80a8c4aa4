// When and how the workflow hands an offer to a copy in the temporary folder, seen through a
// recording relauncher and transport. The copying and starting themselves are tested with the
// real relaunch in workflow_check_test.cpp.
#include <filesystem>

#include "support/foreign_lock.h"
#include "update/workflow_fixture.h"

namespace vesker::test {
namespace {

constexpr const char* kOffer = "Version=\"9.0\" Size=\"5\" Filename=\"pkg.zip\" MD5=\"0123456789abcdef0123456789abcdef\"";

class WorkflowRelaunchDecisionTest : public WorkflowFixture {
protected:
    void Configure(const std::string& more = "") {
        WriteConfig("<url>http://127.0.0.1:9/u</url>" + more);
        WriteLocalProfile("<autoset>3</autoset>");
    }
    std::string Made(const std::string& kept = "") const {
        return "make " + UpdaterPath("download") + " kept '" + kept + "'";
    }
    static std::string Started(const char* mode) { return std::string("start /copy/VeskerUpdate ") + mode; }
};

// The installed updater hands every offer on, in the foreground when a person asked for the
// check; offers are shown in place with MOT="1" and by the copy itself.
TEST_F(WorkflowRelaunchDecisionTest, WhoRelaunchesAndInWhichMode) {
    const std::string copy = PrivateTempFolder() + "VeskerUpdate/";
    struct Case {
        const char* name;
        const char* moreConfig;
        bool foreground;
        const char* suiteMode;  // the suite's UPDATE mode, "" for none
        bool fromCopy;          // the run is the copy in the temporary folder
        const char* mode;       // the copy's mode; nullptr: no relaunch, the offer is shown here
    };
    const Case cases[] = {
        {"timed check", "", false, "", false, "background"},
        {"foreground start", "", true, "", false, "foreground"},
        {"suite's user asked", "", false, "M", false, "foreground"},
        {"suite asked by itself", "", false, "A", false, "background"},
        {"offers shown in place", "<setting MOT=\"1\"/>", true, "", false, nullptr},
        {"the copy itself", "", false, "", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.moreConfig);
        if (c.fromCopy) {
            std::filesystem::create_directories(copy + "config");
            WriteTextFile(copy + "config/config.xml", "<rootconfig><url>http://127.0.0.1:9/u</url></rootconfig>");
            WriteTextFile(copy + "config/installed-updater", UpdaterFolder() + "\n");
        }
        StartWithDoubles(c.foreground, c.fromCopy ? copy : "");
        if (*c.suiteMode) Deliver(CheckRequested{c.suiteMode});

        Deliver(CheckResponse{OfferResponse(kOffer)});

        if (c.mode != nullptr) {
            EXPECT_EQ(relauncher->calls, (std::vector<std::string>{Made(), Started(c.mode)}));
            EXPECT_TRUE(view->ended);
            EXPECT_FALSE(view->Showed("newver")) << "this run never shows the offer";
        } else {
            EXPECT_TRUE(relauncher->calls.empty());
            EXPECT_FALSE(view->ended);
            EXPECT_EQ(view->LastRoute(), "newver");
            EXPECT_EQ(workflow->Stage(), WorkflowStage::Offered);
        }
    }
}

// The offer's package that a copy began is kept for the next copy, known by the digest the
// profile recorded when its download started.
TEST_F(WorkflowRelaunchDecisionTest, ThePackageOfTheSameOfferIsKept) {
    const struct {
        const char* name;
        const char* recordedDigest;
        bool kept;
    } cases[] = {
        {"same offer", "0123456789abcdef0123456789abcdef", true},
        {"another offer", "fedcba9876543210fedcba9876543210", false},
        {"none recorded", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure();
        WriteLocalProfile(std::string("<md5>") + c.recordedDigest + "</md5>");
        StartWithDoubles();
        Deliver(CheckResponse{OfferResponse(kOffer)});
        ASSERT_FALSE(relauncher->calls.empty());
        EXPECT_EQ(relauncher->calls.front(), Made(c.kept ? UpdaterPath("download/pkg.zip") : ""));
    }
}

// A copy that cannot be made is not started; either way the offer is shown here and the run goes on.
TEST_F(WorkflowRelaunchDecisionTest, OfferIsShownHereWhenTheCopyCannotBeMadeOrStarted) {
    const struct {
        const char* name;
        bool made;
        bool starts;
        std::vector<std::string> calls;
    } cases[] = {
        {"no copy made", false, true, {Made()}},
        {"copy does not start", true, false, {Made(), Started("foreground")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure();
        copyMade = c.made;
        copyStarts = c.starts;
        StartWithDoubles(true);
        Deliver(CheckResponse{OfferResponse(kOffer)});
        EXPECT_EQ(relauncher->calls, c.calls);
        EXPECT_FALSE(view->ended);
        EXPECT_EQ(view->LastRoute(), "newver");
        EXPECT_EQ(workflow->Stage(), WorkflowStage::Offered);
        EXPECT_EQ(SavedProfileValue("newver"), "9.0");
        workflow->OnUpdateChosen();
        workflow->OnPageShown("download");
        EXPECT_EQ(workflow->Stage(), WorkflowStage::Downloading) << "the offer is acted on here";
    }
}

// Nothing is relaunched for an answer without offer, nor while another run acts on an offer:
// that run's copy is never ended.
TEST_F(WorkflowRelaunchDecisionTest, NoRelaunchWithoutOfferOrWhileAnotherRunActsOnOne) {
    Configure();
    StartWithDoubles(true);
    Deliver(CheckResponse{"<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>"});
    EXPECT_TRUE(relauncher->calls.empty());
    EXPECT_EQ(view->LastRoute(), "info");

    StartWithDoubles(true);
    ForeignLockHolder otherRun(UpdaterPath("config/run.lock"));
    Deliver(CheckResponse{OfferResponse(kOffer)});
    EXPECT_TRUE(relauncher->calls.empty());
    EXPECT_TRUE(view->ended);
    EXPECT_TRUE(RunLoopUntil([&] { return otherRun.ComeForwardRequests() == 1; })) << "its window comes forward";
}

}  // namespace
}  // namespace vesker::test
