/*
 * Tests LoadUpdaterSettings, which reads an updater folder's config/config.xml into
 * UpdaterSettings, and ReadAdminPolicy, which reads an administrator's policy file. Loaded builds
 * a fresh folder for each call, so cases share no files. The tables pin how texts become numbers
 * and switches and which defaults a missing or unparseable file leaves. The policy cases pin that
 * one bad value rejects the whole policy.
 */
#include "update/updater_settings.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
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
    // The folder is passed as a wide string with a trailing separator.
    return LoadUpdaterSettings(AnsiToWide(folder.Path().string() + "/"));
}

std::string Config(const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rootconfig>" + elements + "</rootconfig>";
}

TEST(UpdaterSettings, EachValueIsReadFromItsPlaceInTheConfiguration) {
    // Element and attribute names differ from field names: defurl becomes defaultUrl,
    // RETRY_CONNECT_TIMES attempts, LOG dumpTransfer, and MOT under setting quickCheck.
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
    // There is no publicKey element, so no vendor keys are configured.
    EXPECT_FALSE(settings.vendorKeys.configured);
    EXPECT_EQ(settings.branch, "b1");
    EXPECT_EQ(settings.device, "K9");
    EXPECT_EQ(settings.softVersion, "2.4.1");
    EXPECT_EQ(settings.reportUrl, "http://r/outcomes");
}

// Switches are on for "1" alone; numbers are read as the C library reads them; a file that is
// missing or does not parse gives the defaults.
TEST(UpdaterSettings, TextsAreReadAsBeforeAndAnUnreadableFileGivesTheDefaults) {
    // The defaults are a connect timeout of 0 and 60 attempts. An empty RETRY_CONNECT_TIMES keeps
    // 60, but "0" gives 0 and "3x" gives 3: leading digits are read and the tail is ignored, and
    // "soon" leaves the timeout at 0. LOG and MOT are on only for exactly "1", so "yes" and "1x"
    // stay off.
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
        // std::string makes this a comparison of text, not of pointers; only the cases with no
        // usable file check the text fields.
        if (!c.config || c.name == std::string("unreadable file")) {
            EXPECT_EQ(settings.url, "");
            EXPECT_EQ(settings.softVersion, "");
            EXPECT_EQ(settings.reportUrl, "") << "no address: nothing is reported";
        }
    }
}

TEST(UpdaterSettings, ThePublicKeysAreReadAndADamagedOneIsKnownAsSuch) {
    // Text that is not a key still marks the keys as configured, but as damaged and with none
    // loaded.
    const UpdaterSettings settings = Loaded(Config("<publicKey>not a key</publicKey>"));
    EXPECT_TRUE(settings.vendorKeys.configured);
    EXPECT_TRUE(settings.vendorKeys.damaged);
    EXPECT_TRUE(settings.vendorKeys.keys.empty());
}

// The administrator's policy holds whole or not at all: a file that does not parse, or one value
// out of range, leaves every user's own settings in force.
TEST(AdminPolicy, IsTakenWholeOrIgnored) {
    // Only a policy root is read. updates is matched regardless of case and must be on or off, and
    // checkHours must be a number with no tail, 0 being out of range, unlike the configuration's
    // numbers. A prefix holding a carriage return and line feed, or any other such failure, leaves
    // every field at its default, updatesOff included.
    const struct {
        const char* name;
        std::optional<std::string> file;
        bool updatesOff;
        const char* channel;
        const char* prefix;
        int checkHours;
    } cases[] = {
        {"no file", std::nullopt, false, "", "", 0},
        {"all of it", "<policy updates=\"off\" channel=\"beta\" targetVersionPrefix=\"3.2.\" checkHours=\"12\"/>", true, "beta", "3.2.", 12},
        {"written loudly", "<?xml version=\"1.0\"?><policy updates=\"OFF\"/>", true, "", "", 0},
        {"updates on", "<policy updates=\"on\" channel=\"lts\"/>", false, "lts", "", 0},
        {"does not parse", "<policy updates=\"off\">", false, "", "", 0},
        {"other root", "<rootconfig updates=\"off\"/>", false, "", "", 0},
        {"updates maybe", "<policy updates=\"sometimes\" channel=\"beta\"/>", false, "", "", 0},
        {"a header in the prefix", "<policy updates=\"off\" targetVersionPrefix=\"3.2&#13;&#10;X-Evil: 1\"/>", false, "", "", 0},
        {"hours out of range", "<policy updates=\"off\" checkHours=\"0\"/>", false, "", "", 0},
        {"hours with a tail", "<policy checkHours=\"12h\"/>", false, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = (folder / "policy.xml");
        if (c.file) WriteTextFile(path, *c.file);
        // When no file was written, the path names nothing and the policy keeps its defaults.
        const AdminPolicy policy = ReadAdminPolicy(path);
        EXPECT_EQ(policy.updatesOff, c.updatesOff);
        EXPECT_EQ(policy.channel, c.channel);
        EXPECT_EQ(policy.targetVersionPrefix, c.prefix);
        EXPECT_EQ(policy.checkHours, c.checkHours);
    }
}

TEST(AdminPolicy, ItsCheckHoursOverrideTheConfigurationsAndTheEnvironmentNamesTheFile) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "config");
    WriteTextFile(folder / "config/config.xml", Config("<setting CHECK_HOURS=\"24\"/>"));
    WriteTextFile(folder / "policy.xml", "<policy checkHours=\"6\"/>");
    const std::wstring updater = AnsiToWide(folder.Path().string() + "/");
    // An empty policy path leaves the configuration's CHECK_HOURS of 24; when the policy's path is
    // given, its 6 replaces it.
    EXPECT_EQ(LoadUpdaterSettings(updater, "").checkHours, 24);
    EXPECT_EQ(LoadUpdaterSettings(updater, (folder / "policy.xml")).checkHours, 6);

    // AdminPolicyPath returns the file named by the VESKER_POLICY variable set here.
    test::ScopedEnv chosen("VESKER_POLICY", (folder / "policy.xml"));
    EXPECT_EQ(AdminPolicyPath(), (folder / "policy.xml"));
}

}  // namespace
}  // namespace vesker
