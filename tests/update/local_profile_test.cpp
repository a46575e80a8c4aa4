/*
 * Tests RefreshLocalProfile, which creates or updates the updater's local XML profile, and
 * GetInstalledSuiteVersion, which follows an uninstall registry entry to an installed suite's
 * version file. Each case builds a Suite in a scratch folder, writes only the files it needs (a
 * profile, a Configuration.ver, a .reg registry file), runs a refresh and reads the saved profile
 * back as XML. Several cases also build a check request through UpdateProtocol for the same
 * updater folder, to show the saved values reach the request. The Suite's environment and
 * current-folder guards keep each case apart from the others.
 */
#include "update/local_profile.h"

#include <tinyxml2.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_store.h"
#include "config/xml_doc.h"
#include "support/scoped_current_folder.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "sysinfo/system_probes.h"
#include "update/update_protocol.h"
#include "util/text_codec.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using test::ReadTextFile;
using test::ScopedCurrentFolder;
using test::ScopedEnv;
using test::ScratchFolder;
using test::WriteTextFile;

// Comes from the build definition VESKER_UPDATE_TEST_DATA; the fixture local_profile_full.xml is
// read from this folder.
const std::string kDataFolder = VESKER_UPDATE_TEST_DATA;
// The key that WriteRegistry writes under; GetInstalledSuiteVersion reads its InstallLocation
// value, matching the name in any case and only under the local-machine root.
const std::string kUninstallKey =
    R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{E71B40D2-5A3C-4F19-9B2D6C08A4E1F357})";

// Builds .reg text with CRLF line ends: header, blank line, bracketed key, one value line; e.g.
// key K and line "a"="b" give the header, an empty line, [K] and "a"="b", each ended by CRLF.
std::string RegistryText(const std::string& keyPath, const std::string& valueLine) {
    return "Windows Registry Editor Version 5.00\r\n\r\n[" + keyPath + "]\r\n" + valueLine + "\r\n";
}

// Produces a string-typed value line, "InstallLocation"="<location>", with the location put in as
// it is.
std::string InstallLocationLine(const std::string& location) { return "\"InstallLocation\"=\"" + location + "\""; }

// A suite folder with the updater's folder "VeskerUpdate/" in it, which is also the current
// folder. The registry is a file in the suite folder, missing until written; the language
// is English.
class Suite {
public:
    // The folder is made first so the current-folder guard, emplaced in the body rather than at
    // member initialization, has an existing folder to enter.
    Suite() {
        fs::create_directories(updater);
        inUpdater_.emplace(updater);
    }

    // The profile lives in VeskerUpdate/config, which does not exist until a profile is written.
    void WriteProfile(const std::string& content) const {
        fs::create_directories(root / "VeskerUpdate/config");
        WriteTextFile(profile, content);
    }
    // The suite's own version file sits in the suite root, while an installed suite keeps its copy
    // under windows/.
    void WriteVersionFile(const std::string& content) const { WriteTextFile(root / "Configuration.ver", content); }
    // Replaces the whole registry file each time, so only the latest value line exists under
    // kUninstallKey.
    void WriteRegistry(const std::string& valueLine) const {
        WriteTextFile(root / "registry.reg", RegistryText(kUninstallKey, valueLine));
    }
    // An installed suite at root/installed whose windows/Configuration.ver holds the content.
    std::string MakeInstallLocation(const std::string& versionFile) const {
        fs::create_directories(root / "installed/windows");
        WriteTextFile(root / "installed/windows/Configuration.ver", versionFile);
        return root / "installed";
    }

    void Refresh(const ConfigStore* configStore) {
        // Settings come from the store only when one is given; a null store passes nullptr, so
        // branch and device are neither copied nor defaulted.
        const UpdaterSettings settings = configStore ? SettingsFrom(*configStore) : UpdaterSettings();
        // The Suite's own store receives what was saved, which the first test reads back with
        // GetDevice.
        RefreshLocalProfile(store, profile, configStore ? &settings : nullptr, AnsiToWide(updater));
    }

