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
    std::optional<std::string> configFile;    // content of config/config.xml
    std::string version;
};

std::string Config(const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rootconfig>" + elements + "</rootconfig>";
}

TEST(ResolveInstalledVersion, TakesTheVersionFileThenTheConfiguredSoftVersionThenTheUnknownVersion) {
    const VersionCase cases[] = {
        {"version file first", "[WinVersion]\r\nPCVersNum=3.1.0.7\r\n", Config("<softversion>1.0</softversion>"), "3.1.0.7"},
        {"empty PCVersNum", "[WinVersion]\nPCVersNum=\n", Config("<softversion>2.4.1</softversion>"), "2.4.1"},
        {"PCVersNum in another section", "[MacVersion]\nPCVersNum=9\n", Config("<softversion>2.4.1</softversion>"), "2.4.1"},
        {"no version file", std::nullopt, Config("<softversion>2.4.1</softversion>"), "2.4.1"},
        {"empty softversion", std::nullopt, Config("<softversion></softversion>"), "Win 0.0.0.000"},
        {"no softversion", std::nullopt, Config("<url>x</url>"), "Win 0.0.0.000"},
        {"unreadable configuration", std::nullopt, std::string("<rootconfig><softversion>"), "Win 0.0.0.000"},
        {"nothing at all", std::nullopt, std::nullopt, "Win 0.0.0.000"},
    };
    for (const VersionCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScratchFolder suite;
        std::filesystem::create_directories(suite.Path() / "VeskerUpdate/config");
        if (testCase.versionFile) WriteTextFile(suite.Path() / "Configuration.ver", *testCase.versionFile);
        if (testCase.configFile) WriteTextFile(suite.Path() / "VeskerUpdate/config/config.xml", *testCase.configFile);
        EXPECT_EQ(ResolveInstalledVersion(suite / "VeskerUpdate/"), testCase.version);
    }
}

}  // namespace
}  // namespace vesker
