#include "util/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/scratch_folder.h"
#include "util/text_codec.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using test::ReadTextFile;
using test::ScratchFolder;
using test::WriteTextFile;

std::wstring Wide(const std::string& path) { return AnsiToWide(path); }

TEST(MakeFolderTest, OneLevelOnly) {
    ScratchFolder root;
    EXPECT_TRUE(MakeFolder(root / "config"));
    EXPECT_TRUE(fs::is_directory(root / "config"));
    EXPECT_TRUE(MakeFolder(root / "config"));

    EXPECT_FALSE(MakeFolder(root / "a/b"));
    EXPECT_FALSE(fs::exists(root / "a"));

    WriteTextFile(root / "file", "x");
    EXPECT_TRUE(MakeFolder(root / "file"));
    EXPECT_TRUE(fs::is_regular_file(root / "file"));
}

TEST(DeleteTreeTest, RemovesEverythingIncludingReadOnlyEntries) {
    ScratchFolder root;
    fs::create_directories(root / "download/install/sub");
    WriteTextFile(root / "download/pkg.zip", "zip");
    WriteTextFile(root / "download/install/sub/ro.txt", "ro");
    fs::permissions(root / "download/install/sub/ro.txt", fs::perms::owner_read);
    fs::permissions(root / "download/install/sub", fs::perms::owner_read | fs::perms::owner_exec);

    DeleteTree(Wide(root / "download"));
    EXPECT_FALSE(fs::exists(root / "download"));
}

TEST(DeleteTreeTest, LeavesTheTargetsOfLinksAlone) {
    ScratchFolder root;
    fs::create_directories(root / "download");
    fs::create_directories(root / "precious");
    WriteTextFile(root / "precious/keep.txt", "keep");
    fs::create_directory_symlink(root / "precious", root / "download/link");

    DeleteTree(Wide(root / "download/"));
    EXPECT_FALSE(fs::exists(root / "download"));
    EXPECT_EQ(ReadTextFile(root / "precious/keep.txt"), "keep");
}

TEST(DeleteTreeTest, MissingFolderIsNoError) {
    ScratchFolder root;
    DeleteTree(Wide(root / "absent"));
    DeleteTree(L"");
    EXPECT_TRUE(fs::exists(root.Path()));
}

TEST(CopyTreeTest, CopiesFilesFoldersAndModes) {
    ScratchFolder root;
    fs::create_directories(root / "VeskerUpdate/config");
    WriteTextFile(root / "VeskerUpdate/vesker-updater", "#!/bin/sh\n");
    fs::permissions(root / "VeskerUpdate/vesker-updater", fs::perms::owner_all | fs::perms::group_read);
    WriteTextFile(root / "VeskerUpdate/config/config.xml", "<rootconfig/>");
    fs::create_symlink("config/config.xml", root / "VeskerUpdate/link.xml");

    EXPECT_TRUE(CopyTree(Wide(root / "VeskerUpdate"), Wide(root / "copy"), false));
    EXPECT_EQ(ReadTextFile(root / "copy/config/config.xml"), "<rootconfig/>");
    EXPECT_EQ(fs::status(root / "copy/vesker-updater").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read);
    EXPECT_EQ(fs::read_symlink(root / "copy/link.xml"), "config/config.xml");
}

TEST(CopyTreeTest, FailIfExistsKeepsExistingFiles) {
    ScratchFolder root;
    fs::create_directories(root / "src");
    fs::create_directories(root / "dst");
    WriteTextFile(root / "src/a.txt", "new");
    WriteTextFile(root / "dst/a.txt", "old");

    EXPECT_FALSE(CopyTree(Wide(root / "src"), Wide(root / "dst"), true));
    EXPECT_EQ(ReadTextFile(root / "dst/a.txt"), "old");
    EXPECT_TRUE(CopyTree(Wide(root / "src"), Wide(root / "dst"), false));
    EXPECT_EQ(ReadTextFile(root / "dst/a.txt"), "new");
}

TEST(CopyTreeTest, EmptySourceGivesFalse) {
    ScratchFolder root;
    fs::create_directories(root / "empty");
    EXPECT_FALSE(CopyTree(Wide(root / "empty"), Wide(root / "target"), false));
    EXPECT_TRUE(fs::is_directory(root / "target"));
    EXPECT_FALSE(CopyTree(L"", Wide(root / "other"), false));
}

}  // namespace
}  // namespace vesker
