// Two instances of the update service behind a real nginx that balances them (round robin,
// keep-alive connections to both), sharing one catalogue folder and one PostgreSQL store started by
// the test: checks and outcomes sent through nginx land in the one store, a release that one
// instance halts is withheld by both, and the real updater checks, downloads and reports through
// nginx.
#include <tinyxml2.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integration/published_catalogue.h"
#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "service/field_store_open.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/nginx_server.h"
#include "support/postgres_cluster.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr auto kDeadline = 60s;
constexpr const char* kAnsweredCheck = "POST /update 200";

class ServiceClusterTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::PostgresCluster::Installed() || !test::NginxServer::Installed())
            GTEST_SKIP() << "PostgreSQL 15 or nginx is not installed (scripts/install-deps.sh installs them)";
        ASSERT_NO_FATAL_FAILURE(test::PublishCatalogue(scratch_, {test::SetterItem()}, "100", published_));
        database_ = std::make_unique<test::PostgresCluster>();
        const std::string databaseUrl = database_->NewDatabase("field");
        // One --data folder: both hash client ids with its client.key, as a shared store needs.
        for (int i = 0; i < 2; ++i) {
            instances_.push_back(std::make_unique<test::ServerProcess>(
                VESKER_UPDATE_SERVER_PATH,
                std::vector<std::string>{"--port", "0", "--releases", published_.folder, "--data", dataFolder_,
                                         "--database", databaseUrl, "--halt-when", "20%/10"}));
        }
        balancerUrl_ = "http://127.0.0.1:" + std::to_string(test::FreePort());
        balancer_ = std::make_unique<test::NginxServer>(scratch_ / "nginx", BalancerSite());
        std::string error;
        storage_ = service::OpenFieldStore(dataFolder_, databaseUrl, error);
        ASSERT_TRUE(storage_) << error;
    }

    // Both instances as one upstream; the Host header is passed on, so offers point at nginx.
    std::string BalancerSite() const {
        std::string upstream = "  upstream service {\n";
        for (const auto& instance : instances_) upstream += "    server 127.0.0.1:" + std::to_string(instance->Port()) + ";\n";
        return upstream + "    keepalive 8;\n  }\n  server {\n    listen " + balancerUrl_.substr(7) +
               ";\n    location / {\n      proxy_pass http://service;\n      proxy_http_version 1.1;\n"
               "      proxy_set_header Connection \"\";\n      proxy_set_header Host $http_host;\n    }\n  }\n";
    }

    // The version offered through nginx to `clientId` running 3.1.0.7; "nothing" when none.
    std::string Check(const std::string& clientId) {
        httplib::Client client(balancerUrl_);
        const std::string body = "<?xml version=\"1.0\"?><clientinfo><softwareversion>3.1.0.7</softwareversion><unsignedid>" +
                                 clientId + "</unsignedid><extendParam>stable</extendParam></clientinfo>";
        const auto result = client.Post("/update", body, "text/xml");
        ++checksSent_;
        if (!result || result->status != 200) return "unanswered";
        tinyxml2::XMLDocument document;
        document.Parse(result->body.c_str());
        const tinyxml2::XMLElement* root = document.RootElement();
        const tinyxml2::XMLElement* file = root != nullptr ? root->FirstChildElement("UpdateFile") : nullptr;
        const char* version = file != nullptr ? file->Attribute("Version") : nullptr;
        return version != nullptr ? version : "nothing";
    }

    // Posts through nginx an outcome of `clientId`'s update to 3.2.0.0; the answer's status.
    int PostOutcome(const std::string& clientId, const std::string& outcome) {
        httplib::Client client(balancerUrl_);
        const std::string body = "{\"clientId\":\"" + clientId +
                                 "\",\"installedVersion\":\"3.1.0.7\",\"offeredVersion\":\"3.2.0.0\",\"channel\":\"stable\","
                                 "\"packageType\":\"full\",\"outcome\":\"" + outcome +
                                 "\",\"setterExitCode\":0,\"bytesDownloaded\":4096,\"resumed\":false,\"stageSeconds\":{}}";
        const auto result = client.Post("/report", body, "application/json");
        return result ? result->status : -1;
    }

    // The checks each instance answered so far, from its request log, once every check sent is
    // there (a request's log line follows its answer).
    std::vector<std::size_t> AnsweredChecks() const {
        std::vector<std::size_t> counts;
        test::WaitUntil([&] {
            counts.clear();
            for (const auto& instance : instances_) counts.push_back(test::CountOf(instance->ErrorOutput(), kAnsweredCheck));
            return counts[0] + counts[1] == checksSent_;
        }, 5s);
        return counts;
    }

    // The store's figures of 3.2.0.0 once `landed` holds for them (the instances write every 2 s);
    // the last figures read when it never does.
    service::ReleaseFigures FiguresOnceLanded(const std::function<bool(const service::ReleaseFigures&)>& landed) {
        service::ReleaseFigures figures;
        test::WaitUntil([&] {
            const service::FieldReport report = storage_->store->Report("2000-01-01", "2100-01-01");
            if (report.releases.size() != 1) return false;
            figures = report.releases[0];
            return landed(figures);
        }, 15s);
        return figures;
    }

    std::string Listed() {
        const std::string output = scratch_ / "list.txt";
        ChildProcess tool(VESKER_RELEASE_TOOL_PATH, {"list", published_.folder}, test::EnvironmentWith({}, {}), output);
        EXPECT_TRUE(test::ExitedWithZero(tool.WaitForExit(30s)));
        return test::ReadTextFile(output);
    }

    test::ScratchFolder scratch_;
    test::PublishedCatalogue published_;  // 3.2.0.0 at 100 %, on every channel
    std::string dataFolder_ = scratch_ / "data";
    std::unique_ptr<test::PostgresCluster> database_;
    std::vector<std::unique_ptr<test::ServerProcess>> instances_;
    std::string balancerUrl_;
    std::unique_ptr<test::NginxServer> balancer_;
    std::optional<service::FieldStorage> storage_;
    std::size_t checksSent_ = 0;
};

