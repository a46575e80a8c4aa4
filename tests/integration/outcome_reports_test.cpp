// The outcome report of a real update, when the service that takes reports is down at the end
// of the update and up at the next start: the built updater as a real process in a staged suite,
// headless, against the reference update server and a report server on 127.0.0.1.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/one_package_server.h"
#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "net/local_http_server.h"
#include "support/child_process.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;

class OutcomeReportsTest : public test::OnePackageServerTest {
protected:
    std::filesystem::path QueueFile() const { return suite_->UpdaterFolder() / "config" / "outcome-reports"; }

    std::vector<std::string> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

    std::mutex mutex_;
    std::vector<std::string> received_;  // report bodies, in arrival order
    test::LocalHttpServer reportServer_{[this](httplib::Server& server) {
        server.Post("/update", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>", "text/xml");
        });
        server.Post("/outcomes", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            received_.push_back(request.body);
            response.status = 200;
        });
    }};
};

TEST_F(OutcomeReportsTest, AReportTheServiceCouldNotTakeIsKeptAndSentAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(ServeZip({test::SetterItem()}));
    // Nothing listens on the discard port: the report cannot be sent.
    Stage({.moreConfig = "<reportUrl>http://127.0.0.1:9/outcomes</reportUrl>"});
    StartUpdater();
    ASSERT_TRUE(updater_->WaitForExit(kDeadline)) << "the automatic update ends by itself; trace:\n" << suite_->Trace();
    ASSERT_EQ(suite_->SetterReports().size(), 1u) << suite_->Trace();
    ASSERT_TRUE(std::filesystem::exists(QueueFile())) << suite_->Trace();
    const std::string kept = test::ReadTextFile(QueueFile());
    EXPECT_EQ(test::CountOf(kept, "\n"), 1u) << kept;
    EXPECT_NE(kept.find(R"("outcome":"installed")"), std::string::npos) << kept;
    EXPECT_NE(kept.find(R"("offeredVersion":")" + std::string(test::kOfferedVersion) + "\""), std::string::npos) << kept;

    // The next start finds nothing new and sends what was kept.
    suite_->WriteConfig({.checkUrl = reportServer_.Url("/update"),
                         .moreConfig = "<reportUrl>" + reportServer_.Url("/outcomes") + "</reportUrl>"});
    StartUpdater();
    ASSERT_TRUE(test::WaitUntil([&] { return !Received().empty() && !std::filesystem::exists(QueueFile()); }, kDeadline))
        << suite_->Trace();
    EXPECT_EQ(Received(), std::vector<std::string>{kept.substr(0, kept.size() - 1)});
    StopUpdater();
}

}  // namespace
}  // namespace vesker
