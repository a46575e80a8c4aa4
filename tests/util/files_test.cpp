#include "util/files.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"
#include "util/text_codec.h"

namespace vesker {
namespace {

using test::ReadTextFile;
using test::ScratchFolder;
using test::WriteTextFile;

TEST(GetFileLengthTest, SizesAndMissingFiles) {
    ScratchFolder root;
    WriteTextFile(root / "empty", "");
    WriteTextFile(root / "five", "12345");

    double length = -1;
    EXPECT_TRUE(GetFileLength(root / "empty", &length));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(GetFileLength(root / "five", &length));
    EXPECT_EQ(length, 5);

    length = 42;
    EXPECT_TRUE(GetFileLength(root / "missing", &length));
    EXPECT_EQ(length, 42);
    EXPECT_FALSE(GetFileLength(root / "five", nullptr));
}

TEST(GetFreeDiskBytesTest, ExistingFolderHasSpaceMissingOneHasNone) {
    ScratchFolder root;
    EXPECT_GT(GetFreeDiskBytes(AnsiToWide(root.Path().string())), 0u);
    EXPECT_EQ(GetFreeDiskBytes(AnsiToWide(root / "missing")), 0u);
    EXPECT_EQ(GetFreeDiskBytes(L""), 0u);
}

TEST(OpenFileTest, AppendModeKeepsWhatWasThere) {
    ScratchFolder root;
    WriteTextFile(root / "pkg.zip", "part1");
    std::FILE* file = nullptr;
    ASSERT_TRUE(OpenFile(file, root / "pkg.zip", "ab+"));
    std::fputs("part2", file);
    EXPECT_TRUE(CloseFile(file));
    EXPECT_EQ(ReadTextFile(root / "pkg.zip"), "part1part2");
}

TEST(OpenFileTest, FailureLeavesNoHandle) {
    ScratchFolder root;
    std::FILE* file = reinterpret_cast<std::FILE*>(1);
    EXPECT_FALSE(OpenFile(file, root / "missing", "r"));
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(CloseFile(nullptr));
}

}  // namespace
}  // namespace vesker
