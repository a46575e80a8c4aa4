// What the user is told when an update cannot go through, and what a running update keeps out:
// the built updater as a real process in a staged suite, headless, against the reference
// update server (or a hand-made check answer) on 127.0.0.1. The page scripts it would run
// are read from its "#Dudu#script" trace lines.
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/one_package_server.h"
#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "net/local_http_server.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "update/zip_builder.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::CountOf;
using test::kOfferedPackageName;
using test::ZipItem;

class UpdaterOutcomesTest : public test::OnePackageServerTest {
protected:
    void StartUpdater(const std::string& localProfile, const std::vector<std::string>& arguments = {},
                      const std::string& checkUrl = "") {
        Stage({.checkUrl = checkUrl, .localProfile = localProfile});
        OnePackageServerTest::StartUpdater(arguments);
    }
};

// In the automatic mode a package that cannot be unpacked or installed ends on the info page
// with its reason, never on "updated" at 100 %, and the updater does not close as if it had
// worked.
TEST_F(UpdaterOutcomesTest, FailedUnpackOrInstallIsShownWithItsReason) {
    struct FailureCase {
        const char* name;
        std::vector<ZipItem> items;  // none: the package is no archive at all
        const char* reason;
    };
    const FailureCase cases[] = {
        {"package that is no archive", {}, "unpack"},
        {"package without a setter", {test::FileItem("readme.txt", "hello")}, "install"},
        {"setter that fails", {test::FileItem("install/install.exe", "#!/bin/sh\nexit 3\n", 0100755)}, "install"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.items.empty()) {
            test::WriteTextFile(PackagePath(), "this is not an archive");
            ServeFile(PackagePath());
        } else {
            ASSERT_NO_FATAL_FAILURE(ServeZip(c.items));
        }
        StartUpdater("<rootconfig><autoset>0</autoset></rootconfig>");

        const std::string shown = std::string("#Dudu#script showInfo('error','") + c.reason + "')";
        ASSERT_TRUE(WaitForTrace(shown)) << suite_->Trace();
        EXPECT_EQ(suite_->Trace().find("changeDownProcress('install','100')"), std::string::npos) << suite_->Trace();
        EXPECT_FALSE(updater_->WaitForExit(1s)) << "the updater stays with its error page";
        EXPECT_TRUE(updater_->Stop(SIGTERM));
        updater_.reset();
    }
}

// A check asked for by the suite while the package is on its way is set aside: no loading
// page, no second offer, no second transfer; the update goes on to its end.
TEST_F(UpdaterOutcomesTest, SuiteRequestDuringTheDownloadChangesNothing) {
    // About 9 s of transfer at 32 kB/s: long enough for the request's 5 s pause and its check.
    std::vector<ZipItem> items = {test::SetterItem(), test::FileItem("install/payload.bin", std::string(300000, 'x'))};
    items[1].deflate = false;
    ASSERT_NO_FATAL_FAILURE(ServeZip(items, {"--rate", "32"}));
    StartUpdater("<rootconfig><autoset>0</autoset></rootconfig>");
    ASSERT_TRUE(WaitForTrace("changeDownProcress('download','")) << suite_->Trace();

    ChildProcess tool(VESKER_PIPE_TOOL_PATH, {R"({"UPDATE":"Manual"})"}, suite_->Environment(),
                      packages_ / "tool-output.txt");
    const std::optional<int> toolStatus = tool.WaitForExit(kDeadline);
    ASSERT_TRUE(toolStatus);
    EXPECT_TRUE(WIFEXITED(*toolStatus) && WEXITSTATUS(*toolStatus) == 0) << test::ReadTextFile(packages_ / "tool-output.txt");

    const std::optional<int> status = updater_->WaitForExit(kDeadline);
    ASSERT_TRUE(status) << "the update did not end; trace:\n" << suite_->Trace();
    const std::string trace = suite_->Trace();
    EXPECT_NE(trace.find("#Dudu#check request set aside while downloading"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("#Dudu#page loading"), std::string::npos) << trace;
    EXPECT_EQ(CountOf(trace, "#Dudu#page newver"), 1u) << trace;
    EXPECT_EQ(CountOf(server_->ErrorOutput(), std::string("GET /packages/") + kOfferedPackageName), 1u)
        << server_->ErrorOutput();
    EXPECT_EQ(suite_->SetterReports().size(), 1u) << trace;
}

// A person who starts the updater is answered, whatever the update mode: a skipped version
// ends on "no new version" instead of the loading page for ever.
TEST_F(UpdaterOutcomesTest, ForegroundStartInManualModeAnswersASkippedVersion) {
    ASSERT_NO_FATAL_FAILURE(ServeZip({test::SetterItem()}));
    StartUpdater("<rootconfig><autoset>3</autoset><ckset>0</ckset><newver>3.2.0.0</newver></rootconfig>", {"show"});

    ASSERT_TRUE(WaitForTrace("#Dudu#script showInfo('error','noVersion')")) << suite_->Trace();
    EXPECT_EQ(suite_->Trace().find("#Dudu#page newver"), std::string::npos);
    EXPECT_NE(server_->ErrorOutput().find("POST /update"), std::string::npos) << server_->ErrorOutput();
}

// An offer that names no package file ends on the download failure, not on a bar at 0 %.
TEST_F(UpdaterOutcomesTest, OfferWithoutPackageNameEndsOnTheDownloadFailure) {
    test::LocalHttpServer check([](httplib::Server& server) {
        server.Post(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<updateresponse><UpdateFile Version=\"3.2.0.0\" Size=\"5\" "
                                 "URL=\"http://127.0.0.1:9/packages\"/></updateresponse>",
                                 "text/xml");
        });
    });
    StartUpdater("<rootconfig><autoset>0</autoset></rootconfig>", {}, check.Url("/update"));

    ASSERT_TRUE(WaitForTrace("#Dudu#script showInfo('error','download')")) << suite_->Trace();
    EXPECT_FALSE(updater_->WaitForExit(1s));
}

}  // namespace
}  // namespace vesker
