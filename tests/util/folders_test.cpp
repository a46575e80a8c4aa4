#include "util/folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

    EXPECT_TRUE(DeleteTree(Wide(root / "download")));
    EXPECT_FALSE(fs::exists(root / "download"));
}

// A link to a folder of the user's, as the tree itself (the download folder or ./log made a
// link) or inside it, goes as a link; the folder it leads to keeps everything in it.
TEST(DeleteTreeTest, LeavesTheTargetsOfLinksAlone) {
    const struct {
        const char* name;
        const char* link;     // made to lead to "precious"
        const char* deleted;  // the path given to DeleteTree
    } cases[] = {
        {"link inside the tree", "download/link", "download/"},
        {"link deeper in the tree", "download/sub/link", "download"},
        {"the tree is a link", "download", "download"},
        {"the tree is a link, named with a slash", "download", "download/"},
        {"the tree is a link, named with slashes", "download", "download//"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder root;
        fs::create_directories(root / "precious/inner");
        WriteTextFile(root / "precious/keep.txt", "keep");
        WriteTextFile(root / "precious/inner/deeper.txt", "deeper");
        fs::create_directories(fs::path(root / c.link).parent_path());
        fs::create_directory_symlink(root / "precious", root / c.link);

        EXPECT_TRUE(DeleteTree(Wide(root.Path().string() + "/" + c.deleted)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / "download"))) << "the tree, or the link in its place, is gone";
        EXPECT_EQ(ReadTextFile(root / "precious/keep.txt"), "keep");
        EXPECT_EQ(ReadTextFile(root / "precious/inner/deeper.txt"), "deeper");
    }
}