TEST_F(ServiceClusterTest, ChecksAndOutcomesThroughTheBalancerLandInTheOneStore) {
    constexpr int kClients = 40;
    for (int i = 0; i < kClients; ++i) EXPECT_EQ(Check("client-" + std::to_string(i)), "3.2.0.0");
    const std::vector<std::size_t> answered = AnsweredChecks();
    EXPECT_GT(answered[0], 0u) << "round robin reaches both instances";
    EXPECT_GT(answered[1], 0u) << "round robin reaches both instances";
    EXPECT_EQ(answered[0] + answered[1], static_cast<std::size_t>(kClients)) << "each check answered once";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PostOutcome("client-" + std::to_string(i), "installed"), 204);
    EXPECT_EQ(PostOutcome("client-6", "download"), 204);
    EXPECT_EQ(PostOutcome("client-7", "Not A Word"), 400);

    const service::ReleaseFigures figures = FiguresOnceLanded([](const service::ReleaseFigures& f) {
        return f.checked == kClients && f.installed == 6 && !f.failedByReason.empty();
    });
    EXPECT_EQ(figures.checked, static_cast<std::uint64_t>(kClients)) << "each client counted once, whoever answered";
    EXPECT_EQ(figures.offered, static_cast<std::uint64_t>(kClients));
    EXPECT_EQ(figures.installed, 6u);
    EXPECT_EQ(figures.failedByReason, (std::map<std::string, std::uint64_t>{{"download", 1}}));
}

// Each instance takes 5 of the 10 outcomes: only their sum in the shared store reaches the rule's
// minimum, and the halt one instance writes into the catalogue holds at the other too.
TEST_F(ServiceClusterTest, AReleaseHaltedByOneInstanceIsWithheldByBoth) {
    const std::vector<std::string> outcomes = {"installed", "installed", "download", "installed", "installed",
                                               "installed", "install",  "installed", "installed", "installed"};
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        EXPECT_EQ(PostOutcome("client-" + std::to_string(i), outcomes[i]), 204);
    // A request's log line follows its answer.
    EXPECT_TRUE(test::WaitUntil([&] {
        return test::CountOf(instances_[0]->ErrorOutput(), "POST /report 204") == 5 &&
               test::CountOf(instances_[1]->ErrorOutput(), "POST /report 204") == 5;
    }, 5s)) << "each instance took 5 outcomes";

    ASSERT_TRUE(test::WaitUntil([&] { return Check("watcher") == "nothing"; }, 20s)) << "the release never halted";
    const std::vector<std::size_t> before = AnsweredChecks();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Check("client-" + std::to_string(i)), "nothing");
    const std::vector<std::size_t> after = AnsweredChecks();
    EXPECT_GT(after[0], before[0]) << "the first instance answered after the halt";
    EXPECT_GT(after[1], before[1]) << "the second instance answered after the halt";
    const std::string listed = Listed();
    EXPECT_NE(listed.find("halted by the service: 2 of 10 updates failed (20.0%"), std::string::npos) << listed;
}

TEST_F(ServiceClusterTest, TheRealUpdaterChecksDownloadsAndReportsThroughTheBalancer) {
    test::StagedSuite suite({.checkUrl = balancerUrl_ + "/update",
                             .publicKey = published_.publicKey,
                             .moreConfig = "<reportUrl>" + balancerUrl_ + "/report</reportUrl>"});
    ChildProcess updater(suite.Updater().string(), {}, suite.Environment(), suite.OutputPath());
    ASSERT_TRUE(test::ExitedWithZero(updater.WaitForExit(kDeadline))) << suite.Trace();
    EXPECT_EQ(suite.SetterReports().size(), 1u) << suite.Trace();
    EXPECT_NE(balancer_->AccessLog().find("GET /packages/3.2.0.0/vesker-3.2.0.0.zip HTTP/1.1\" 200"), std::string::npos)
        << "the package came through nginx:\n" << balancer_->AccessLog();

    // The report goes out on a worker that the updater's end may cut short, kept for the next start.
    // That start, of the suite the setter brought to 3.2.0.0, finds nothing newer and sends it.
    test::WriteTextFile(suite.SuiteFolder() / "Configuration.ver", "[WinVersion]\nPCVersNum=3.2.0.0\n");
    ChildProcess next(suite.Updater().string(), {}, suite.Environment(), suite.OutputPath());
    const service::ReleaseFigures figures =
        FiguresOnceLanded([](const service::ReleaseFigures& f) { return f.checked == 1 && f.installed == 1; });
    EXPECT_TRUE(test::WaitUntil([&] { return !std::filesystem::exists(suite.UpdaterFolder() / "config" / "outcome-reports"); },
                                kDeadline)) << "no report left behind";
    next.Stop(SIGTERM);
    EXPECT_EQ(figures.checked, 1u) << suite.Trace();
    EXPECT_EQ(figures.offered, 1u);
    EXPECT_EQ(figures.installed, 1u) << "the updater's outcome report landed";
    EXPECT_TRUE(figures.failedByReason.empty());
}

}  // namespace
}  // namespace vesker
