#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesker::test {

// One entry of a zip archive written by WriteZip.
struct ZipItem {
    std::string name;
    std::string content;
    // With a mode: "version made by" names a Unix host and the mode is the high half of the
    // external attributes. Without: a DOS host, only the DOS attribute bits.
    std::optional<unsigned> unixMode;
    bool dosFolderBit = false;
    bool deflate = true;
    // DOS date (high 16 bits) and time (low 16 bits); the default is 2021-06-15 10:20:30.
    std::uint32_t dosDateTime = DosDateTime(2021, 6, 15, 10, 20, 30);

    static std::uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second);
};

ZipItem FileItem(const std::string& name, const std::string& content, std::optional<unsigned> unixMode = {});
ZipItem FolderItem(const std::string& name);  // DOS folder bit, name as given
ZipItem LinkItem(const std::string& name, const std::string& linkTarget);  // Unix S_IFLNK entry

// Writes a real zip archive with minizip's zip.h; true on success.
bool WriteZip(const std::string& path, const std::vector<ZipItem>& items);

}  // namespace vesker::test

namespace vesker::test {

// Damages a zip written by WriteZip in place. Both find the entry by its name in the local
// headers (and the central directory); false when the entry or the file is not found.
//
// Flips every bit of the byte in the middle of the entry's compressed data.
bool FlipEntryData(const std::string& zipPath, const std::string& entryName);
// Records a smaller compressed size (local header and central directory alike) for a stored
// entry, so the reader runs out of data before the recorded uncompressed size.
bool ShrinkStoredEntry(const std::string& zipPath, const std::string& entryName, std::uint32_t newSize);

}  // namespace vesker::test