    // The saved profile's key; none when missing.
    std::optional<std::string> Key(const std::string& name) const {
        XmlDoc document;
        EXPECT_TRUE(document.LoadFile(profile)) << ReadTextFile(profile);
        std::string value;
        if (!document.GetElementText(name, value)) return std::nullopt;
        return value;
    }
    // Lists the root's child elements in document order after checking the root is rootconfig, so
    // tests can compare both the set and the order of keys.
    std::vector<std::string> KeyNames() const {
        XmlDoc document;
        EXPECT_TRUE(document.LoadFile(profile));
        std::vector<std::string> names;
        const tinyxml2::XMLElement* root = document.Document()->RootElement();
        EXPECT_NE(root, nullptr);
        if (!root) return names;
        EXPECT_STREQ(root->Name(), "rootconfig");
        for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
            names.emplace_back(e->Name());
        return names;
    }
    // Builds the update check request for the updater folder, so tests see which profile values
    // reach it.
    std::string Request() const {
        std::string request;
        UpdateProtocol(AnsiToWide(updater)).BuildCheckRequest(request);
        return request;
    }
    // Parses the request and returns one element's text, failing the test with the element's name
    // when it is absent.
    std::string RequestValue(const std::string& name) const {
        XmlDoc document;
        EXPECT_TRUE(document.LoadText(Request()));
        std::string value;
        EXPECT_TRUE(document.GetElementText(name, value)) << name;
        return value;
    }

    // Members initialize in declaration order, so root exists before updater and profile are
    // derived from it; in reverse at teardown the current-folder guard is released before root is
    // removed.
    ScratchFolder root;
    std::string updater = root / "VeskerUpdate/";
    std::string profile = updater + "config/local.xml";
    ConfigStore store;

private:
    // Points registry reading at root/registry.reg; until WriteRegistry runs the file is absent
    // and no uninstall entry is found.
    ScopedEnv registry_{"VESKER_REGISTRY", root / "registry.reg"};
    // An English locale makes syslan come out as ENGLISH unless a test sets another.
    ScopedEnv language_{"LC_ALL", "en_US.UTF-8"};
    std::optional<ScopedCurrentFolder> inUpdater_;
};

// A configuration store loaded from the text, kept in a scratch file.
class Config {
public:
    // A failed load fails the test here rather than showing up later as missing branch or device
    // values.
    explicit Config(const std::string& content) {
        WriteTextFile(scratch_ / "config.xml", content);
        EXPECT_TRUE(store.Load(scratch_ / "config.xml"));
    }
    ConfigStore store;

private:
    ScratchFolder scratch_;
};

