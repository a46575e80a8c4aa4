#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "support/foreign_lock.h"
#include "support/scratch_folder.h"
#include "update/workflow_fixture.h"

namespace vesker::test {
namespace {

namespace fs = std::filesystem;

// Nothing listens on the discard port: a download there fails, but only once the loop runs.
constexpr const char* kOffer = "Version=\"9.0\" Size=\"5\" Filename=\"pkg.zip\" URL=\"http://127.0.0.1:9/p\" MD5=\"00ff\"";

class WorkflowRunLockTest : public WorkflowFixture {
protected:
    std::string LockFile() const { return UpdaterPath("config/run.lock"); }
};

// From the download on, the run holds the lock of the installed folder; a failure gives it back.
TEST_F(WorkflowRunLockTest, TheLockIsHeldWhileTheOfferIsActedOn) {
    WriteConfig("<url>http://127.0.0.1:9/u</url><setting MOT=\"1\"/>");
    WriteLocalProfile("<autoset>3</autoset>");
    Start();
    Deliver(CheckResponse{OfferResponse(kOffer)});
    ASSERT_EQ(workflow->Stage(), WorkflowStage::Offered);
    EXPECT_EQ(LockHolderSeenFromAnotherProcess(LockFile()), 0);

    workflow->StartDownload();
    ASSERT_EQ(workflow->Stage(), WorkflowStage::Downloading);
    EXPECT_EQ(LockHolderSeenFromAnotherProcess(LockFile()), getpid());

    Deliver(Failure{FailureReason::Download});
    ASSERT_EQ(workflow->Stage(), WorkflowStage::Failed);
    EXPECT_EQ(LockHolderSeenFromAnotherProcess(LockFile()), 0);
}

enum class Moment { Start, Offer, Download };

struct LeaveCase {
    const char* name;
    Moment moment;    // when the other run is found acting
    bool foreground;  // started by a person
    bool inPlace;     // MOT="1": offers are shown here, not by a copy
    int requests;     // the other run is asked to come forward this often
};

// Another run (another process holding the lock) acts on an offer: this run ends and leaves
// its folders alone, whether it meets that run at its start, with the offer it finds, or when
// it would download. A person's run brings the other run's window forward.
TEST_F(WorkflowRunLockTest, AnotherRunActingOnAnOfferIsLeftAlone) {
    const LeaveCase cases[] = {
        {"background start", Moment::Start, false, false, 0},
        {"foreground start", Moment::Start, true, false, 1},
        {"timed check finding an offer", Moment::Offer, false, false, 0},
        {"foreground check finding an offer", Moment::Offer, true, false, 1},
        {"download chosen in place", Moment::Download, false, true, 1},
    };
    const std::string earlierCopy = PrivateTempFolder() + "VeskerUpdate/";
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(UpdaterPath("config/local.xml"));
        WriteConfig(std::string("<url>http://127.0.0.1:9/u</url><downloadPath>./download</downloadPath>") +
                    (c.inPlace ? "<setting MOT=\"1\"/>" : ""));
        if (c.moment != Moment::Start) WriteLocalProfile("<autoset>3</autoset><md5>0123</md5>");
        // What the other run may be working with: the copy's folder, a package in the download folder.
        fs::create_directories(earlierCopy + "config");
        WriteTextFile(earlierCopy + "config/config.xml", "<rootconfig/>");
        fs::create_directories(UpdaterPath("download"));
        WriteTextFile(UpdaterPath("download/pkg.zip"), "partial");

        std::unique_ptr<ForeignLockHolder> other;
        if (c.moment == Moment::Start) other = std::make_unique<ForeignLockHolder>(LockFile());
        Start(c.foreground);
        if (c.moment == Moment::Start) {
            EXPECT_FALSE(fs::exists(UpdaterPath("config/local.xml"))) << "the profile is not even refreshed";
            EXPECT_TRUE(view->routes.empty());
        } else {
            ASSERT_FALSE(view->ended);
            if (c.moment == Moment::Offer) other = std::make_unique<ForeignLockHolder>(LockFile());
            Deliver(CheckResponse{OfferResponse(kOffer)});
            if (c.moment == Moment::Download) {
                ASSERT_EQ(workflow->Stage(), WorkflowStage::Offered);
                other = std::make_unique<ForeignLockHolder>(LockFile());
                workflow->StartDownload();
                EXPECT_EQ(workflow->Stage(), WorkflowStage::Offered) << "no download";
            } else {
                EXPECT_FALSE(view->Showed("newver"));
            }
        }

        EXPECT_TRUE(view->ended);
        EXPECT_TRUE(fs::exists(earlierCopy + "config/config.xml")) << "the copy's folder stays";
        EXPECT_EQ(ReadTextFile(UpdaterPath("download/pkg.zip")), "partial") << "the download folder stays";
        EXPECT_EQ(LockHolderSeenFromAnotherProcess(LockFile()), other->Pid());
        // The request goes through the other process; a request that was not sent has had time to come.
        RunLoopUntil([&] { return other->ComeForwardRequests() >= std::max(c.requests, 1); }, c.requests == 0 ? 200 : 5000);
        EXPECT_EQ(other->ComeForwardRequests(), c.requests);
        Stop();
    }
}

}  // namespace
}  // namespace vesker::test
