#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "stats/installed_version.h"
#include "support/scratch_folder.h"

namespace vesker {
namespace {

using test::ScratchFolder;
using test::WriteTextFile;

struct VersionCase {
    const char* name;
    std::optional<std::string> versionFile;   // content of ../Configuration.ver
    std::string configured;                   // config.xml's softversion, as read at the start
    std::string version;
};

TEST(ResolveInstalledVersion, TakesTheVersionFileThenTheConfiguredSoftVersionThenTheUnknownVersion) {
    const VersionCase cases[] = {
        {"version file first", "[WinVersion]\r\nPCVersNum=3.1.0.7\r\n", "1.0", "3.1.0.7"},
        {"empty PCVersNum", "[WinVersion]\nPCVersNum=\n", "2.4.1", "2.4.1"},
        {"PCVersNum in another section", "[MacVersion]\nPCVersNum=9\n", "2.4.1", "2.4.1"},
        {"no version file", std::nullopt, "2.4.1", "2.4.1"},
        {"no softversion", std::nullopt, "", "Win 0.0.0.000"},
        {"nothing at all", std::nullopt, "", "Win 0.0.0.000"},
    };
    for (const VersionCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case gets a fresh scratch folder, so a version file written by one case never
        // reaches the next.
        ScratchFolder suite;
        // The updater folder and its config folder exist in every case, so only the version file
        // and the configured value differ between cases.
        std::filesystem::create_directories(suite.Path() / "VeskerUpdate/config");
        if (testCase.versionFile) WriteTextFile(suite.Path() / "Configuration.ver", *testCase.versionFile);
        EXPECT_EQ(ResolveInstalledVersion(suite / "VeskerUpdate/", testCase.configured), testCase.version);
    }
}

}  // namespace
}  // namespace vesker
