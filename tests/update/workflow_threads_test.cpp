// Worker threads that the system refuses: each stage ends on its own failure, and the next
// check runs.
#include <atomic>
#include <string>

#include "net/local_http_server.h"
#include "update/workflow_fixture.h"
#include "update/zip_builder.h"
#include "util/thread_start_gate.h"

namespace vesker::test {
namespace {

class WorkflowThreadsTest : public WorkflowFixture {
protected:
    WorkflowThreadsTest() {
        const std::string zipPath = suite / "pkg.zip";
        EXPECT_TRUE(WriteZip(zipPath, {FolderItem("install/"),
                                       FileItem("install/install.exe", "#!/bin/sh\nexit 0\n", 0755)}));
        package_ = ReadTextFile(zipPath);
    }

    // Started in notify mode ("2") with no timed check to come: checks run only when asked.
    void StartWithoutTimedCheck() {
        WriteConfig("<url>" + server_.Url("/check") + "</url><downloadPath>./download</downloadPath>"
                    "<setting MOT=\"1\"/><http RETRY_CONNECT_TIMES=\"1\"/>");
        WriteLocalProfile("<autoset>2</autoset>");
        Start();
        workflow->StopTimer();
        view->reportTitles = true;
    }

    std::string Offer() const {
        return OfferResponse("Version=\"9.0\" Size=\"5\" Filename=\"pkg.zip\" URL=\"" + server_.Url("/packages") +
                             "\" MD5=\"" + Md5Of(package_) + "\"");
    }

    bool WaitForStage(WorkflowStage stage) {
        return RunLoopUntil([&] { return workflow->Stage() == stage; }, 20000);
    }

    // A check asked for now reaches the server and its answer is taken.
    void ExpectTheNextCheckRuns() {
        const int before = checks_;
        workflow->StartCheck();
        EXPECT_TRUE(RunLoopUntil([&] { return workflow->Stage() == WorkflowStage::Idle; }, 20000))
            << StageName(workflow->Stage());
        EXPECT_EQ(checks_, before + 1);
        EXPECT_EQ(workflow->InfoReason(), InfoReason{NoNewVersion{}});
    }

    std::string package_;
    std::atomic<int> checks_{0};
    LocalHttpServer server_{[this](httplib::Server& server) {
        server.Post("/check", [this](const httplib::Request&, httplib::Response& response) {
            ++checks_;
            response.set_content("<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>", "text/xml");
        });
        server.Get("/packages/pkg.zip", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(package_, "application/zip");
        });
    }};
};

TEST_F(WorkflowThreadsTest, ACheckWithoutAThreadFailsOnPostAndTheNextCheckRuns) {
    StartWithoutTimedCheck();
    {
        RefusedThreadStarts refused;
        workflow->StartCheck();
        ASSERT_TRUE(WaitForStage(WorkflowStage::Failed)) << StageName(workflow->Stage());
        EXPECT_EQ(workflow->InfoReason(), InfoReason{FailureReason::Post});
        EXPECT_EQ(view->LastRoute(), "info");
        EXPECT_GE(refused.Refused(), 1);
        EXPECT_EQ(checks_, 0);
    }
    ExpectTheNextCheckRuns();
}

// With an offer taken, the download, package check, unpack and install threads in turn are
// refused: the starts let through before it are those of the stages before. The package's check
// belongs to its download.
TEST_F(WorkflowThreadsTest, AStageWithoutAThreadFailsOnItsOwnReasonAndTheNextCheckRuns) {
    const struct {
        int startsLetThrough;
        FailureReason reason;
        const char* progressBefore;  // the last progress the view showed; none when empty
    } cases[] = {
        {0, FailureReason::Download, ""},
        {1, FailureReason::Download, "download 100"},
        {2, FailureReason::Unpack, "download 100"},
        {3, FailureReason::Install, "unpress 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PageWord(c.reason));
        StartWithoutTimedCheck();
        Deliver(CheckResponse{Offer()});
        ASSERT_EQ(workflow->Stage(), WorkflowStage::Offered);
        {
            RefusedThreadStarts refused;
            refused.Allow(c.startsLetThrough);
            workflow->OnUpdateChosen();
            ASSERT_TRUE(WaitForStage(WorkflowStage::Failed)) << StageName(workflow->Stage());
            EXPECT_EQ(refused.Refused(), 1);
        }
        EXPECT_EQ(workflow->InfoReason(), InfoReason{c.reason});
        ASSERT_TRUE(RunLoopUntil([&] { return view->Called(std::string("reason ") + PageWord(c.reason)); }));
        if (*c.progressBefore != '\0') {
            EXPECT_TRUE(view->Called(c.progressBefore));
        }
        // No estimated progress goes on after the failure.
        const std::size_t callsAtFailure = view->calls.size();
        RunLoopUntil([] { return false; }, 600);
        EXPECT_EQ(view->calls.size(), callsAtFailure) << view->LastCall();

        ExpectTheNextCheckRuns();
    }
}

}  // namespace
}  // namespace vesker::test
