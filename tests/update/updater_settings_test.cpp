#include "update/updater_settings.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_folder.h"
#include "util/text_codec.h"

namespace vesker {
namespace {

using test::ScratchFolder;
using test::WriteTextFile;

// Reads config/config.xml as given (none when nullopt) from a fresh updater folder.
UpdaterSettings Loaded(const std::optional<std::string>& config) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "config");
    if (config) WriteTextFile(folder / "config/config.xml", *config);
    return LoadUpdaterSettings(AnsiToWide(folder.Path().string() + "/"));
}

std::string Config(const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rootconfig>" + elements + "</rootconfig>";
}

TEST(UpdaterSettings, EachValueIsReadFromItsPlaceInTheConfiguration) {
    const UpdaterSettings settings = Loaded(Config(
        "<url>http://u/check</url><defurl>http://d/check</defurl><url_detail>http://u/detail</url_detail>"
        "<downloadPath>./dl</downloadPath><http CONNECT_TIMEOUT=\"12\" RETRY_CONNECT_TIMES=\"4\" CA_FILE=\"/ca.pem\" LOG=\"1\"/>"
        "<setting MOT=\"1\"/><branch>b1</branch><device>K9</device><softversion>2.4.1</softversion>"
        "<reportUrl>http://r/outcomes</reportUrl>"));
    EXPECT_EQ(settings.url, "http://u/check");
    EXPECT_EQ(settings.defaultUrl, "http://d/check");
    EXPECT_EQ(settings.urlDetail, "http://u/detail");
    EXPECT_EQ(settings.downloadPath, "./dl");
    EXPECT_EQ(settings.transfer.connectTimeoutSeconds, 12);
    EXPECT_EQ(settings.transfer.attempts, 4);
    EXPECT_EQ(settings.transfer.caFile, "/ca.pem");
    EXPECT_TRUE(settings.transfer.dumpTransfer);
    EXPECT_TRUE(settings.quickCheck);
    EXPECT_FALSE(settings.vendorKeys.configured);
    EXPECT_EQ(settings.branch, "b1");
    EXPECT_EQ(settings.device, "K9");
    EXPECT_EQ(settings.softVersion, "2.4.1");
    EXPECT_EQ(settings.reportUrl, "http://r/outcomes");
}

// Switches are on for "1" alone; numbers are read as the C library reads them; a file that is
// missing or does not parse gives the defaults.
TEST(UpdaterSettings, TextsAreReadAsBeforeAndAnUnreadableFileGivesTheDefaults) {
    const struct {
        const char* name;
        std::optional<std::string> config;
        long connectTimeout;
        int attempts;
        bool log;
        bool quickCheck;
    } cases[] = {
        {"no file", std::nullopt, 0, 60, false, false},
        {"unreadable file", std::string("<rootconfig><url>"), 0, 60, false, false},
        {"empty values", Config("<http CONNECT_TIMEOUT=\"\" RETRY_CONNECT_TIMES=\"\" LOG=\"\"/><setting MOT=\"\"/>"), 0, 60, false, false},
        {"not quite on", Config("<http CONNECT_TIMEOUT=\"soon\" RETRY_CONNECT_TIMES=\"0\" LOG=\"yes\"/><setting MOT=\"1x\"/>"), 0, 0, false, false},
        {"numbers with tails", Config("<http CONNECT_TIMEOUT=\"7s\" RETRY_CONNECT_TIMES=\"3x\" LOG=\"1\"/><setting MOT=\"1\"/>"), 7, 3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdaterSettings settings = Loaded(c.config);
        EXPECT_EQ(settings.transfer.connectTimeoutSeconds, c.connectTimeout);
        EXPECT_EQ(settings.transfer.attempts, c.attempts);
        EXPECT_EQ(settings.transfer.dumpTransfer, c.log);
        EXPECT_EQ(settings.quickCheck, c.quickCheck);
        if (!c.config || c.name == std::string("unreadable file")) {
            EXPECT_EQ(settings.url, "");
            EXPECT_EQ(settings.softVersion, "");
            EXPECT_EQ(settings.reportUrl, "") << "no address: nothing is reported";
        }
    }
}

TEST(UpdaterSettings, ThePublicKeysAreReadAndADamagedOneIsKnownAsSuch) {
    const UpdaterSettings settings = Loaded(Config("<publicKey>not a key</publicKey>"));
    EXPECT_TRUE(settings.vendorKeys.configured);
    EXPECT_TRUE(settings.vendorKeys.damaged);
    EXPECT_TRUE(settings.vendorKeys.keys.empty());
}

}  // namespace
}  // namespace vesker
