/*
 * Checks the outcome reports the workflow posts when an attempt ends. One local server answers the
 * check with an offer the test chooses, serves a package whose setter script exits with a chosen
 * code, and records the JSON bodies posted to its outcome address. RunAttempt writes a config that
 * points every address at that server, starts the workflow and waits for its end or the info page.
 * ReportsWhenSettled then waits until the report queue has emptied and returns the parsed bodies.
 * The mutex shares the server's fields between its handler threads and the test.
 */
#include <algorithm>
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "net/local_http_server.h"
#include "update/workflow_fixture.h"
#include "update/zip_builder.h"

namespace vesker::test {
namespace {

// One server answers the check, serves the package and takes the outcome reports; the workflow
// runs each attempt from its timed check to its end.
class WorkflowOutcomeTest : public WorkflowFixture {
protected:
    // Serves a package whose setter exits with `setterExitCode`; the offer names `offerDigest`
    // (the package's own when empty).
    void ServePackage(int setterExitCode, const std::string& offerDigest = "") {
        const std::string zipPath = suite / "pkg.zip";
        // The setter's exit code is what the report's setterExitCode must carry when the install
        // runs.
        ASSERT_TRUE(WriteZip(zipPath, {FolderItem("install/"),
                                       FileItem("install/install.exe", "#!/bin/sh\nexit " + std::to_string(setterExitCode) + "\n", 0755)}));
        std::lock_guard lock(mutex_);
        package_ = ReadTextFile(zipPath);
        // The offer names the package's own MD5 unless a case passes another digest. A different
        // digest makes verification fail, so the attempt stops before unpacking.
        checkAnswer_ = OfferResponse("Version=\"9.0\" Size=\"5\" Filename=\"pkg.zip\" URL=\"" + server_.Url("/packages") +
                                     "\" MD5=\"" + (offerDigest.empty() ? Md5Of(package_) : offerDigest) + "\"");
    }
    void AnswerChecksWith(std::string answer) {
        std::lock_guard lock(mutex_);
        checkAnswer_ = std::move(answer);
    }

    // Runs one automatic attempt to its end: the info page, or the end after the install.
    void RunAttempt(bool foreground = false) {
        // The branch "chan-7" is what the report's channel field must echo, and reportUrl sends
        // the reports to this server's /outcomes handler.
        WriteConfig("<url>" + server_.Url("/check") + "</url><downloadPath>./download</downloadPath><branch>chan-7</branch>"
                    "<setting MOT=\"1\"/><http RETRY_CONNECT_TIMES=\"2\"/><reportUrl>" + server_.Url("/outcomes") +
                    "</reportUrl>");
        // This macadd value must come back as the report's clientId and as the check request's
        // unsignedid, as the first test asserts.
        WriteLocalProfile("<autoset>0</autoset><macadd>aa:bb:cc:dd:ee:ff</macadd>");
        Start(foreground);
        // With titles reported, each page the view shows reports its title, so the flow advances
        // without a test acting as the page.
        view->reportTitles = true;
        ASSERT_TRUE(RunLoopUntil([&] { return view->ended || view->LastRoute() == "info"; }, 30000));
    }

    // The reports taken once those on their way came and the queue emptied.
    std::vector<nlohmann::json> ReportsWhenSettled() {
        const std::string queue = UpdaterPath("config/outcome-reports");
        // Both conditions are needed: at least one report has arrived, and the on-disk queue
        // config/outcome-reports is gone, so no unsent report is held back.
        RunLoopUntil([&] { return !Reports().empty() && !std::filesystem::exists(queue); }, 10000);
        // This wait always runs its full time; it gives a second, unwanted report the chance to
        // arrive before the count is checked.
        RunLoopUntil([] { return false; }, 300);  // a second report would be here by now
        EXPECT_FALSE(std::filesystem::exists(queue)) << "a report the service took is not kept";
        std::vector<nlohmann::json> parsed;
        // Parsing with exceptions off turns a malformed body into a discarded value instead of
        // throwing, so the field checks fail rather than aborting the test.
        for (const std::string& body : Reports()) parsed.push_back(nlohmann::json::parse(body, nullptr, false));
        return parsed;
    }
    std::vector<std::string> Reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    std::string CheckRequest() {
        std::lock_guard lock(mutex_);
        return checkRequest_;
    }
    std::size_t PackageSize() {
        std::lock_guard lock(mutex_);
        return package_.size();
    }

    std::mutex mutex_;  // guards what the server's handlers share with the test
    std::string package_;
    std::string checkAnswer_;
    std::string checkRequest_;
    std::vector<std::string> reports_;
    LocalHttpServer server_{[this](httplib::Server& server) {
        server.Post("/check", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            checkRequest_ = request.body;
            response.set_content(checkAnswer_, "text/xml");
        });
        server.Get("/packages/pkg.zip", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            response.set_content(package_, "application/zip");
        });
        server.Post("/outcomes", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            // Only bodies sent as application/json are kept, so a report with another content type
            // does not count. 204 answers success with no body.
            if (request.get_header_value("Content-Type") == "application/json") reports_.push_back(request.body);
            response.status = 204;
        });
    }};
};

