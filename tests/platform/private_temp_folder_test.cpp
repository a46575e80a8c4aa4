/*
 * Tests PrivateTempFolder, which returns $TMPDIR/vesker-<euid>/ as a folder with mode 0700. When
 * that name is taken by something unsound, it returns a fallback folder whose name starts with the
 * same path plus ".". ExistingPrivateTempFolders only lists sound folders and changes nothing. The
 * fixture points TMPDIR at a scratch root, and each test checks both modes, owners and inodes of
 * what stands at the name.
 */
#include "platform/private_temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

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
    // TMPDIR ends in '/'; expected is formed by joining, so the results must come out without a
    // doubled slash.
    ScopedEnv tmpdir{"TMPDIR", root.Path().string() + "/"};
    std::string expected = root / ("vesker-" + std::to_string(geteuid()));
    std::string fallbackPrefix = expected + ".";

    // lstat, not stat, so a link is examined as itself rather than as its target.
    static mode_t ModeOf(const std::string& path) {
        struct stat status {};
        lstat(path.c_str(), &status);
        // The mask 07777 keeps the permission bits together with setuid, setgid and sticky.
        return status.st_mode & 07777;
    }

    // Sound means a real directory, not a link, owned by the effective user, with mode exactly
    // 0700.
    static bool IsOwnPrivateFolder(const std::string& path) {
        struct stat status {};
        return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
               (status.st_mode & 07777) == 0700;
    }

    // The fallback folders under the scratch root, whatever stands there.
    std::vector<std::string> FallbackEntries() const {
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(root.Path()))
            if (entry.path().string().starts_with(fallbackPrefix)) entries.push_back(entry.path().string());
        return entries;
    }

    void MakeFolder(const std::string& path, mode_t mode) const {
        // The folder is created and then chmod'ed, because the umask would strip bits from mkdir's
        // mode; for example, 0777 under umask 022 would give 0755.
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
};

TEST_F(PrivateTempFolderTest, MakesTheUsersFolderPrivate) {
    EXPECT_EQ(PrivateTempFolder(), expected + "/");
    EXPECT_EQ(ModeOf(expected), 0700u);
    EXPECT_EQ(PrivateTempFolder(), expected + "/");
    EXPECT_EQ(ExistingPrivateTempFolders(), std::vector<std::string>{expected + "/"});
    EXPECT_TRUE(FallbackEntries().empty());
}

TEST_F(PrivateTempFolderTest, ClosesAnOwnFolderOthersMayOnlyRead) {
    MakeFolder(expected, 0755);
    // Listing leaves the loose 0755 alone; only PrivateTempFolder tightens it to 0700.
    EXPECT_EQ(ExistingPrivateTempFolders(), std::vector<std::string>{expected + "/"}) << "looking changes nothing";
    EXPECT_EQ(ModeOf(expected), 0755u);
    EXPECT_EQ(PrivateTempFolder(), expected + "/");
    EXPECT_EQ(ModeOf(expected), 0700u);
}

// Whatever someone else could have planted or swapped at the name is left alone; the user
// gets a fresh private folder instead, the same one at every call.
TEST_F(PrivateTempFolderTest, ATakenNameGivesAFreshPrivateFolderEveryCallAgrees) {
    struct Case {
        const char* name;
        std::function<void()> take;
        bool needsRoot = false;
    };
    const std::vector<Case> cases = {
        {"a link to an own folder",
         [&] {
             fs::create_directory(root / "elsewhere");
             fs::create_directory_symlink(root / "elsewhere", expected);
         }},
        {"a file", [&] { test::WriteTextFile(expected, "not a folder"); }},
        {"an own folder anyone may write into", [&] { MakeFolder(expected, 0777); }},
        {"an own folder the group may write into", [&] { MakeFolder(expected, 0770); }},
        {"an own sticky folder anyone may write into", [&] { MakeFolder(expected, 01777); }},
        {"another user's folder",
         [&] {
             MakeFolder(expected, 0700);
             ASSERT_EQ(chown(expected.c_str(), 65534, 65534), 0);
         },
         true},
    };
    // Each case removes what it made at the end, so the next case starts with the name free.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case.
        if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "handing the folder to another user needs root";
        c.take();
        // Inode, mode and owner taken before and after the calls must match, showing that whatever
        // stands at the name was left alone.
        struct stat before {};
        ASSERT_EQ(lstat(expected.c_str(), &before), 0);

        const std::string folder = PrivateTempFolder();
        ASSERT_TRUE(folder.starts_with(fallbackPrefix)) << folder;
        ASSERT_EQ(folder.back(), '/');
        EXPECT_TRUE(IsOwnPrivateFolder(folder));
        EXPECT_EQ(PrivateTempFolder(), folder);
        EXPECT_EQ(ExistingPrivateTempFolders(), std::vector<std::string>{folder});
        // Two calls to PrivateTempFolder must still leave exactly one fallback folder.
        EXPECT_EQ(FallbackEntries().size(), 1u);

        struct stat after {};
        ASSERT_EQ(lstat(expected.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);

        fs::remove_all(folder);
        fs::remove_all(expected);
        fs::remove_all(root / "elsewhere");
    }
}

// Another process of the user (the relaunched copy, the socket's client) comes to the folder
// made before: the first sound one by name; fallbacks that are no longer sound are passed over.
TEST_F(PrivateTempFolderTest, AnExistingSoundFallbackIsTakenFirstByName) {
    // The usual name is taken by a file. AAAAAA is writable by anyone, BBBBBB is a file, and
    // 000000 is a link. DDDDDD is made before CCCCCC, so picking CCCCCC shows the order is by
    // name, not by creation. EEE is not a six-character name.
    test::WriteTextFile(expected, "taken");
    MakeFolder(fallbackPrefix + "AAAAAA", 0777);
    test::WriteTextFile(fallbackPrefix + "BBBBBB", "a file");
    MakeFolder(fallbackPrefix + "DDDDDD", 0700);
    MakeFolder(fallbackPrefix + "CCCCCC", 0700);
    MakeFolder(fallbackPrefix + "EEE", 0700);  // no name mkdtemp gives
    fs::create_directory_symlink(fallbackPrefix + "CCCCCC", fallbackPrefix + "000000");

    EXPECT_EQ(PrivateTempFolder(), fallbackPrefix + "CCCCCC/");
    EXPECT_EQ(ExistingPrivateTempFolders(),
              (std::vector<std::string>{fallbackPrefix + "CCCCCC/", fallbackPrefix + "DDDDDD/"}));
    // The unsound fallback is neither used nor tightened.
    EXPECT_EQ(ModeOf(fallbackPrefix + "AAAAAA"), 0777u);

    // Once the usual name is free again it is used, and listed before the fallbacks.
    fs::remove(expected);
    // With the file removed, the usual folder is made and preferred over every fallback.
    EXPECT_EQ(PrivateTempFolder(), expected + "/");
    EXPECT_EQ(ExistingPrivateTempFolders().front(), expected + "/");
}

TEST_F(PrivateTempFolderTest, NothingWhereNoFolderCanBeMade) {
    // TMPDIR names a folder that does not exist; the parents are not created, so the result is
    // empty and nothing is listed.
    ScopedEnv missing("TMPDIR", root / "missing");
    EXPECT_EQ(PrivateTempFolder(), "");
    EXPECT_TRUE(ExistingPrivateTempFolders().empty());
    // The usual path is still reported even though it cannot be made.
    EXPECT_EQ(UsualPrivateTempFolderPath(), (root.Path() / "missing" / ("vesker-" + std::to_string(geteuid()) + "/")).string());
}

}  // namespace
}  // namespace vesker::platform
