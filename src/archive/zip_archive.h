#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace vesker {

// What the central directory of a zip archive says about one entry.
struct ZipEntry {
    std::string name;          // as stored: relative, "/" between folder names (bytes unchanged)
    bool isFolder = false;     // DOS folder bit 0x10, a Unix folder mode, or a name ending "/" or "\"
    bool isLink = false;       // a symbolic link recorded by a Unix host (content = link target)
    bool hasUnixMode = false;  // the entry was made on a Unix host and records a mode
    unsigned unixMode = 0;     // external attributes >> 16 (file type and permission bits)
    std::time_t modified = -1; // the DOS date and time read as local time; -1 when unusable
    std::uint64_t size = 0;    // uncompressed, as recorded
};

struct ZipRecord;
class ArchiveReader;

enum class ExtractResult {
    Written,  // the entry is at the target, whole
    BadData,  // the entry's data does not match its record (see EntryStream); nothing written
    Failed,   // not written for another reason: no such entry, encrypted, an unsupported
              // method, a target that cannot be written
};

// Read access to one zip archive (the public ZIP format with its ZIP64 extensions, stored or
// deflated entries) by entry index. The central directory is read once, when the archive is
// opened; the archive file is read through a small cache, so neighbouring headers and small
// entries cost no further reads. Neither copied nor assigned; the archive is closed with the
// object.
class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the archive at `path`, closing any archive opened before. False for an empty
    // path, a missing file, a file that is not a zip archive or one whose central directory is
    // damaged. An archive without entries opens with no entries.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return open_; }

    // True when the local headers and data of some entries, as the central directory records
    // them, overlap each other or the central directory: their content would be read more than
    // once (a zip bomb), or the directory is damaged.
    bool EntriesOverlap() const { return overlapping_; }

    // Number of entries, in central directory order; 0 when no archive is open.
    int EntryCount() const;

    // Fills `entry` with the entry at `index` (0 ≤ index < EntryCount()).
    bool ReadEntry(int index, ZipEntry& entry) const;

    // Inflates the entry at `index` to `targetPath`, whole or not at all: only an entry that
    // inflated to its recorded size with a matching CRC is written; inflating stops as soon as
    // an entry gives more than its recorded size. An entry of up to
    // kWholeInMemoryBytes is inflated into memory first; when nothing is at the target it is
    // then written there directly (and removed again should the write fail). Any other entry,
    // and every entry whose target exists, goes to a new temporary file beside the target that
    // is renamed over it, so an existing target is replaced whole or left as it was. Missing
    // folders above the target are created; "/" and "\" in `targetPath` both count as
    // separators (a "\" is read as "/"). The new file has the mode a new file gets; the
    // entry's mode and times are the caller's business. Encrypted entries are refused.
    ExtractResult ExtractEntry(int index, const std::string& targetPath);

    static constexpr std::uint64_t kWholeInMemoryBytes = 128 * 1024;

private:
    ExtractResult InflateToMemory(const ZipRecord& record);
    ExtractResult InflateToTemporaryFile(const ZipRecord& record, const std::string& target);

    std::unique_ptr<ArchiveReader> file_;
    bool open_ = false;
    bool overlapping_ = false;
    std::vector<ZipRecord> records_;
    std::vector<char> content_;  // the entry inflated into memory, reused from entry to entry
};

}  // namespace vesker
