/*
 * Tests ZipArchive end to end: opening files, reading each entry's name, kind, mode, size and
 * time, extracting entries to paths, and the result codes that come back. Archives are built with
 * test::WriteZip or by an external script through MakeScriptZip, some are then damaged, and each
 * test checks what is left in a ScratchFolder. Open must succeed before ReadEntry or ExtractEntry
 * return anything. A later Open, even a failed one, replaces the entries of the earlier one. The
 * damage and write-failure tests use sizes on both sides of ZipArchive::kWholeInMemoryBytes, so
 * both the in-memory and the streamed extraction paths are covered.
 */
#include "archive/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"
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

// Sorted so that comparisons with expected lists do not depend on the order in which the directory
// is iterated.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Content larger than the reader's buffer, not trivially compressible.
std::string LargeContent() {
    std::string text;
    unsigned value = 12345;
    // The loop stops at exactly 307200 characters, one per step. The fixed seed makes every call
    // return the same text, so two calls, or their first 4096 bytes, compare equal.
    while (text.size() < 300 * 1024) {
        value = value * 1103515245u + 12345u;
        text += static_cast<char>('a' + (value >> 16) % 26);
    }
    return text;
}

// With no archive open, every query fails and extraction creates nothing, not even the target
// file.
TEST(ZipArchiveTest, NotOpenHasNoEntries) {
    ZipArchive archive;
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.EntryCount(), 0);
    ZipEntry entry;
    EXPECT_FALSE(archive.ReadEntry(0, entry));
    ScratchFolder root;
    EXPECT_EQ(archive.ExtractEntry(0, root / "x"), ExtractResult::Failed);
    EXPECT_TRUE(fs::is_empty(root.Path()));
}

TEST(ZipArchiveTest, OpenFailsForAnythingButAZip) {
    ScratchFolder root;
    // Each path below must fail and leave EntryCount at 0: empty, nonexistent, plain text, zero
    // bytes, a lone end record, and a directory.
    WriteTextFile(root / "text.zip", "this is not a zip archive, only text long enough to look for one");
    WriteTextFile(root / "empty.zip", "");
    // An end record alone, but one that claims an entry.
    WriteTextFile(root / "claims.zip", std::string("PK\x05\x06\0\0\0\0\x01\0\x01\0", 12) + std::string(10, '\0'));
    fs::create_directory(root / "folder.zip");
    for (const std::string& path :
         {std::string(), root / "missing.zip", root / "text.zip", root / "empty.zip", root / "claims.zip", root / "folder.zip"}) {
        // A fresh archive for each path, so no failure can depend on the state of the one before.
        ZipArchive archive;
        EXPECT_FALSE(archive.Open(path)) << path;
        EXPECT_EQ(archive.EntryCount(), 0) << path;
    }
}

TEST(ZipArchiveTest, EmptyArchiveOpensWithNoEntries) {
    ScratchFolder root;
    // An item list with no entries still gives a valid archive.
    ASSERT_TRUE(test::WriteZip(root / "empty.zip", {}));
    ZipArchive archive;
    EXPECT_TRUE(archive.Open(root / "empty.zip"));
    EXPECT_EQ(archive.EntryCount(), 0);
}

