/*
 * Checks ReadProfileString against INI-style files written into a scratch folder. Each case names
 * a section and a key and compares the text read back. A missing file, section or key gives empty
 * text.
 */
#include "platform/profile_ini.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace vesker::platform {
namespace {

using test::ScratchFolder;
using test::WriteTextFile;

TEST(ProfileIniTest, ReadsLikeThePrivateProfileReader) {
    ScratchFolder folder;
    const std::string path = folder / "Configuration.ver";
    // A byte-order mark before the first section, comment lines starting with ; or #, and a line
    // without = are all passed over. Section and key names are trimmed and matched ignoring case,
    // and the first matching key wins over a later one.
    WriteTextFile(path,
                  "\xEF\xBB\xBF[Other]\r\n"
                  "PCVersNum=9.9.9.9\r\n"
                  "; PCVersNum=commented\r\n"
                  "  [ winversion ]  \r\n"
                  "# pcversnum=commented too\r\n"
                  "odd line without equals\r\n"
                  "  pcVERSnum =  3.1.0.7  \r\n"
                  "PCVersNum=second one loses\r\n"
                  "Quoted=\"  spaced  \"\r\n"
                  "Empty=\r\n"
                  "[WinVersion]\r\n"
                  "Later=only in a repeated section\r\n");
    // Quoted values lose their quotes but keep their inner spaces. The empty text expected for
    // Later shows that a second [WinVersion] section is not searched.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"WinVersion", "PCVersNum", "3.1.0.7"},  {"WINVERSION", "pcversnum", "3.1.0.7"},
        {"Other", "PCVersNum", "9.9.9.9"},       {"WinVersion", "Quoted", "  spaced  "},
        {"WinVersion", "Empty", ""},             {"WinVersion", "Missing", ""},
        {"Missing", "PCVersNum", ""},            {"WinVersion", "Later", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadProfileString(path, c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST(ProfileIniTest, ValueIsCutTo259Characters) {
    ScratchFolder folder;
    // 300 characters are written and 259 of them are kept.
    WriteTextFile(folder / "long.ini", "[s]\nk=" + std::string(300, 'v') + "\n");
    EXPECT_EQ(ReadProfileString(folder / "long.ini", "s", "k"), std::string(259, 'v'));
}

TEST(ProfileIniTest, MissingFileGivesEmptyText) {
    ScratchFolder folder;
    EXPECT_EQ(ReadProfileString(folder / "absent.ver", "WinVersion", "PCVersNum"), "");
    // A folder path reads as no file at all.
    EXPECT_EQ(ReadProfileString(folder.Path().string(), "WinVersion", "PCVersNum"), "");
}

}  // namespace
}  // namespace vesker::platform
