// What the workflow asks of its transport and how it takes the transport's events, through a
// recording transport: the checks, the download and its outcomes, the end.
#include "update/workflow_fixture.h"

namespace vesker::test {
namespace {

constexpr const char* kInPlace = "<url>http://127.0.0.1:9/u</url><setting MOT=\"1\"/>";
constexpr const char* kOffer = "Version=\"9.0\" Size=\"5\" Filename=\"pkg.zip\" URL=\"http://127.0.0.1:9/p\" MD5=\"00ff\"";

class WorkflowTransportTest : public WorkflowFixture {
protected:
    // Starts in manual mode with the offer on show, checked through the transport.
    void StartWithOffer() {
        WriteConfig(kInPlace);
        WriteLocalProfile("<autoset>3</autoset>");
        StartWithDoubles(true);
        workflow->StartCheck();
        ASSERT_TRUE(transport->Emit(CheckResponse{OfferResponse(kOffer)}));
        ASSERT_TRUE(RunLoopUntil([&] { return workflow->Stage() == WorkflowStage::Offered; }));
    }
};

TEST_F(WorkflowTransportTest, ChecksAndTheDownloadGoThroughTheTransport) {
    StartWithOffer();
    EXPECT_EQ(transport->calls, std::vector<std::string>{"check"});
    workflow->OnUpdateChosen();
    workflow->OnPageShown("download");
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Downloading);
    EXPECT_EQ(transport->calls.back(), "download http://127.0.0.1:9/p/pkg.zip " + UpdaterPath("download/pkg.zip"));

    workflow->StartCheck();
    EXPECT_EQ(transport->calls.size(), 2u) << "no check while the offer is acted on";

    transport->Emit(DownloadProgress{40});
    ASSERT_TRUE(RunLoopUntil([&] { return view->Called("download 40"); }));
    EXPECT_EQ(workflow->ProgressPercent(), 40);
}

// Each failure the transport reports ends on the info page with its reason; a download the
// transport cannot start ends on "download" at once.
TEST_F(WorkflowTransportTest, TransferFailuresEndOnTheInfoPage) {
    for (const FailureReason reason : {FailureReason::Download, FailureReason::NoDisk}) {
        SCOPED_TRACE(PageWord(reason));
        StartWithOffer();
        workflow->OnUpdateChosen();
        workflow->OnPageShown("download");
        transport->Emit(Failure{reason});
        ASSERT_TRUE(RunLoopUntil([&] { return workflow->Stage() == WorkflowStage::Failed; }));
        EXPECT_EQ(workflow->InfoReason(), InfoReason{reason});
        EXPECT_EQ(view->LastRoute(), "info");
    }

    downloadStarts = false;
    StartWithOffer();
    workflow->OnUpdateChosen();
    workflow->OnPageShown("download");
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Failed);
    EXPECT_EQ(workflow->InfoReason(), InfoReason{FailureReason::Download});
}

// Once shut down, the transport is told so and nothing it still had under way is shown.
TEST_F(WorkflowTransportTest, AfterShutDownNothingIsShown) {
    StartWithOffer();
    workflow->OnUpdateChosen();
    workflow->OnPageShown("download");
    const std::size_t shown = view->routes.size();
    transport->Emit(Failure{FailureReason::Download});  // on its way to the main loop
    workflow->ShutDown();
    EXPECT_EQ(transport->calls.back(), "shutdown");
    EXPECT_FALSE(transport->Emit(DownloadProgress{50}));
    RunLoopUntil([] { return false; }, 100);
    EXPECT_EQ(view->routes.size(), shown);
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Downloading);
}

// The transport learns whether a person asked for the check: the foreground start and the
// suite's "M" did, the timed background check did not.
TEST_F(WorkflowTransportTest, ACheckSaysWhetherAPersonAskedForIt) {
    const struct {
        const char* name;
        bool foreground;
        const char* suiteRequest;  // "" for none
        bool personAsked;
    } cases[] = {
        {"timed background check", false, "", false},
        {"foreground start", true, "", true},
        {"the suite's user (M)", false, "M", true},
        {"the suite itself (A)", false, "A", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(kInPlace);
        WriteLocalProfile("<autoset>3</autoset>");
        StartWithDoubles(c.foreground);
        if (*c.suiteRequest != '\0') workflow->OnCheckRequested(c.suiteRequest);
        workflow->StartCheck();
        ASSERT_EQ(transport->checksPersonAsked.size(), 1u);
        EXPECT_EQ(transport->checksPersonAsked[0], c.personAsked);
    }
}

}  // namespace
}  // namespace vesker::test
