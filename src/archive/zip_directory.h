#pragma once

#include <cstdint>
#include <vector>

#include "archive/zip_archive.h"

namespace vesker {

class ArchiveReader;

// What the central directory records of one entry, with where the entry lies in the file.
struct ZipRecord {
    ZipEntry entry;
    std::uint64_t localOffset = 0;     // of the entry's local header, from the start of the file
    std::uint64_t compressedSize = 0;  // as recorded
    std::uint32_t crc = 0;
    unsigned method = 0;               // 0 stored, 8 deflated, anything else unsupported
    bool encrypted = false;
    // Where the room of the entry ends: at the next local header in the file, or at the central
    // directory. The local header, the data and any data descriptor must lie before it.
    std::uint64_t roomEnd = 0;
};

struct ZipDirectory {
    std::vector<ZipRecord> records;  // central directory order
    // Some entry's local header and data, as recorded, reach into the room of another entry or
    // into the central directory: entries that share data (a zip bomb) or a damaged directory.
    bool overlapping = false;
};

// Reads the end records (ZIP64 ones included) and the whole central directory of the archive.
// False for a file that is no zip archive, an archive spanning several disks, and a central
// directory that does not hold the entries its end record counts.
bool ReadZipDirectory(ArchiveReader& file, ZipDirectory& directory);

}  // namespace vesker