TEST(ZipArchiveTest, ReadsNamesAndAttributesInOrder) {
    ScratchFolder root;
    // No trailing slash, but the folder type bits 040755 make it a folder. The next item is a
    // folder only because its name ends in a backslash.
    ZipItem unixFolder = FileItem("unixdir", "", 040755u);
    ZipItem backslashFolder = FileItem("windir\\", "");
    ASSERT_TRUE(test::WriteZip(root / "a.zip", {FolderItem("install/"),
                                                FileItem("install/install.exe", "#!/bin/sh\n", 0100755u),
                                                LinkItem("install/link", "../../etc/passwd"),
                                                FileItem("readme.txt", "dos file"),
                                                FileItem("zero-mode", "x", 0u), unixFolder, backslashFolder,
                                                FileItem("set-id", "x", 0106755u)}));
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(root / "a.zip"));
    ASSERT_EQ(archive.EntryCount(), 8);

    struct Expected {
        std::string name;
        bool isFolder;
        bool isLink;
        bool hasUnixMode;
        unsigned unixMode;
    };
    // Index i of this table matches the i-th item passed to WriteZip. The link was given no mode
    // but is expected to report 0120777.
    const std::vector<Expected> expected = {
        {"install/", true, false, false, 0},
        {"install/install.exe", false, false, true, 0100755},
        {"install/link", false, true, true, 0120777},
        {"readme.txt", false, false, false, 0},
        {"zero-mode", false, false, false, 0},  // a Unix host that recorded no mode
        {"unixdir", true, false, true, 040755},
        {"windir\\", true, false, false, 0},
        {"set-id", false, false, true, 0106755},  // reported as recorded; the unpacker masks it
    };
    // EntryCount was asserted to be 8, so expected[i] stays in range.
    for (int i = 0; i < archive.EntryCount(); ++i) {
        ZipEntry entry;
        ASSERT_TRUE(archive.ReadEntry(i, entry)) << i;
        EXPECT_EQ(entry.name, expected[i].name);
        EXPECT_EQ(entry.isFolder, expected[i].isFolder) << entry.name;
        EXPECT_EQ(entry.isLink, expected[i].isLink) << entry.name;
        EXPECT_EQ(entry.hasUnixMode, expected[i].hasUnixMode) << entry.name;
        EXPECT_EQ(entry.unixMode, expected[i].unixMode) << entry.name;
    }
    ZipEntry entry;
    // Both -1 and 8, which equals the count, lie outside the valid indexes.
    EXPECT_FALSE(archive.ReadEntry(-1, entry));
    EXPECT_FALSE(archive.ReadEntry(8, entry));
    // Out of order access works as well.
    ASSERT_TRUE(archive.ReadEntry(3, entry));
    EXPECT_EQ(entry.name, "readme.txt");
    ASSERT_TRUE(archive.ReadEntry(0, entry));
    EXPECT_EQ(entry.name, "install/");
}

// The DOS time is read as mktime reads it, in zones with and without daylight saving time: on
// ordinary days, in the hour skipped in spring, in the hour repeated in autumn, across a
// half-hour shift, and with fields out of range (month 0, day 0, hour 31, minute 63).
TEST(ZipArchiveTest, ModifiedIsTheDosTimeAsMktimeReadsIt) {
    // Covers UTC, two POSIX rule strings with daylight saving time, a half-hour offset whose
    // summer runs from October to April, and a named database zone.
    const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                           "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "Europe/Berlin"};
    using Z = ZipItem;
    // In the order of the comment above: ordinary days, spring gaps, autumn repeats, the half-hour
    // shifts, both ends of the DOS range, and out-of-range fields.
    const std::uint32_t times[] = {
        Z::DosDateTime(2019, 12, 31, 23, 58, 42), Z::DosDateTime(2021, 6, 15, 10, 20, 30),
        Z::DosDateTime(2021, 3, 28, 2, 30, 0),    Z::DosDateTime(2021, 10, 31, 2, 30, 0),
        Z::DosDateTime(2021, 3, 14, 2, 30, 0),    Z::DosDateTime(2021, 11, 7, 1, 30, 0),
        Z::DosDateTime(2021, 10, 3, 2, 15, 0),    Z::DosDateTime(2021, 4, 4, 1, 45, 0),
        Z::DosDateTime(1980, 1, 1, 0, 0, 0),      Z::DosDateTime(2107, 12, 31, 23, 59, 58),
        Z::DosDateTime(2021, 0, 0, 31, 63, 58)};
    ScratchFolder root;
    std::vector<ZipItem> items;
    for (std::uint32_t time : times) {
        // Names are t0, t1 and so on, taken from the size before each push.
        items.push_back(FileItem("t" + std::to_string(items.size()), "t"));
        items.back().dosDateTime = time;
    }
    ASSERT_TRUE(test::WriteZip(root / "t.zip", items));
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        // The archive is opened only after tzset, so both it and the mktime below see this zone.
        test::ScopedEnv tz("TZ", zone);
        tzset();
        ZipArchive archive;
        ASSERT_TRUE(archive.Open(root / "t.zip"));
        for (int i = 0; i < archive.EntryCount(); ++i) {
            // DOS packing: the year counts from 1980, so adding 80 gives tm_year from 1900. The
            // month is one-based and seconds are stored halved. For example, 23:58:42 stores 21,
            // which reads back as 42.
            const unsigned date = times[i] >> 16, time = times[i] & 0xFFFF;
            std::tm local{};
            local.tm_year = static_cast<int>(date >> 9) + 80;
            local.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
            local.tm_mday = static_cast<int>(date & 0x1F);
            local.tm_hour = static_cast<int>(time >> 11);
            local.tm_min = static_cast<int>((time >> 5) & 0x3F);
            local.tm_sec = static_cast<int>(time & 0x1F) * 2;
            // A value of -1 lets mktime decide daylight saving time, so skipped and repeated hours
            // resolve however the C library chooses, and the archive must match it.
            local.tm_isdst = -1;
            ZipEntry entry;
            ASSERT_TRUE(archive.ReadEntry(i, entry));
            EXPECT_EQ(entry.modified, std::mktime(&local)) << "entry " << i;
        }
    }
    // By here the last ScopedEnv is gone; tzset makes the C library read TZ again for later tests.
    tzset();
}

