// The real updater against the update service answering from a catalogue: a check a person asked
// for says so, and the service offers such a client a release whatever its rollout.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "integration/published_catalogue.h"
#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"
#include "update/zip_builder.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr auto kDeadline = 30s;

TEST(ServiceUpdater, APersonsCheckIsOfferedAReleaseThatRollsOutToNobodyYet) {
    test::ScratchFolder scratch;
    test::PublishedCatalogue published;  // at 0 %: rolled out to nobody yet
    ASSERT_NO_FATAL_FAILURE(test::PublishCatalogue(scratch, {test::SetterItem()}, "0", published));
    test::ServerProcess service(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--releases", published.folder});

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* traced;
    } cases[] = {
        {"the background's timed check", {}, "#Dudu#not have new version"},
        {"a person's foreground start", {"show"}, "#Dudu#offer statement holds: version 3.2.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Notify mode: an offer is shown, nothing is downloaded by itself.
        test::StagedSuite suite({.checkUrl = service.BaseUrl() + "/update",
                                 .localProfile = "<rootconfig><autoset>2</autoset></rootconfig>",
                                 .publicKey = published.publicKey});
        ChildProcess updater(suite.Updater().string(), c.arguments, suite.Environment(), suite.OutputPath());
        EXPECT_TRUE(test::WaitUntil([&] { return suite.Trace().find(c.traced) != std::string::npos; }, kDeadline))
            << suite.Trace();
        updater.Stop(SIGTERM);
    }
}

// The administrator's policy, read by the real updater: its channel in place of the profile's
// branch, its target prefix holding the fleet on one release line, and updates turned off.
TEST(ServiceUpdater, TheAdministratorsPolicyDecidesWhatIsAskedFor) {
    test::ScratchFolder scratch;
    test::PublishedCatalogue published;
    ASSERT_NO_FATAL_FAILURE(
        test::PublishCatalogue(scratch, {test::SetterItem()}, "100", published, {"--channel", "beta"}));
    test::ServerProcess service(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--releases", published.folder});

    const struct {
        const char* name;
        const char* policy;
        const char* traced;
    } cases[] = {
        {"no policy: the profile's branch is not beta", "", "#Dudu#not have new version"},
        {"the policy's channel", "<policy channel=\"beta\"/>", "#Dudu#offer statement holds: version 3.2.0.0"},
        {"outside the target prefix", "<policy channel=\"beta\" targetVersionPrefix=\"3.1.\"/>",
         "#Dudu#not have new version"},
        {"updates off", "<policy updates=\"off\" channel=\"beta\"/>",
         "#Dudu#updates are managed by the administrator: no check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::StagedSuite suite({.checkUrl = service.BaseUrl() + "/update",
                                 .localProfile = "<rootconfig><autoset>2</autoset></rootconfig>",
                                 .publicKey = published.publicKey});
        const std::string policy = suite.ScratchRoot() / "policy.xml";
        test::WriteTextFile(policy, c.policy);
        const std::vector<std::string> environment =
            suite.Environment({"VESKER_POLICY=" + (*c.policy ? policy : std::string())});
        ChildProcess updater(suite.Updater().string(), {"show"}, environment, suite.OutputPath());
        EXPECT_TRUE(test::WaitUntil([&] { return suite.Trace().find(c.traced) != std::string::npos; }, kDeadline))
            << suite.Trace();
        updater.Stop(SIGTERM);
    }
}

}  // namespace
}  // namespace vesker
