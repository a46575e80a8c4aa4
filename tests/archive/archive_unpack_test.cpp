/*
 * Checks UnpackArchive, which unpacks a zip into a target folder and reports opened, refused and
 * counts of extracted, skipped and failed entries. Each test builds its zip with WriteZip from
 * file, folder and link items, or with MakeScriptZip for oversized packages, next to a "download"
 * folder in a scratch root. It then compares the resulting tree, contents, modes and times, along
 * with the trace lines written to stderr. Unsafe names and links are skipped while other entries
 * go on, and a file blocking a folder fails only its own entry. Corrupt data or a lack of room
 * refuses the whole unpack and removes what it made. The last two tests check the platform calls
 * for mode bits and file times on their own.
 */
#include "archive/archive_unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "platform/file_attributes.h"
#include "support/scratch_folder.h"
#include "support/small_disk.h"
#include "update/script_zip.h"
#include "update/zip_builder.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using test::FileItem;
using test::FolderItem;
using test::LinkItem;
using test::ReadTextFile;
using test::ScratchFolder;
using test::WriteTextFile;
using test::ZipItem;

// Every path below the folder, relative, sorted; links are listed, never followed.
std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(item.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Masking with 07777 keeps the set-id and sticky bits alongside the permissions, so a test can see
// that they were dropped. fs::status follows a link to its target.
unsigned ModeOf(const std::string& path) {
    return static_cast<unsigned>(fs::status(path).permissions()) & 07777;
}

// A scratch root holding the download folder; everything outside "download" is the test's own.
struct Package {
    ScratchFolder root;
    // The trailing slash lets tests build paths by plain string concatenation, such as folder +
    // "install/install.exe".
    std::string folder = root / "download/";
    std::string zip = root / "pkg.zip";
    Package() { fs::create_directory(root / "download"); }
};

UnpackResult Unpack(const Package& package) { return UnpackArchive(package.zip, package.folder); }

TEST(ArchiveUnpackTest, NormalPackageKeepsTheSettersMode) {
    // Folder entries count as extracted too, so three files and one folder give 4. The file type
    // bits in a mode such as 0100755 are not applied; only the 0755 part ends up on disk.
    Package setup;
    ASSERT_TRUE(test::WriteZip(setup.zip, {FolderItem("install/"),
                                           FileItem("install/install.exe", "#!/bin/sh\nexit 0\n", 0100755u),
                                           FileItem("install/data.txt", "data", 0100644u),
                                           FileItem("install/plain.txt", "plain")}));
    const UnpackResult result = Unpack(setup);
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.extracted, 4);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(Tree(setup.folder),
              (std::vector<std::string>{"install", "install/data.txt", "install/install.exe", "install/plain.txt"}));
    EXPECT_EQ(ReadTextFile(setup.folder + "install/install.exe"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(ModeOf(setup.folder + "install/install.exe"), 0755u);
    EXPECT_EQ(ModeOf(setup.folder + "install/data.txt"), 0644u);
    EXPECT_EQ(ReadTextFile(setup.folder + "install/plain.txt"), "plain");
}

TEST(ArchiveUnpackTest, SetIdAndStickyBitsAreNeverApplied) {
    Package setup;
    // 0107755 carries setuid, setgid and sticky on top of 0755; the file is written with 0755
    // alone.
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem("suid", "x", 0107755u)}));
    EXPECT_EQ(Unpack(setup).extracted, 1);
    EXPECT_EQ(ModeOf(setup.folder + "suid"), 0755u);
}

TEST(ArchiveUnpackTest, FileListedBeforeItsFolder) {
    Package setup;
    // The file comes first, so its parent folders must be made on demand; the later folder entries
    // for those existing folders still count as extracted, giving 3.
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem("install/sub/install.exe", "setter", 0100755u),
                                           FolderItem("install/sub/"), FolderItem("install/")}));
    const UnpackResult result = Unpack(setup);
    EXPECT_EQ(result.extracted, 3);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(ReadTextFile(setup.folder + "install/sub/install.exe"), "setter");
}