TEST(ZipArchiveTest, ExtractsStoredAndDeflatedEntries) {
    ScratchFolder root;
    const std::string large = LargeContent();
    ZipItem stored = FileItem("stored.bin", large);
    // This entry is kept uncompressed, so the stored path is tested beside the deflated one.
    stored.deflate = false;
    ASSERT_TRUE(test::WriteZip(root / "a.zip", {stored, FileItem("deflated.bin", large), FileItem("empty.txt", "")}));
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(root / "a.zip"));
    fs::create_directory(root / "out");
    EXPECT_EQ(archive.ExtractEntry(0, root / "out/stored.bin"), ExtractResult::Written);
    EXPECT_EQ(archive.ExtractEntry(1, root / "out/deflated.bin"), ExtractResult::Written);
    EXPECT_EQ(archive.ExtractEntry(2, root / "out/empty.txt"), ExtractResult::Written);
    EXPECT_EQ(ReadTextFile(root / "out/stored.bin"), large);
    EXPECT_EQ(ReadTextFile(root / "out/deflated.bin"), large);
    EXPECT_TRUE(fs::is_regular_file(root / "out/empty.txt"));
    EXPECT_EQ(fs::file_size(root / "out/empty.txt"), 0u);
    EXPECT_EQ(NamesIn(root / "out"), (std::vector<std::string>{"deflated.bin", "empty.txt", "stored.bin"}));
    // Index 3 is one past the three entries.
    EXPECT_EQ(archive.ExtractEntry(3, root / "out/none"), ExtractResult::Failed);
}

TEST(ZipArchiveTest, ExtractCreatesMissingFoldersWithEitherSeparator) {
    ScratchFolder root;
    ASSERT_TRUE(test::WriteZip(root / "a.zip", {FileItem("x.txt", "deep")}));
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(root / "a.zip"));
    EXPECT_EQ(archive.ExtractEntry(0, root / "a/b/c.txt"), ExtractResult::Written);
    EXPECT_EQ(ReadTextFile(root / "a/b/c.txt"), "deep");
    // The result is read back at w/x/y.txt, so backslashes in the target count as separators.
    EXPECT_EQ(archive.ExtractEntry(0, root / "w\\x\\y.txt"), ExtractResult::Written);
    EXPECT_EQ(ReadTextFile(root / "w/x/y.txt"), "deep");
    // A target naming a folder is no file path.
    EXPECT_EQ(archive.ExtractEntry(0, root / "a/"), ExtractResult::Failed);
}

