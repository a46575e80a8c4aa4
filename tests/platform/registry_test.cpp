/*
 * Checks the registry reader, which finds keys in text shaped like a registry editor export.
 * OpenInText looks a key up by root and path in the given text, and QueryText and QueryValue read
 * that key's values. Open does the same with the file that RegistryFilePath chooses from the
 * environment. The shared export mixes well-formed values with lines the reader must skip, so each
 * test opens one key of it and checks one rule.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker::platform {
namespace {

using test::ScopedEnv;
using test::ScratchFolder;
using test::WriteTextFile;

constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{E71B40D2-5A3C-4F19-9B2D6C08A4E1F357}";
// This path appears in the export under two roots, which lets the tests tell the roots apart.
constexpr const char* kInternetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Shaped like an export of the registry editor, with a few lines it cannot have written.
const std::string kRealisticExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{E71B40D2-5A3C-4F19-9B2D6C08A4E1F357}]\r\n"
    "@=\"default text\"\r\n"
    "\"DisplayName\"=\"Vesker \\\"Suite\\\"\"\r\n"
    "\"InstallLocation\"=\"/opt/vesker\\\\suite\"\r\n"
    "\"Binary\"=hex:01,02,03,\\\r\n"
    "  04,05\r\n"
    "\"Broken=\"no closing quote\r\n"
    "; a comment\r\n"
    "\"EstimatedSize\"=dword:0001e240\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
    "\"ProxyEnable\"=dword:00000001\r\n"
    "\"ProxyServer\"=\"proxy.kvo.example:8080\"\r\n"
    "\"ProxyOverride\"=\"*.local;<local>\"\r\n"
    "\"Overlong\"=dword:123456789\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
    "\"ProxyServer\"=\"other root\"\r\n";

// The marker cannot be mistaken for an empty value. The tests expect it back when QueryText fails,
// so a failed query must leave the text untouched.
std::string Text(const RegistryKey& key, const char* name) {
    std::string text = "<missing>";
    key.QueryText(name, text);
    return text;
}

TEST(RegistryTest, ReadsTextValuesWithEscapesAndDefault) {
    auto key = RegistryKey::OpenInText(kRealisticExport, RegistryRoot::LocalMachine, kUninstallKey);
    ASSERT_TRUE(key);
    // Escaped backslashes and quotes in the export come back as single characters, and the value
    // name matches ignoring case.
    EXPECT_EQ(Text(*key, "InstallLocation"), "/opt/vesker\\suite");
    EXPECT_EQ(Text(*key, "installlocation"), "/opt/vesker\\suite");
    EXPECT_EQ(Text(*key, "DisplayName"), "Vesker \"Suite\"");
    // Both @ and the empty name reach the key's default value.
    EXPECT_EQ(Text(*key, "@"), "default text");
    EXPECT_EQ(Text(*key, ""), "default text");
}

TEST(RegistryTest, UnreadableLinesAreSkippedAndTheRestKept) {
    auto key = RegistryKey::OpenInText(kRealisticExport, RegistryRoot::LocalMachine, kUninstallKey);
    ASSERT_TRUE(key);
    std::string data;
    // Two lines are not read: the hex value continued over two lines, and the value whose name
    // lacks its closing quote. EstimatedSize, which follows them, is still read.
    EXPECT_FALSE(key->QueryValue("Binary", data));
    EXPECT_FALSE(key->QueryValue("Broken", data));
    ASSERT_TRUE(key->QueryValue("EstimatedSize", data));
    // A dword comes back as its four bytes, lowest first: 0001e240 gives 40 e2 01 00.
    EXPECT_EQ(data, std::string("\x40\xe2\x01\x00", 4));
}

TEST(RegistryTest, ValueDataComesAsTheRegistryHandsItOut) {
    auto key = RegistryKey::OpenInText(kRealisticExport, RegistryRoot::CurrentUser, kInternetSettings);
    ASSERT_TRUE(key);
    std::string data;
    ASSERT_TRUE(key->QueryValue("ProxyEnable", data));
    EXPECT_EQ(data, std::string("\x01\x00\x00\x00", 4));
    ASSERT_TRUE(key->QueryValue("ProxyServer", data));
    // Text data keeps its terminating NUL, so 22 characters give 23 bytes. The value comes from
    // the HKEY_CURRENT_USER section, not from the same path under HKEY_CLASSES_ROOT.
    EXPECT_EQ(data, std::string("proxy.kvo.example:8080\0", 23));
    // Nine hex digits do not fit a dword, so that value is refused. QueryText gives no text for a
    // dword value.
    EXPECT_FALSE(key->QueryValue("Overlong", data));
    EXPECT_EQ(Text(*key, "ProxyEnable"), "<missing>");
}

TEST(RegistryTest, KeysAreFoundOnlyUnderTheirRoot) {
    EXPECT_FALSE(RegistryKey::OpenInText(kRealisticExport, RegistryRoot::CurrentUser, kUninstallKey));
    EXPECT_FALSE(RegistryKey::OpenInText(kRealisticExport, RegistryRoot::LocalMachine, kInternetSettings));
    // A prefix of a key's path does not open a key, while the full path matches ignoring case.
    EXPECT_FALSE(RegistryKey::OpenInText(kRealisticExport, RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft"));
    EXPECT_TRUE(RegistryKey::OpenInText(kRealisticExport, RegistryRoot::LocalMachine,
                                        "software\\microsoft\\windows\\currentversion\\uninstall\\"
                                        "{e71b40d2-5a3c-4f19-9b2d6c08a4e1f357}"));
}

TEST(RegistryTest, ReadsUtf16ExportsOfTheRegistryEditor) {
    // A UTF-16LE file starts with FF FE, and here each ASCII byte is followed by a zero high byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Soft]\r\n\"Name\"=\"caf\xC3\xA9\"\r\n")) {
        // The only non-ASCII character here is U+00E9, written in UTF-16LE as E9 00.
        if (c == '\xC3') continue;
        utf16 += c == '\xA9' ? '\xE9' : c;
        utf16 += '\0';
    }
    auto key = RegistryKey::OpenInText(utf16, RegistryRoot::CurrentUser, "Soft");
    ASSERT_TRUE(key);
    // The UTF-16 text is handed back as UTF-8.
    EXPECT_EQ(Text(*key, "Name"), "caf\xC3\xA9");
}

TEST(RegistryTest, FileLocationFollowsTheEnvironment) {
    ScratchFolder folder;
    ScopedEnv noSingleFile("VESKER_REGISTRY", std::nullopt);
    ScopedEnv configHome("XDG_CONFIG_HOME", folder.Path().string());
    // With VESKER_REGISTRY unset, the current user's file lies under XDG_CONFIG_HOME, while the
    // local machine's file has a fixed place.
    EXPECT_EQ(RegistryFilePath(RegistryRoot::CurrentUser), folder / "vesker/registry.reg");
    EXPECT_EQ(RegistryFilePath(RegistryRoot::LocalMachine), "/etc/vesker/registry.reg");
    {
        ScopedEnv noConfigHome("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv home("HOME", "/home/someone");
        // Without XDG_CONFIG_HOME, the user's file falls back to .config under HOME.
        EXPECT_EQ(RegistryFilePath(RegistryRoot::CurrentUser), "/home/someone/.config/vesker/registry.reg");
    }
    ScopedEnv singleFile("VESKER_REGISTRY", folder / "both.reg");
    // VESKER_REGISTRY names one file for both roots and takes precedence over the other variables.
    EXPECT_EQ(RegistryFilePath(RegistryRoot::CurrentUser), folder / "both.reg");
    EXPECT_EQ(RegistryFilePath(RegistryRoot::LocalMachine), folder / "both.reg");
}

TEST(RegistryTest, OpenReadsTheRootsFile) {
    ScratchFolder folder;
    ScopedEnv singleFile("VESKER_REGISTRY", folder / "registry.reg");
    // No key opens before the file exists.
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, kUninstallKey));
    WriteTextFile(folder / "registry.reg", kRealisticExport);
    auto key = RegistryKey::Open(RegistryRoot::LocalMachine, kUninstallKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(Text(*key, "InstallLocation"), "/opt/vesker\\suite");
}

}  // namespace
}  // namespace vesker::platform
