#include "platform/private_temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::ScratchFolder;

class PrivateTempFolderTest : public testing::Test {
protected:
    ScratchFolder root;
    ScopedEnv tmpdir{"TMPDIR", root.Path().string() + "/"};
    std::string expected = root / ("vesker-" + std::to_string(geteuid()));

    static mode_t ModeOf(const std::string& path) {
        struct stat status {};
        lstat(path.c_str(), &status);
        return status.st_mode & 07777;
    }
};

TEST_F(PrivateTempFolderTest, MakesTheUsersFolderPrivate) {
    EXPECT_EQ(PrivateTempFolder(), expected + "/");
    EXPECT_EQ(ModeOf(expected), 0700u);
    EXPECT_EQ(PrivateTempFolder(), expected + "/");
}

TEST_F(PrivateTempFolderTest, ClosesAnOwnFolderLeftOpen) {
    fs::create_directory(expected);
    chmod(expected.c_str(), 0777);
    EXPECT_EQ(PrivateTempFolder(), expected + "/");
    EXPECT_EQ(ModeOf(expected), 0700u);
}

TEST_F(PrivateTempFolderTest, RefusesWhatSomeoneCouldHavePlanted) {
    fs::create_directory(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", expected);
    EXPECT_EQ(PrivateTempFolder(), "");
    fs::remove(expected);

    test::WriteTextFile(expected, "not a folder");
    EXPECT_EQ(PrivateTempFolder(), "");
    fs::remove(expected);

    if (geteuid() != 0) GTEST_SKIP() << "handing the folder to another user needs root";
    fs::create_directory(expected);
    ASSERT_EQ(chown(expected.c_str(), 65534, 65534), 0);
    EXPECT_EQ(PrivateTempFolder(), "");
}

}  // namespace
}  // namespace vesker::platform