TEST(ArchiveUnpackTest, BackslashesSeparateFolders) {
    Package setup;
    // A trailing backslash marks a folder entry just as a trailing slash does.
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem("install\\install.exe", "win"), FolderItem("empty\\")}));
    EXPECT_EQ(Unpack(setup).extracted, 2);
    EXPECT_EQ(ReadTextFile(setup.folder + "install/install.exe"), "win");
    EXPECT_TRUE(fs::is_directory(setup.folder + "empty"));
}

TEST(ArchiveUnpackTest, OverwritesAnExistingFile) {
    Package setup;
    fs::create_directory(setup.folder + "install");
    // The old content is longer and the file is read-only (owner_read only). Expecting exactly
    // "new" afterwards shows the file was replaced as a whole, with no old tail left over and no
    // failure from the read-only mode.
    WriteTextFile(setup.folder + "install/install.exe", "the old setter, longer than the new one");
    fs::permissions(setup.folder + "install/install.exe", fs::perms::owner_read);
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem("install/install.exe", "new", 0100755u)}));
    const UnpackResult result = Unpack(setup);
    EXPECT_EQ(result.extracted, 1);
    EXPECT_EQ(ReadTextFile(setup.folder + "install/install.exe"), "new");
    EXPECT_EQ(ModeOf(setup.folder + "install/install.exe"), 0755u);
}

TEST(ArchiveUnpackTest, EntryTimeIsApplied) {
    Package setup;
    // Setting TZ to UTC and calling tzset makes the local DOS date and time map to a fixed epoch
    // value whatever the machine's zone.
    test::ScopedEnv zone("TZ", "UTC0");
    tzset();
    ZipItem item = FileItem("dated.txt", "d");
    item.dosDateTime = ZipItem::DosDateTime(2021, 6, 15, 10, 20, 30);
    ASSERT_TRUE(test::WriteZip(setup.zip, {item}));
    const UnpackResult result = Unpack(setup);
    ASSERT_EQ(result.extracted, 1);
    struct stat status {};
    ASSERT_EQ(stat((setup.folder + "dated.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1623752430);  // 2021-06-15 10:20:30 UTC
    EXPECT_EQ(status.st_atime, 1623752430);
}

// Names that must never be written, each next to a harmless entry that is.
class ArchiveUnpackUnsafeNameTest : public testing::TestWithParam<std::string> {};

TEST_P(ArchiveUnpackUnsafeNameTest, IsSkippedAndTheRestExtracted) {
    Package setup;
    fs::create_directory(setup.folder + "a");  // so "a/../../x" would resolve outside
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem(GetParam(), "evil", 0100755u), FileItem("good.txt", "good")}));
    testing::internal::CaptureStderr();
    const UnpackResult result = Unpack(setup);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.extracted, 1);
    EXPECT_EQ(result.failed, 0);
    EXPECT_NE(trace.find("#Dudu#unzip skipped"), std::string::npos) << trace;
    // The skipped entry leaves no trace anywhere under the root: the download folder holds only
    // "a" and good.txt, and nothing beside pkg.zip appears outside it.
    EXPECT_EQ(Tree(setup.folder), (std::vector<std::string>{"a", "good.txt"}));
    EXPECT_EQ(Tree(setup.root.Path()), (std::vector<std::string>{"download", "download/a", "download/good.txt",
                                                                  "pkg.zip"}));
}

INSTANTIATE_TEST_SUITE_P(ArchiveUnpackNames, ArchiveUnpackUnsafeNameTest,
                         testing::Values("../evil.txt", "..\\evil.txt", "/abs.txt", "\\abs.txt", "a/../../b.txt",
                                         "a\\..\\..\\b.txt", "a/../ok.txt", "C:\\x.txt", "c:x.txt", "Z:/x.txt", "..",
                                         "a/..", "a/b/../../../c.txt", ""));