TEST(UpdateLocalProfile, MissingFileIsCreatedWithEveryKeyInTheAlgorithmsOrder) {
    Suite suite;
    Config config("<rootconfig><branch>Branch B</branch><device>K50</device></rootconfig>");
    suite.Refresh(&config.store);

    ASSERT_TRUE(fs::is_regular_file(suite.profile));
    EXPECT_EQ(suite.KeyNames(), (std::vector<std::string>{"updatetime", "softversion", "osversion", "macadd", "syslan",
                                                          "ckset", "branch", "device", "differSetter",
                                                          "differSetterexe"}));
    // updatetime is a local timestamp of the form YYYY-MM-DD HH:MM:SS.
    EXPECT_TRUE(std::regex_match(*suite.Key("updatetime"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << *suite.Key("updatetime");
    EXPECT_EQ(suite.Key("softversion"), "Win 0.0.0.000");
    EXPECT_EQ(suite.Key("osversion"), GetOsDescription());
    EXPECT_EQ(suite.Key("macadd"), GetMacAddressText());
    EXPECT_EQ(suite.Key("syslan"), "ENGLISH");
    EXPECT_EQ(suite.Key("ckset"), "1");
    EXPECT_EQ(suite.Key("branch"), "Branch B");
    EXPECT_EQ(suite.Key("device"), "K50");
    EXPECT_EQ(suite.Key("differSetter"), "/install/install.exe");
    EXPECT_EQ(suite.Key("differSetterexe"), "/Vesker.exe");
    EXPECT_EQ(suite.Key("autoset"), std::nullopt) << "never written here";

    // The refresh also updates the store passed to it, not only the file.
    std::string inMemory;
    EXPECT_TRUE(suite.store.GetDevice(inMemory));
    EXPECT_EQ(inMemory, "K50") << "the caller's store holds what was saved";
}

// Without settings neither branch nor device is written at all, not even their defaults.
TEST(UpdateLocalProfile, WithoutConfigurationStoreBranchAndDeviceStayMissing) {
    Suite suite;
    suite.Refresh(nullptr);
    EXPECT_EQ(suite.KeyNames(), (std::vector<std::string>{"updatetime", "softversion", "osversion", "macadd", "syslan",
                                                          "ckset", "differSetter", "differSetterexe"}));
}

// A profile with every key is left byte for byte as it was except softversion, which the version
// file always sets; the configuration's "other" values are ignored because the keys are present.
TEST(UpdateLocalProfile, FullProfileOnlySoftVersionIsRewritten) {
    Suite suite;
    const std::string original = ReadTextFile(kDataFolder + "/local_profile_full.xml");
    suite.WriteProfile(original);
    suite.WriteVersionFile("[WinVersion]\r\nPCVersNum=4.0.0.1\r\n");
    Config config("<rootconfig><branch>other</branch><device>other</device></rootconfig>");
    suite.Refresh(&config.store);

    std::string expected = original;
    const std::string before = "<softversion>3.1.0.7</softversion>";
    expected.replace(expected.find(before), before.size(), "<softversion>4.0.0.1</softversion>");
    EXPECT_EQ(ReadTextFile(suite.profile), expected);
}

// Empty elements count as present and are kept empty; softversion is left out of the list, so it
// alone is added, with the fallback value.
TEST(UpdateLocalProfile, PresentKeysStayEvenWhenEmpty) {
    Suite suite;
    const std::string keys[] = {"updatetime", "osversion", "macadd", "syslan", "ckset",
                                "branch",     "device",    "differSetter", "differSetterexe"};
    std::string content = "<rootconfig>";
    for (const auto& key : keys) content += "<" + key + "/>";
    suite.WriteProfile(content + "</rootconfig>");
    Config config("<rootconfig><branch>b</branch><device>d</device></rootconfig>");
    suite.Refresh(&config.store);

    for (const auto& key : keys) EXPECT_EQ(suite.Key(key), "") << key;
    EXPECT_EQ(suite.Key("softversion"), "Win 0.0.0.000");
}

// The registry setups the softversion fallback cases choose from.
enum class Registry { None, KeyWithoutValue, DwordValue, PointsAtVersion, PointsAtFolderWithoutVersion };

TEST(UpdateLocalProfile, SoftVersionFallbackChain) {
    // Both are nullopt; two names just make each table row read as which input it leaves out.
    const std::optional<std::string> noVersionFile, missingElement;
    const struct {
        const char* name;
        std::optional<std::string> versionFile;  // content of the suite's Configuration.ver
        std::optional<std::string> profileValue;  // softversion already in the profile
        Registry registry;
        const char* expected;
    } cases[] = {
        {"version file first", "[WinVersion]\nPCVersNum=3.2.0.1\n", "2.0.0.0", Registry::PointsAtVersion, "3.2.0.1"},
        {"version file, nothing else", "[WinVersion]\nPCVersNum=3.2.0.1\n", missingElement, Registry::None,
         "3.2.0.1"},
        {"version file without the key", "[WinVersion]\nOther=1\n", "2.0.0.0", Registry::PointsAtVersion, "2.0.0.0"},
        {"version file with empty key", "[WinVersion]\nPCVersNum=\n", "2.0.0.0", Registry::PointsAtVersion,
         "2.0.0.0"},
        {"profile before registry", noVersionFile, "2.0.0.0", Registry::PointsAtVersion, "2.0.0.0"},
        {"empty profile value, registry", noVersionFile, "", Registry::PointsAtVersion, "1.5.0.1"},
        {"missing profile value, registry", noVersionFile, missingElement, Registry::PointsAtVersion, "1.5.0.1"},
        {"key without InstallLocation", noVersionFile, missingElement, Registry::KeyWithoutValue, "Win 0.0.0.000"},
        {"InstallLocation not text", noVersionFile, missingElement, Registry::DwordValue, "Win 0.0.0.000"},
        {"install folder without version", noVersionFile, missingElement, Registry::PointsAtFolderWithoutVersion,
         "Win 0.0.0.000"},
        {"nothing at all", "[WinVersion]\nOther=1\n", missingElement, Registry::None, "Win 0.0.0.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Suite suite;
        if (c.versionFile) suite.WriteVersionFile(*c.versionFile);
        if (c.profileValue) suite.WriteProfile("<rootconfig><softversion>" + *c.profileValue + "</softversion></rootconfig>");
        switch (c.registry) {
            case Registry::None: break;
            case Registry::KeyWithoutValue: suite.WriteRegistry("\"DisplayName\"=\"Vesker\""); break;
            case Registry::DwordValue: suite.WriteRegistry("\"InstallLocation\"=dword:00000001"); break;
            case Registry::PointsAtVersion:
                suite.WriteRegistry(InstallLocationLine(suite.MakeInstallLocation("[WinVersion]\nPCVersNum=1.5.0.1\n")));
                break;
            case Registry::PointsAtFolderWithoutVersion:
                // The installed file has PCVersNum only under [MacVersion], so no version is found
                // there.
                suite.WriteRegistry(InstallLocationLine(suite.MakeInstallLocation("[MacVersion]\nPCVersNum=1.5.0.1\n")));
                break;
        }
        suite.Refresh(nullptr);
        EXPECT_EQ(suite.Key("softversion"), c.expected);
        // The chosen version reaches the request twice, as softwareversion and as Generation.
        EXPECT_EQ(suite.RequestValue("softwareversion"), c.expected);
        EXPECT_EQ(suite.RequestValue("Generation"), c.expected);
    }
}

// A second refresh with a fresh store stands for a later start: softversion is read again, while
// updatetime keeps its first value.
TEST(UpdateLocalProfile, SoftVersionIsRewrittenOnEveryStart) {
    Suite suite;
    suite.WriteVersionFile("[WinVersion]\nPCVersNum=1.0\n");
    suite.Refresh(nullptr);
    EXPECT_EQ(suite.Key("softversion"), "1.0");
    const std::string updateTime = *suite.Key("updatetime");
    suite.WriteVersionFile("[WinVersion]\nPCVersNum=1.1\n");
    ConfigStore again;
    RefreshLocalProfile(again, suite.profile, nullptr, AnsiToWide(suite.updater));
    EXPECT_EQ(suite.Key("softversion"), "1.1");
    EXPECT_EQ(suite.Key("updatetime"), updateTime) << "set only when missing";
}

// A missing profile key takes the configuration's value, or the defaults K40R and Vesker Dudu when
// the configuration has it empty or lacks it; a present key, even an empty one, keeps its value.
// The request carries device as device and branch as extendParam.
TEST(UpdateLocalProfile, BranchAndDeviceFilledOnlyWhenMissing) {
    enum class In { Missing, Empty, Value };
    const struct {
        In profile;
        In config;
        const char* device;  // expected
        const char* branch;  // expected
    } cases[] = {
        {In::Missing, In::Value, "K50", "Branch B"},
        {In::Missing, In::Empty, "K40R", "Vesker Dudu"},
        {In::Missing, In::Missing, "K40R", "Vesker Dudu"},
        {In::Empty, In::Value, "", ""},
        {In::Empty, In::Missing, "", ""},
        {In::Value, In::Value, "mine", "mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "profile " << static_cast<int>(c.profile) << ", config "
                                        << static_cast<int>(c.config));
        Suite suite;
        if (c.profile != In::Missing) {
            const std::string v = c.profile == In::Value ? "mine" : "";
            suite.WriteProfile("<rootconfig><device>" + v + "</device><branch>" + v + "</branch></rootconfig>");
        }
        std::string configText = "<rootconfig>";
        if (c.config == In::Empty) configText += "<device></device><branch/>";
        if (c.config == In::Value) configText += "<device>K50</device><branch>Branch B</branch>";
        Config config(configText + "</rootconfig>");
        suite.Refresh(&config.store);

        EXPECT_EQ(suite.Key("device"), c.device);
        EXPECT_EQ(suite.Key("branch"), c.branch);
        const std::string request = suite.Request();
        // Searches for the whole line with its four-space indent and line ends, so an empty value
        // must appear as an empty element pair.
        EXPECT_NE(request.find(std::string("\n    <device>") + c.device + "</device>\n"), std::string::npos) << request;
        EXPECT_NE(request.find(std::string("\n    <extendParam>") + c.branch + "</extendParam>\n"), std::string::npos)
            << request;
    }
}

// Covers unclosed, empty, binary and trailing-content files plus well-formed ones whose root is
// not rootconfig; each is copied to profile.bad and the profile is rebuilt with config and default
// values only.
TEST(UpdateLocalProfile, UnparsableFileStartsAgainFromTheEmptyDocument) {
    for (const std::string content : {"<rootconfig><device>x</device><ckset>0</ckset>", "", "\x01\x02 garbage",
                                      "<rootconfig><device>x</device></rootconfig><extra>",
                                      "<rootconfig><device>x</device><ckset>0</ckset></rootconfig>x</y>",
                                      // Whole documents whose root is not rootconfig: no key can be
                                      // added to them, and a key at the root would take the whole
                                      // profile's place when set.
                                      "<ckset><autoset>2</autoset><newver>5.0.9</newver><device>x</device></ckset>",
                                      "<profile><autoset>2</autoset><device>x</device><ckset>0</ckset></profile>",
                                      "<newver>5.0.9</newver>"}) {
        SCOPED_TRACE(content);
        Suite suite;
        suite.WriteProfile(content);
        Config config("<rootconfig><device>K50</device></rootconfig>");
        suite.Refresh(&config.store);

        EXPECT_EQ(suite.KeyNames(), (std::vector<std::string>{"updatetime", "softversion", "osversion", "macadd",
                                                              "syslan", "ckset", "branch", "device", "differSetter",
                                                              "differSetterexe"}));
        EXPECT_EQ(suite.Key("device"), "K50") << "nothing of the broken file survives";
        EXPECT_EQ(suite.Key("ckset"), "1");
        EXPECT_EQ(suite.Key("branch"), "Vesker Dudu");
        EXPECT_EQ(ReadTextFile(suite.profile + ".bad"), content) << "the broken file is kept aside for the user";
    }
}

// Only syslan follows the locale: zh_CN gives CHINESE, and every other case here, zh_TW and C
// included, gives ENGLISH; the other request fields stay fixed.
TEST(UpdateLocalProfile, RequestConstantsWhateverTheLanguage) {
    const struct {
        const char* locale;
        const char* syslan;
    } cases[] = {{"zh_CN.UTF-8", "CHINESE"}, {"en_US.UTF-8", "ENGLISH"}, {"zh_TW.UTF-8", "ENGLISH"}, {"C", "ENGLISH"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        Suite suite;
        // Overrides the Suite's LC_ALL for this case; declared after the Suite, it is undone
        // first.
        ScopedEnv language("LC_ALL", c.locale);
        suite.Refresh(nullptr);
        EXPECT_EQ(suite.RequestValue("language"), c.syslan);
        EXPECT_EQ(suite.RequestValue("OSLanguage"), "2052");
        EXPECT_EQ(suite.RequestValue("whetherauto"), "1");
        EXPECT_EQ(suite.RequestValue("clientgroup"), "95002");
        EXPECT_EQ(suite.RequestValue("Architecture"), "x86");
        EXPECT_EQ(suite.RequestValue("OSCalSize"), "32bit");
    }
}

// Each step rewrites the registry file and asks again: no file, a matching entry, a trailing
// separator, lower-case names with LF line ends, the current-user root, and an entry lacking
// InstallLocation.
TEST(UpdateInstalledSuiteVersion, FollowsTheUninstallEntry) {
    Suite suite;
    EXPECT_EQ(GetInstalledSuiteVersion(), "") << "no registry file";

    const std::string location = suite.MakeInstallLocation("[WinVersion]\r\nPCVersNum=2.4.0.9\r\n");
    suite.WriteRegistry(InstallLocationLine(location));
    EXPECT_EQ(GetInstalledSuiteVersion(), "2.4.0.9");

    suite.WriteRegistry(InstallLocationLine(location + "/"));
    EXPECT_EQ(GetInstalledSuiteVersion(), "2.4.0.9") << "a trailing separator does no harm";

    WriteTextFile(suite.root / "registry.reg",
                  "Windows Registry Editor Version 5.00\n\n[" +
                      std::string(R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{e71b40d2-5a3c-4f19-9b2d6c08a4e1f357})") +
                      "]\n\"installlocation\"=\"" + location + "\"\n");
    EXPECT_EQ(GetInstalledSuiteVersion(), "2.4.0.9") << "key and value names match in any case";

    WriteTextFile(suite.root / "registry.reg",
                  RegistryText(R"(HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{E71B40D2-5A3C-4F19-9B2D6C08A4E1F357})",
                               InstallLocationLine(location)));
    EXPECT_EQ(GetInstalledSuiteVersion(), "") << "only the local-machine root counts";

    suite.WriteRegistry("\"DisplayName\"=\"Vesker\"");
    EXPECT_EQ(GetInstalledSuiteVersion(), "");
}

// Only the first 259 bytes of InstallLocation are used. The base is kept under 200 bytes so
// padding with 'p' can bring the folder to exactly 259; the value folder + "q/more" is then cut
// back to that folder.
TEST(UpdateInstalledSuiteVersion, InstallLocationIsCutTo259Bytes) {
    Suite suite;
    const std::string base = suite.root / "";
    ASSERT_LT(base.size(), 200u);
    // A folder whose path is exactly 259 bytes long; what follows in the value is cut off.
    const std::string folder = base + std::string(259 - base.size(), 'p');
    ASSERT_EQ(folder.size(), 259u);
    fs::create_directories(folder + "/windows");
    WriteTextFile(folder + "/windows/Configuration.ver", "[WinVersion]\nPCVersNum=7.7\n");

    suite.WriteRegistry(InstallLocationLine(folder + "q/more"));
    EXPECT_EQ(GetInstalledSuiteVersion(), "7.7");

    suite.WriteRegistry(InstallLocationLine(folder));
    EXPECT_EQ(GetInstalledSuiteVersion(), "7.7");
}

}  // namespace
}  // namespace vesker
