/*
 * Checks that GetProgramFolder gives the absolute, canonical folder of the test executable, ending
 * in a slash.
 */
#include "util/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "util/text_codec.h"

namespace vesker {
namespace {

TEST(ProgramFolderTest, IsTheFolderOfThisExecutableWithATrailingSlash) {
    std::string folder = WideToAnsi(GetProgramFolder());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "util_tests"));
    // Appending an empty part to the canonical path adds the trailing slash, so the paths must
    // match exactly.
    EXPECT_EQ(std::filesystem::path(folder), std::filesystem::canonical(folder) / "");
}

}  // namespace
}  // namespace vesker