// Small entries are inflated into memory and large ones streamed: both replace what is there.
TEST(ZipArchiveTest, ExtractOverwritesAnExistingFile) {
    // 11 bytes and 307200 bytes fall on either side of kWholeInMemoryBytes, as the static_assert
    // further down checks.
    for (const std::string& content : {std::string("new content"), LargeContent()}) {
        SCOPED_TRACE(content.size());
        ScratchFolder root;
        ASSERT_TRUE(test::WriteZip(root / "a.zip", {FileItem("x.txt", content)}));
        WriteTextFile(root / "x.txt", "old content that is longer than the new one");
        ZipArchive archive;
        ASSERT_TRUE(archive.Open(root / "a.zip"));
        EXPECT_EQ(archive.ExtractEntry(0, root / "x.txt"), ExtractResult::Written);
        // Compared with == so that a failure does not print both 300 KiB strings.
        EXPECT_TRUE(ReadTextFile(root / "x.txt") == content);
        // Only the archive and the target remain, so no temporary file is left behind.
        EXPECT_EQ(NamesIn(root.Path()), (std::vector<std::string>{"a.zip", "x.txt"}));
    }
}

// One way to damage an entry, with the size that decides which extraction path reads it.
struct Damage {
    const char* label;
    bool deflate;
    bool shrink;  // otherwise flip a byte
    std::size_t size;  // below ZipArchive::kWholeInMemoryBytes: inflated in memory
};

// Lets gtest print a parameter by its label instead of its raw bytes.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.label; }

class ZipArchiveDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(ZipArchiveDamageTest, BrokenEntryLeavesThePreviousFileAndNoTemporaryFile) {
    const Damage damage = GetParam();
    ScratchFolder root;
    fs::create_directory(root / "out");
    ZipItem item = FileItem("data.txt", LargeContent().substr(0, damage.size));
    item.deflate = damage.deflate;
    ASSERT_TRUE(test::WriteZip(root / "out.zip", {item}));
    // Every cut-short case stores its data uncompressed.
    if (damage.shrink) ASSERT_TRUE(test::ShrinkStoredEntry(root / "out.zip", "data.txt", 1000));
    else ASSERT_TRUE(test::FlipEntryData(root / "out.zip", "data.txt"));
    WriteTextFile(root / "out/data.txt", "previous");

    ZipArchive archive;
    ASSERT_TRUE(archive.Open(root / "out.zip"));
    // An existing target and a new one both give BadData. The existing file keeps "previous" and
    // the new one never appears.
    EXPECT_EQ(archive.ExtractEntry(0, root / "out/data.txt"), ExtractResult::BadData);
    EXPECT_EQ(archive.ExtractEntry(0, root / "out/new.txt"), ExtractResult::BadData);
    EXPECT_EQ(ReadTextFile(root / "out/data.txt"), "previous");
    EXPECT_EQ(NamesIn(root / "out"), std::vector<std::string>{"data.txt"});
}

// Each damage runs at 300 KiB, the streamed path, and at 4096 bytes, the in-memory path. The
// lambda names each instance by its label.
INSTANTIATE_TEST_SUITE_P(ZipArchiveDamages, ZipArchiveDamageTest,
                         testing::Values(Damage{"StoredFlipped", false, false, 300 * 1024},
                                         Damage{"DeflatedFlipped", true, false, 300 * 1024},
                                         Damage{"StoredCutShort", false, true, 300 * 1024},
                                         Damage{"SmallStoredFlipped", false, false, 4096},
                                         Damage{"SmallDeflatedFlipped", true, false, 4096},
                                         Damage{"SmallStoredCutShort", false, true, 4096}),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.label); });

