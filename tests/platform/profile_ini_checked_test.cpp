// The INI reader built with the undefined-behaviour checks, which end the program at their
// first finding: empty names reach the name comparison as views without any data.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/profile_ini.h"
#include "platform/text_lines.h"
#include "support/scratch_folder.h"

namespace vesker::platform {
namespace {

TEST(ProfileIniChecked, EmptySectionAndKeyNamesMatchOnlyEmptyNames) {
    test::ScratchFolder folder;
    const std::string path = folder / "Configuration.ver";
    test::WriteTextFile(path, "[ ]\r\n=unnamed\r\nkey=in the unnamed section\r\n[WinVersion]\r\n = blank\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"", "", "unnamed"},
        {"", "KEY", "in the unnamed section"},
        {"WinVersion", "", "blank"},
        {"", "missing", ""},
        {"Other", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadProfileString(path, c.section, c.key), c.expected) << "[" << c.section << "] " << c.key;

    EXPECT_TRUE(SameNameIgnoringCase(std::string_view(), std::string_view()));
    EXPECT_TRUE(SameNameIgnoringCase(std::string_view(), ""));
    EXPECT_FALSE(SameNameIgnoringCase(std::string_view(), "a"));
}

}  // namespace
}  // namespace vesker::platform