TEST(DeleteTreeTest, MissingFolderIsNoError) {
    ScratchFolder root;
    EXPECT_TRUE(DeleteTree(Wide(root / "absent")));
    EXPECT_TRUE(DeleteTree(L""));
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

TEST(FolderHelpersTest, ADanglingLinkIsCopiedAndRemovedAsALink) {
    ScratchFolder root;
    fs::create_directories(root / "tree/sub");
    WriteTextFile(root / "tree/sub/file.txt", "x");
    fs::create_symlink("../gone/target", root / "tree/sub/dangling");

    EXPECT_TRUE(CopyTree(Wide(root / "tree"), Wide(root / "copy"), false));
    EXPECT_EQ(fs::read_symlink(root / "copy/sub/dangling"), "../gone/target");
    EXPECT_EQ(ReadTextFile(root / "copy/sub/file.txt"), "x");
    EXPECT_TRUE(DeleteTree(Wide(root / "tree")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree")));
}

// A chain of folders whose full path is longer than PATH_MAX, made folder by folder through
// descriptors; no call that takes a whole path can reach its end. Permissions do not help
// here, so this fault holds for root as well as for other users.
void MakeTooDeepChain(const fs::path& top) {
    fs::create_directories(top);
    const std::string name(200, 'd');
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (std::size_t length = top.string().size(); length <= PATH_MAX; length += name.size() + 1) {
        ASSERT_EQ(mkdirat(folder, name.c_str(), 0755), 0);
        const int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(folder);
        ASSERT_GE(inner, 0);
        folder = inner;
    }
    const int file = openat(folder, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(file, 0);
    close(file);
    close(folder);
}

// rm walks by descriptors, so it removes what a path cannot reach.
void RemoveDeepTree(const fs::path& top) { EXPECT_EQ(std::system(("rm -rf '" + top.string() + "'").c_str()), 0); }

TEST(FolderHelpersTest, ATreeDeeperThanAPathCanReachIsReportedNotCopiedOrRemovedWhole) {
    ScratchFolder root;
    ASSERT_NO_FATAL_FAILURE(MakeTooDeepChain(root / "deep"));
    WriteTextFile(root / "deep/top.txt", "top");

    EXPECT_FALSE(CopyTree(Wide(root / "deep"), Wide(root / "copy"), false));
    EXPECT_EQ(ReadTextFile(root / "copy/top.txt"), "top");

    EXPECT_FALSE(DeleteTree(Wide(root / "deep")));
    EXPECT_TRUE(fs::is_directory(root / "deep"));
    EXPECT_FALSE(fs::exists(root / "deep/top.txt"));  // what can be reached still goes

    RemoveDeepTree(root / "deep");
}

// Three levels of folders with files, each file's content its own name.
void MakeSampleTree(const fs::path& top) {
    for (const char* folder : {"", "a", "a/b", "c"}) {
        fs::create_directories(top / folder);
        for (const char* file : {"1", "2", "3", "4", "5", "6"}) {
            const fs::path path = top / folder / file;
            WriteTextFile(path, path.string());
        }
    }
}

// Races are not repeatable one by one; a few hundred rounds meet the walk at many points.
constexpr int kRaceRounds = 300;

TEST(FolderHelpersTest, ATreeRemovedWhileCopyTreeWalksItEndsTheCopyWithWholeFiles) {
    ScratchFolder root;
    const fs::path source = root.Path() / "source";
    const fs::path copy = root.Path() / "copy";
    for (int round = 0; round < kRaceRounds; ++round) {
        MakeSampleTree(source);
        std::thread remover([&] {
            std::error_code ignored;
            fs::remove_all(source, ignored);
        });
        EXPECT_NO_THROW(CopyTree(Wide(source.string()), Wide(copy.string()), false)) << round;
        remover.join();

        std::error_code error;
        for (fs::recursive_directory_iterator entry(copy, error), end; !error && entry != end; entry.increment(error)) {
            if (entry->is_regular_file()) {
                ASSERT_EQ(ReadTextFile(entry->path()), (source / entry->path().lexically_relative(copy)).string()) << round;
            }
        }
        ASSERT_FALSE(error) << error.message();
        ASSERT_TRUE(DeleteTree(Wide(copy.string())));
    }
}

// Turns each file of the folder in turn, over and over, from a whole file into a link that
// points at itself (a fault that stops root as it stops anyone) and back, until it goes.
class LinkLoopSwapper {
public:
    LinkLoopSwapper(const fs::path& folder, std::vector<std::string> names)
        : folder_(folder), names_(std::move(names)), thread_([this] { Run(); }) {}
    ~LinkLoopSwapper() {
        stop_ = true;
        thread_.join();
    }
    LinkLoopSwapper(const LinkLoopSwapper&) = delete;
    LinkLoopSwapper& operator=(const LinkLoopSwapper&) = delete;

private:
    void Run() {
        const fs::path whole = folder_.parent_path() / "whole";
        const fs::path staged = folder_.parent_path() / "staged";
        WriteTextFile(whole, "whole");
        std::error_code ignored;
        while (!stop_) {
            for (const std::string& name : names_) {
                fs::create_hard_link(whole, staged, ignored);
                fs::rename(staged, folder_ / name, ignored);
                fs::create_symlink(name, staged, ignored);
                fs::rename(staged, folder_ / name, ignored);
            }
        }
    }

    const fs::path folder_;
    const std::vector<std::string> names_;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: it starts once the rest is set
};

TEST(FolderHelpersTest, FilesTurningIntoLinkLoopsWhileCopyTreeWalksThemLeaveWholeCopies) {
    ScratchFolder root;
    const fs::path source = root.Path() / "source";
    const fs::path copy = root.Path() / "copy";
    fs::create_directories(source);
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i) names.push_back("f" + std::to_string(i));
    LinkLoopSwapper swapper(source, names);
    // A file can turn between its copy and the reading of its mode, which a walk meets a few
    // times in a thousand.
    for (int round = 0; round < 3000; ++round) {
        ASSERT_NO_THROW(CopyTree(Wide(source.string()), Wide(copy.string()), false)) << round;
        for (const std::string& name : names) {
            std::error_code error;
            if (fs::symlink_status(copy / name, error).type() == fs::file_type::regular) {
                ASSERT_EQ(ReadTextFile(copy / name), "whole") << name;
            }
        }
    }
}

TEST(FolderHelpersTest, TwoDeleteTreesOfTheSameTreeBothEndWithNothingLeft) {
    ScratchFolder root;
    const std::wstring tree = Wide(root / "tree");
    for (int round = 0; round < kRaceRounds; ++round) {
        MakeSampleTree(root / "tree");
        bool otherResult = false;
        std::thread other([&] { otherResult = DeleteTree(tree); });
        const bool result = DeleteTree(tree);
        other.join();
        ASSERT_TRUE(result && otherResult) << round;
        ASSERT_FALSE(fs::exists(root / "tree"));
    }
}

}  // namespace
}  // namespace vesker
