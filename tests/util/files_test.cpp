#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

// What is not a plain file has no length of its own; it is never opened to find one (a pipe
// would wait for a writer, a folder seeks to the end of its hash).
TEST(GetFileLengthTest, FoldersPipesAndDevicesMeasureZero) {
    ScratchFolder root;
    std::filesystem::create_directories(root / "folder/inner");
    WriteTextFile(root / "folder/inner/file", std::string(10000, 'x'));
    std::filesystem::create_directory_symlink(root / "folder", root / "link-to-folder");
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    // Held open for reading and writing, so that opening it elsewhere would not wait.
    const int pipe = open((root / "pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);

    for (const std::string& path : {root / "folder", root / "folder/", root / "link-to-folder", root / "pipe",
                                   std::string("/dev/null"), std::string("/")}) {
        double length = 42;
        EXPECT_TRUE(GetFileLength(path, &length));
        EXPECT_EQ(length, 0) << path;
    }
    close(pipe);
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
