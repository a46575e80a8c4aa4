/*
 * Tests OutcomeSender against a report service on 127.0.0.1. SendKept posts the reports kept in
 * the OutcomeQueue file; those the service takes are removed, while a refused one stays in the
 * file without stopping the later ones. A sender with an empty address is disabled and neither
 * posts nor writes the queue file. The service's handler runs on server threads, so taken bodies
 * are guarded by a mutex.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "net/local_http_server.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "update/outcome_queue.h"
#include "update/outcome_sender.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;

// A report service on 127.0.0.1 that refuses documents holding "refused" (400) and takes the rest.
class OutcomeSenderTest : public ::testing::Test {
protected:
    // Returns a copy made under the lock, so the test thread can read while handler threads still
    // append.
    std::vector<std::string> Taken() {
        std::lock_guard lock(mutex_);
        return taken_;
    }

    test::ScratchFolder folder_;
    // Members are built in declaration order: the scratch folder first, then the file path inside
    // it, then the queue that uses that path. The sender is given the same path.
    const std::string queueFile_ = folder_ / "outcome-reports";
    OutcomeQueue queue_{queueFile_};
    std::mutex mutex_;
    std::vector<std::string> taken_;
    test::LocalHttpServer server_{[this](httplib::Server& server) {
        server.Post("/outcomes", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.body.find("refused") != std::string::npos) {
                response.status = 400;
                return;
            }
            std::lock_guard lock(mutex_);
            taken_.push_back(request.body);
        });
    }};
};

TEST_F(OutcomeSenderTest, KeptReportsTheServiceTakesAreRemovedAndARefusedOneHoldsNoneBack) {
    const std::string refused = R"({"outcome":"refused"})";
    const std::string second = R"({"outcome":"post"})";
    const std::string third = R"({"outcome":"installed"})";
    for (const std::string& report : {refused, second, third}) ASSERT_TRUE(queue_.Add(report));

    OutcomeSender sender(server_.Url("/outcomes"), queueFile_, {});
    sender.SendKept();
    // Sending does not finish inside SendKept, so the test polls for up to 10 s until only one
    // report is left.
    ASSERT_TRUE(test::WaitUntil([&] { return queue_.Reports().size() == 1; }, 10s));
    // The taken reports keep their queue order, and the refused first report did not hold them
    // back.
    EXPECT_EQ(Taken(), (std::vector<std::string>{second, third}));
    EXPECT_EQ(queue_.Reports(), std::vector<std::string>{refused}) << "kept for a later start";
}

TEST_F(OutcomeSenderTest, WithoutAddressNothingIsSentOrKept) {
    {
        OutcomeSender sender("", queueFile_, {});
        EXPECT_FALSE(sender.Enabled());
        sender.Send(R"({"outcome":"install"})");
    }
    // The sender's scope ends first, so anything it might write on destruction would already be on
    // disk.
    EXPECT_FALSE(std::filesystem::exists(queueFile_));
    EXPECT_TRUE(Taken().empty());
}

}  // namespace
}  // namespace vesker