TEST(ArchiveUnpackTest, NamesThatOnlyLookOddAreWritten) {
    Package setup;
    // Dots that are not a whole ".." component, and a colon after a digit rather than a drive
    // letter, are written as named; "./dot.txt" lands as dot.txt directly in the folder.
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem("..a.txt", "1"), FileItem("a..b/c.txt", "2"),
                                           FileItem("x/.../y.txt", "3"), FileItem("./dot.txt", "4"),
                                           FileItem("1:colon.txt", "5")}));
    const UnpackResult result = Unpack(setup);
    EXPECT_EQ(result.extracted, 5);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(ReadTextFile(setup.folder + "..a.txt"), "1");
    EXPECT_EQ(ReadTextFile(setup.folder + "a..b/c.txt"), "2");
    EXPECT_EQ(ReadTextFile(setup.folder + "x/.../y.txt"), "3");
    EXPECT_EQ(ReadTextFile(setup.folder + "dot.txt"), "4");
    EXPECT_EQ(ReadTextFile(setup.folder + "1:colon.txt"), "5");
}

TEST(ArchiveUnpackTest, EscapingEntriesAmongAPackageWriteNothingOutside) {
    Package setup;
    ASSERT_TRUE(test::WriteZip(setup.zip, {FolderItem("install/"), FileItem("../evil.txt", "evil"),
                                           FileItem("install/install.exe", "setter", 0100755u),
                                           FileItem("install/../../evil2.txt", "evil"), FolderItem("../evildir/"),
                                           LinkItem("install/link", "../../outside.txt"),
                                           FileItem("/abs.txt", "evil")}));
    const UnpackResult result = Unpack(setup);
    // Only the install folder and install.exe are written. The two ".." files, the ".." folder,
    // the link entry and the absolute path are the 5 skipped, and the root tree shows nothing
    // landed beside download.
    EXPECT_EQ(result.extracted, 2);
    EXPECT_EQ(result.skipped, 5);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(Tree(setup.root.Path()),
              (std::vector<std::string>{"download", "download/install", "download/install/install.exe", "pkg.zip"}));
}

TEST(ArchiveUnpackTest, LinkEntryIsSkipped) {
    Package setup;
    ASSERT_TRUE(test::WriteZip(setup.zip, {LinkItem("link", "/etc/passwd"), LinkItem("rel", "target.txt"),
                                           FileItem("target.txt", "t")}));
    const UnpackResult result = Unpack(setup);
    // Link entries are skipped whether their target is absolute or relative, and target.txt is
    // still written.
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.extracted, 1);
    EXPECT_EQ(Tree(setup.folder), std::vector<std::string>{"target.txt"});
}