// Files may grow to `bytes` only while the object lives: a longer write fails (EFBIG) as on
// a full disk, instead of ending the process.
class FileSizeLimit {
public:
    // Only the soft limit rlim_cur is lowered; the hard limit stays. SIGXFSZ is ignored so that a
    // write past the limit fails instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and the saved signal handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // Copying is deleted because two copies would each restore the saved state.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// An entry that inflates whole but cannot be written whole leaves no part of itself under any
// name: a new target is not there afterwards, an existing one keeps its old content.
TEST(ZipArchiveTest, AWriteThatFailsLeavesNoPartFile) {
    // Checks that the two sizes in the loop, 4096 and 307200, fall below and above the in-memory
    // threshold.
    static_assert(ZipArchive::kWholeInMemoryBytes > 4096 && ZipArchive::kWholeInMemoryBytes < 300 * 1024);
    for (const std::string& content : {LargeContent().substr(0, 4096), LargeContent()}) {
        SCOPED_TRACE(content.size());
        ScratchFolder root;
        ASSERT_TRUE(test::WriteZip(root / "a.zip", {FileItem("x.txt", content)}));
        fs::create_directory(root / "out");
        WriteTextFile(root / "out/old.txt", "previous");
        ZipArchive archive;
        ASSERT_TRUE(archive.Open(root / "a.zip"));
        {
            // 1000 bytes is below both content sizes, so every write of the entry fails partway.
            // The limit ends with this block, before the checks below.
            FileSizeLimit limit(1000);
            EXPECT_EQ(archive.ExtractEntry(0, root / "out/new.txt"), ExtractResult::Failed);
            EXPECT_EQ(archive.ExtractEntry(0, root / "out/old.txt"), ExtractResult::Failed);
        }
        EXPECT_EQ(NamesIn(root / "out"), std::vector<std::string>{"old.txt"});
        EXPECT_EQ(ReadTextFile(root / "out/old.txt"), "previous");
        // A failed write leaves the archive open and usable.
        EXPECT_EQ(archive.ExtractEntry(0, root / "out/new.txt"), ExtractResult::Written) << "the archive still reads after the failure";
        EXPECT_TRUE(ReadTextFile(root / "out/new.txt") == content);
    }
}

// The index of the entry named `name`, or -1.
int IndexOf(const ZipArchive& archive, const std::string& name) {
    // A linear scan that returns the first entry with that name. Entries that cannot be read are
    // skipped.
    for (int index = 0; index < archive.EntryCount(); ++index) {
        ZipEntry entry;
        if (archive.ReadEntry(index, entry) && entry.name == name) return index;
    }
    return -1;
}

// Opens an archive made by tests/update/zips/make_zip.py, with a small setter file added first.
class ScriptZipTest : public testing::Test {
protected:
    // GTEST_SKIP and ASSERT only return from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE and check IsSkipped. Each call rewrites a.zip and opens it again,
    // replacing the earlier archive.
    void Make(const std::string& kind, double mib) {
        WriteTextFile(root_ / "setter.sh", kSetter);
        const test::ScriptZipResult made =
            test::MakeScriptZip({kind, mib, {{"install/install.exe", root_ / "setter.sh"}}}, root_ / "a.zip");
        if (made == test::ScriptZipResult::ToolMissing) GTEST_SKIP() << kind << ": a tool it needs is missing";
        ASSERT_EQ(made, test::ScriptZipResult::Made) << kind;
        ASSERT_TRUE(archive_.Open(root_ / "a.zip")) << kind;
    }

