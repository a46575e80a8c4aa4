/*
 * Tests that ReadSuiteVersion appends the PCVersNum value of the [WinVersion] section, CRLF line
 * ends included, and appends nothing when the key sits in another section or the file is missing.
 */
#include "config/suite_version.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace vesker {
namespace {

using test::ScratchFolder;
using test::WriteTextFile;

TEST(SuiteVersionTest, ReadsPCVersNumOfWinVersionAndAppends) {
    ScratchFolder root;
    WriteTextFile(root / "Configuration.ver", "[WinVersion]\r\nPCVersNum=3.1.0.7\r\n");
    std::string version = "v";
    ReadSuiteVersion(root / "Configuration.ver", version);
    EXPECT_EQ(version, "v3.1.0.7");
}

TEST(SuiteVersionTest, KeyElsewhereOrNoFileGivesNothing) {
    ScratchFolder root;
    WriteTextFile(root / "Configuration.ver", "[MacVersion]\nPCVersNum=3.1.0.7\n[WinVersion]\nOther=1\n");
    std::string version;
    ReadSuiteVersion(root / "Configuration.ver", version);
    // Both calls must leave the string as it was: one has the key only under another section, the
    // other has no file.
    ReadSuiteVersion(root / "missing/Configuration.ver", version);
    EXPECT_EQ(version, "");
}

}  // namespace
}  // namespace vesker