TEST(ArchiveUnpackTest, ExistingLinksInTheFolderAreNeverWrittenThrough) {
    Package setup;
    fs::create_directory(setup.root / "outside");
    WriteTextFile(setup.root / "outside/keep.txt", "keep");
    fs::create_directory_symlink(setup.root / "outside", setup.folder + "sub");
    fs::create_symlink(setup.root / "outside/keep.txt", setup.folder + "file.txt");
    fs::create_directory(setup.folder + "real");
    fs::create_directory_symlink(setup.root / "outside", setup.folder + "real/deeper");
    // Each entry except real/ok.txt either crosses an existing directory link (sub, real/deeper)
    // or lands on an existing file link (file.txt). Those 5 are skipped rather than failed, so the
    // outside folder keeps only keep.txt and file.txt is still a link.
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem("sub/evil.txt", "evil"), FileItem("sub\\evil2.txt", "evil"),
                                           FileItem("file.txt", "evil"), FolderItem("sub/newdir/"),
                                           FileItem("real/deeper/x/evil.txt", "evil"), FileItem("real/ok.txt", "ok")}));
    const UnpackResult result = Unpack(setup);
    EXPECT_EQ(result.skipped, 5);
    EXPECT_EQ(result.extracted, 1);
    EXPECT_EQ(Tree(setup.root / "outside"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ReadTextFile(setup.root / "outside/keep.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(setup.folder + "file.txt"));
    EXPECT_EQ(ReadTextFile(setup.folder + "real/ok.txt"), "ok");
}

// An entry whose data does not match its record stops the unpack: the files and folders the
// unpack created are removed, a file it had already replaced stays whole, and the damaged
// entry's target keeps its previous content.
TEST(ArchiveUnpackTest, CorruptedEntryStopsTheUnpackAndRemovesWhatItMade) {
    Package setup;
    ZipItem broken = FileItem("install/install.exe", std::string(4096, 'n'), 0100755u);
    // The damaged entry is stored rather than deflated and is 4096 bytes long; FlipEntryData then
    // alters its data in the archive so that it no longer matches the entry's record.
    broken.deflate = false;
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem("before/new.txt", "new"), FileItem("kept.txt", "replaced"), broken,
                                           FileItem("after.txt", "after")}));
    ASSERT_TRUE(test::FlipEntryData(setup.zip, "install/install.exe"));
    fs::create_directory(setup.folder + "install");
    WriteTextFile(setup.folder + "install/install.exe", "previous");
    fs::permissions(setup.folder + "install/install.exe", fs::perms::owner_read | fs::perms::owner_write);
    WriteTextFile(setup.folder + "kept.txt", "there before");

    testing::internal::CaptureStderr();
    const UnpackResult result = Unpack(setup);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.failed, 1);
    EXPECT_NE(trace.find("#Dudu#unzip failed install/install.exe"), std::string::npos) << trace;
    // The previous install.exe keeps both its content and its 0600 mode, so the entry's 0755 was
    // never applied. before/ and its file were removed, after.txt was never written, and kept.txt
    // holds the new "replaced".
    EXPECT_EQ(ReadTextFile(setup.folder + "install/install.exe"), "previous");
    EXPECT_EQ(ModeOf(setup.folder + "install/install.exe"), 0600u);
    EXPECT_EQ(ReadTextFile(setup.folder + "kept.txt"), "replaced");
    EXPECT_EQ(Tree(setup.folder), (std::vector<std::string>{"install", "install/install.exe", "kept.txt"}));
}

// A file where a folder of a later entry belongs (written by the archive itself, or there
// before) fails that entry only, whether the entry is a file or a folder.
TEST(ArchiveUnpackTest, AFileInTheWayOfAFolderFailsOnlyThatEntry) {
    const struct {
        const char* name;
        std::vector<ZipItem> items;
        const char* trace;
    } cases[] = {
        {"file entry below a file entry", {FileItem("x", "file"), FileItem("x/y.txt", "y"), FileItem("z.txt", "z")},
         "#Dudu#unzip failed x/y.txt: cannot extract"},
        {"folder entry below a file entry", {FileItem("x", "file"), FolderItem("x/sub/"), FileItem("z.txt", "z")},
         "#Dudu#unzip failed x/sub/: cannot make the folder"},
        {"file entry below a file there before", {FileItem("old/y.txt", "y"), FileItem("z.txt", "z"), FileItem("x", "file")},
         "#Dudu#unzip failed old/y.txt: cannot extract"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Package setup;
        // "old" exists as a plain file before every case, so the third case's old/y.txt is blocked
        // by it; in the other cases the blocking file is the archive's own "x".
        WriteTextFile(setup.folder + "old", "there before");
        ASSERT_TRUE(test::WriteZip(setup.zip, c.items));
        testing::internal::CaptureStderr();
        const UnpackResult result = Unpack(setup);
        const std::string trace = testing::internal::GetCapturedStderr();
        // Unlike corrupt data, a blocked entry does not stop the unpack: z.txt and x are still
        // written, giving 2 extracted beside the 1 failure, and the trace wording tells a file
        // entry from a folder entry.
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(result.extracted, 2);
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        EXPECT_EQ(ReadTextFile(setup.folder + "x"), "file");
        EXPECT_EQ(ReadTextFile(setup.folder + "z.txt"), "z");
        EXPECT_EQ(ReadTextFile(setup.folder + "old"), "there before");
    }
}

TEST(ArchiveUnpackTest, UnreadableArchivesOpenNothingAndWriteNothing) {
    Package setup;
    WriteTextFile(setup.root / "text.zip", "PK but not really a zip archive at all");
    // An empty path, a missing file and a text file starting with "PK" all leave opened false and
    // every count at zero.
    for (const std::string& path : {std::string(), setup.root / "missing.zip", setup.root / "text.zip"}) {
        const UnpackResult result = UnpackArchive(path, setup.folder);
        EXPECT_FALSE(result.opened) << path;
        EXPECT_EQ(result.extracted + result.skipped + result.failed, 0) << path;
    }
    EXPECT_TRUE(fs::is_empty(setup.folder));
}

TEST(ArchiveUnpackTest, EmptyArchive) {
    Package setup;
    ASSERT_TRUE(test::WriteZip(setup.zip, {}));
    const UnpackResult result = Unpack(setup);
    // An archive with no entries still opens, writes nothing and counts nothing.
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.extracted + result.skipped + result.failed, 0);
    EXPECT_TRUE(fs::is_empty(setup.folder));
}