    static constexpr const char* kSetter = "#!/bin/sh\nexit 0\n";
    ScratchFolder root_;
    ZipArchive archive_;
};

// ZIP64 archives as Python's zipfile (ZIP64 local headers), Info-ZIP zip -fz (ZIP64 end records
// and central sizes) and writers of archives over 4 GiB (every size and offset in ZIP64 fields)
// make them read and extract like any other.
TEST_F(ScriptZipTest, Zip64ArchivesOfOtherToolsExtract) {
    for (const char* kind : {"zip64-python", "zip64-infozip", "zip64-full"}) {
        SCOPED_TRACE(kind);
        ASSERT_NO_FATAL_FAILURE(Make(kind, 0.5));
        // The skip inside Make does not end the test by itself.
        if (IsSkipped()) return;
        EXPECT_FALSE(archive_.EntriesOverlap());
        const int setter = IndexOf(archive_, "install/install.exe"), payload = IndexOf(archive_, "data/payload.bin");
        ASSERT_GE(setter, 0);
        ASSERT_GE(payload, 0);
        ZipEntry entry;
        ASSERT_TRUE(archive_.ReadEntry(payload, entry));
        // 0.5 MiB is 524288 bytes.
        EXPECT_EQ(entry.size, 512u * 1024u);
        EXPECT_EQ(archive_.ExtractEntry(setter, root_ / "out/setter"), ExtractResult::Written);
        EXPECT_EQ(ReadTextFile(root_ / "out/setter"), kSetter);
        EXPECT_EQ(archive_.ExtractEntry(payload, root_ / "out/payload"), ExtractResult::Written);
        EXPECT_EQ(fs::file_size(root_ / "out/payload"), 512u * 1024u);
        // Cleared so the next kind extracts into a fresh folder. ExtractEntry creates the folder
        // again as needed.
        fs::remove_all(root_ / "out");
    }
}

// Entries that share their data (thirty records pointing at one stream; one entry's data holding
// the next entry) are told apart from ordinary archives before anything is extracted.
TEST_F(ScriptZipTest, EntriesSharingDataAreReportedAsOverlapping) {
    for (const char* kind : {"one-stream-many-entries", "nested-entries"}) {
        SCOPED_TRACE(kind);
        ASSERT_NO_FATAL_FAILURE(Make(kind, 1));
        EXPECT_TRUE(archive_.EntriesOverlap());
    }
    // An archive from the same script without shared data serves as the control.
    ASSERT_NO_FATAL_FAILURE(Make("zeros", 1));
    EXPECT_FALSE(archive_.EntriesOverlap());
}

// An entry that gives more than its recorded size (64 MiB of zeros recorded as 1 MiB), or whose
// data runs past where the next entry begins, is bad data and leaves nothing behind.
TEST_F(ScriptZipTest, EntryIsHeldToItsRecordAndItsRoom) {
    const struct {
        const char* kind;
        double mib;
        const char* entry;
    } cases[] = {{"zeros-recorded-1mib", 64, "data/zeros.bin"}, {"data-beyond-its-room", 0.5, "data/long.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_NO_FATAL_FAILURE(Make(c.kind, c.mib));
        // These archives do not overlap, so the rejection must come from extraction itself.
        EXPECT_FALSE(archive_.EntriesOverlap());
        const int data = IndexOf(archive_, c.entry);
        ASSERT_GE(data, 0);
        fs::create_directory(root_ / "out");
        EXPECT_EQ(archive_.ExtractEntry(data, root_ / "out/data"), ExtractResult::BadData);
        // BadData leaves no file in the folder, under either the target name or any other.
        EXPECT_TRUE(fs::is_empty(root_ / "out"));
        fs::remove_all(root_ / "out");
    }
}

// Empty files, whether stored, deflated to an empty stream or recorded as deflated with no
// data at all, extract as empty files.
TEST_F(ScriptZipTest, EmptyEntriesExtract) {
    ASSERT_NO_FATAL_FAILURE(Make("empty-entries", 0));
    for (const char* name : {"data/stored", "data/deflated", "data/no-stream"}) {
        SCOPED_TRACE(name);
        const int index = IndexOf(archive_, name);
        ASSERT_GE(index, 0);
        // The out folder is created by the extraction itself. The file is removed after each name
        // so the next one is written fresh.
        EXPECT_EQ(archive_.ExtractEntry(index, root_ / "out/x"), ExtractResult::Written);
        EXPECT_EQ(fs::file_size(root_ / "out/x"), 0u);
        fs::remove(root_ / "out/x");
    }
}

TEST(ZipArchiveTest, OpeningAgainReplacesTheFirstArchive) {
    ScratchFolder root;
    ASSERT_TRUE(test::WriteZip(root / "one.zip", {FileItem("1", "1"), FileItem("2", "2")}));
    ASSERT_TRUE(test::WriteZip(root / "two.zip", {FileItem("only", "x")}));
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(root / "one.zip"));
    EXPECT_EQ(archive.EntryCount(), 2);
    ASSERT_TRUE(archive.Open(root / "two.zip"));
    EXPECT_EQ(archive.EntryCount(), 1);
    // A failed Open also clears the entries of the archive opened before it.
    EXPECT_FALSE(archive.Open(root / "missing.zip"));
    EXPECT_EQ(archive.EntryCount(), 0);
}

}  // namespace
}  // namespace vesker