// Each attempt that ends posts one report, with the check's client fields and what the attempt did.
TEST_F(WorkflowOutcomeTest, AnInstallAndEachFailurePostOneReportWithTheirOutcome) {
    // The third case offers a digest that cannot match, so the attempt stops at verify with
    // outcome "download". The setter never runs, so the report carries -1.
    const struct {
        const char* name;
        int setterExitCode;
        std::string offerDigest;
        std::string outcome;
        int reportedExitCode;
        std::vector<std::string> stages;
    } cases[] = {
        {"installed", 0, "", "installed", 0, {"check", "download", "verify", "unpack", "install"}},
        {"setter fails", 3, "", "install", 3, {"check", "download", "verify", "unpack", "install"}},
        {"package is not the one offered", 0, std::string(32, '0'), "download", -1, {"check", "download", "verify"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The download folder is emptied so each case downloads from scratch; that is why resumed
        // is false and bytesDownloaded equals the whole package.
        std::filesystem::remove_all(UpdaterPath("download"));
        {
            std::lock_guard lock(mutex_);
            reports_.clear();
        }
        ASSERT_NO_FATAL_FAILURE(ServePackage(c.setterExitCode, c.offerDigest));
        ASSERT_NO_FATAL_FAILURE(RunAttempt());

        const std::vector<nlohmann::json> reports = ReportsWhenSettled();
        ASSERT_EQ(reports.size(), 1u);
        const nlohmann::json& report = reports[0];
        EXPECT_EQ(report["outcome"], c.outcome);
        EXPECT_EQ(report["setterExitCode"], c.reportedExitCode);
        EXPECT_EQ(report["clientId"], "aa:bb:cc:dd:ee:ff");
        EXPECT_NE(CheckRequest().find("<unsignedid>aa:bb:cc:dd:ee:ff</unsignedid>"), std::string::npos) << CheckRequest();
        // The installed version is compared with the profile's saved softversion rather than a
        // literal, so it follows the staged suite.
        EXPECT_EQ(report["installedVersion"], SavedProfileValue("softversion"));
        EXPECT_EQ(report["channel"], "chan-7");
        EXPECT_EQ(report["offeredVersion"], "9.0");
        EXPECT_EQ(report["packageType"], "differential");
        EXPECT_EQ(report["bytesDownloaded"], PackageSize());
        EXPECT_EQ(report["resumed"], false);
        std::vector<std::string> stages;
        for (const auto& [stage, seconds] : report["stageSeconds"].items()) {
            stages.push_back(stage);
            EXPECT_GE(seconds.get<double>(), 0.0) << stage;
        }
        // Both lists are sorted so that only the set of stage names is compared, not their order
        // in the object.
        std::sort(stages.begin(), stages.end());
        std::vector<std::string> expected = c.stages;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stages, expected);
    }
}

// A check that fails ends an attempt before any offer; "no new version" ends none.
TEST_F(WorkflowOutcomeTest, AFailedCheckIsReportedAndNoNewVersionIsNot) {
    // An error message other than "no Version" is a failed check. It is reported as outcome
    // "post", with no offer fields and only the check stage timed.
    AnswerChecksWith("<updateresponse><ErrMsg>server busy</ErrMsg></updateresponse>");
    ASSERT_NO_FATAL_FAILURE(RunAttempt());
    std::vector<nlohmann::json> reports = ReportsWhenSettled();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["outcome"], "post");
    EXPECT_EQ(reports[0]["offeredVersion"], "");
    EXPECT_EQ(reports[0]["packageType"], "");
    EXPECT_EQ(reports[0]["setterExitCode"], -1);
    EXPECT_EQ(reports[0]["stageSeconds"].size(), 1u);
    EXPECT_TRUE(reports[0]["stageSeconds"].contains("check"));

    {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }
    AnswerChecksWith("<updateresponse><ErrMsg>no Version</ErrMsg></updateresponse>");
    ASSERT_NO_FATAL_FAILURE(RunAttempt());
    // "no Version" ends on the info page with the NoNewVersion reason. The wait that follows gives
    // a report time to arrive, and both the server and the queue must still be empty.
    ASSERT_EQ(workflow->InfoReason(), InfoReason{NoNewVersion{}});
    RunLoopUntil([] { return false; }, 500);
    EXPECT_TRUE(Reports().empty());
    EXPECT_FALSE(std::filesystem::exists(UpdaterPath("config/outcome-reports")));
}

// A person's check while the administrator turned updates off ends an attempt that never checked,
// on the administrator's channel.
TEST_F(WorkflowOutcomeTest, ACheckTheAdministratorsPolicyStopsIsReported) {
    // The policy turns updates off and names channel "beta". The attempt runs in the foreground,
    // as a person's check, and is reported as "policy" on the policy's channel instead of the
    // config's "chan-7", with no stage timed and no check request sent.
    WritePolicy("<policy updates=\"off\" channel=\"beta\"/>");
    ASSERT_NO_FATAL_FAILURE(RunAttempt(true));
    const std::vector<nlohmann::json> reports = ReportsWhenSettled();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["outcome"], "policy");
    EXPECT_EQ(reports[0]["channel"], "beta");
    EXPECT_EQ(reports[0]["stageSeconds"], nlohmann::json::object());
    EXPECT_TRUE(CheckRequest().empty()) << "nothing was checked";
}

}  // namespace
}  // namespace vesker::test