TEST(ArchiveUnpackTest, FolderWithoutTrailingSlashStillWritesInside) {
    Package setup;
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem("x.txt", "x")}));
    const UnpackResult result = UnpackArchive(setup.zip, setup.root / "download");
    EXPECT_EQ(result.extracted, 1);
    EXPECT_EQ(ReadTextFile(setup.folder + "x.txt"), "x");
    // The target is passed without a trailing slash; the entry must still go inside the folder
    // rather than be appended to its name.
    EXPECT_FALSE(fs::exists(setup.root / "downloadx.txt"));
}

TEST(ArchiveUnpackTest, AMissingTargetFolderIsMade) {
    Package setup;
    ASSERT_TRUE(test::WriteZip(setup.zip, {FileItem("x.txt", "x"), FileItem("sub/y.txt", "y")}));
    // Both levels of the target and the sub folder of an entry are made as needed.
    const UnpackResult result = UnpackArchive(setup.zip, setup.root / "new/deeper/");
    EXPECT_EQ(result.extracted, 2);
    EXPECT_EQ(ReadTextFile(setup.root / "new/deeper/x.txt"), "x");
    EXPECT_EQ(ReadTextFile(setup.root / "new/deeper/sub/y.txt"), "y");
}

// Zip bombs unpacked onto a tmpfs of 8 MiB: 64 MiB of zeros recorded as such, and thirty
// entries sharing one 3 MiB stream, are refused before anything is written; 64 MiB of zeros
// recorded as 1 MiB stop at that size, and what the unpack had made is removed. The disk never
// fills up. (The updater's own run against such a package is in tests/integration.)
TEST(ArchiveUnpackTest, ZipBombsAreRefusedOnASmallDisk) {
    const struct {
        const char* kind;
        int mib;
        std::vector<std::string> traces;
    } cases[] = {
        {"zeros", 64, {"#Dudu#unzip refused: needs "}},
        {"one-stream-many-entries", 3, {"#Dudu#unzip refused: entries overlap in the archive"}},
        {"zeros-recorded-1mib", 64,
         {"#Dudu#unzip failed data/zeros.bin: data does not match", "#Dudu#unzip stopped: what it had made is removed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchFolder root;
        WriteTextFile(root / "setter.sh", "#!/bin/sh\nexit 0\n");
        // MakeScriptZip builds a package of the named kind and size in MiB around the given setter
        // script; it must report Made before the disk is set up.
        ASSERT_EQ(test::MakeScriptZip({c.kind, static_cast<double>(c.mib), {{"install/install.exe", root / "setter.sh"}}},
                                      root / "bomb.zip"),
                  test::ScriptZipResult::Made);
        test::SmallDisk disk(root.Path() / "download", 8);
        // Mounting a tmpfs may not be allowed where the tests run, in which case the test is
        // skipped rather than failed.
        if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error;

        testing::internal::CaptureStderr();
        const UnpackResult result = UnpackArchive(root / "bomb.zip", disk.path.string() + "/");
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(result.opened);
        // refused is set in all three kinds, including the one stopped partway through writing.
        // The disk must end empty, with far less used than its 8 MiB, whichever way the unpack
        // stopped.
        EXPECT_TRUE(result.refused);
        for (const std::string& line : c.traces) EXPECT_NE(trace.find(line), std::string::npos) << trace;
        EXPECT_TRUE(fs::is_empty(disk.path)) << testing::PrintToString(Tree(disk.path));
        EXPECT_LT(disk.UsedBytes(), 2u * 1024 * 1024);
    }
}

// The room asked for counts each file in whole blocks: many small files that fit by their bytes
// alone but not by the blocks they take are refused as well; what fits is unpacked.
TEST(ArchiveUnpackTest, RoomIsCountedInBlocks) {
    ScratchFolder root;
    std::vector<ZipItem> many;
    // 1500 one-byte files add up to only 1500 bytes. If each takes at least a 4 KiB block, they
    // need about 5.9 MiB, more than the 4 MiB disk, so the room check must refuse them.
    for (int n = 0; n < 1500; ++n) many.push_back(FileItem("f/" + std::to_string(n), "x"));
    ASSERT_TRUE(test::WriteZip(root / "many.zip", many));
    ASSERT_TRUE(test::WriteZip(root / "few.zip", {FileItem("a.txt", std::string(100000, 'a')), FileItem("b.txt", "b")}));
    test::SmallDisk disk(root.Path() / "download", 4);
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error;

    testing::internal::CaptureStderr();
    const UnpackResult refused = UnpackArchive(root / "many.zip", disk.path.string() + "/");
    // The refusal's trace is captured only to keep it out of the test output.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(refused.refused);
    EXPECT_TRUE(fs::is_empty(disk.path));
    // The refused unpack left the disk empty, so the 100000-byte file and the one-byte file both
    // fit.
    const UnpackResult unpacked = UnpackArchive(root / "few.zip", disk.path.string() + "/");
    EXPECT_FALSE(unpacked.refused);
    EXPECT_EQ(unpacked.extracted, 2);
}

// The two platform calls the unpacker relies on, on their own.
TEST(ArchiveUnpackPlatformTest, ModeBitsDropSetIdAndStickyAndNeverFollowALink) {
    ScratchFolder root;
    WriteTextFile(root / "f", "f");
    // 07751 carries all three set-id and sticky bits; only 0751 is applied.
    EXPECT_TRUE(platform::SetFileModeBits(root / "f", 07751));
    EXPECT_EQ(ModeOf(root / "f"), 0751u);
    fs::create_symlink(root / "f", root / "link");
    // Given a link, the call fails and leaves the target's mode as it was; a missing path and an
    // empty path fail too.
    EXPECT_FALSE(platform::SetFileModeBits(root / "link", 0600));
    EXPECT_EQ(ModeOf(root / "f"), 0751u);
    EXPECT_FALSE(platform::SetFileModeBits(root / "missing", 0644));
    EXPECT_FALSE(platform::SetFileModeBits("", 0644));
}

TEST(ArchiveUnpackPlatformTest, FileTimesSetAccessAndModification) {
    ScratchFolder root;
    WriteTextFile(root / "f", "f");
    // One time sets both modification and access; a missing path and an empty path return false.
    EXPECT_TRUE(platform::SetFileTimes(root / "f", 1000000000));
    struct stat status {};
    ASSERT_EQ(stat((root / "f").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1000000000);
    EXPECT_EQ(status.st_atime, 1000000000);
    EXPECT_FALSE(platform::SetFileTimes(root / "missing", 1000000000));
    EXPECT_FALSE(platform::SetFileTimes("", 1000000000));
}

}  // namespace
}  // namespace vesker
