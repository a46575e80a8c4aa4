#include "archive/zip_directory.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>

#include "archive/archive_reader.h"
#include "archive/dos_time.h"

namespace vesker {

namespace {

constexpr std::string_view kEndSignature{"PK\x05\x06", 4};
constexpr std::string_view kEnd64LocatorSignature{"PK\x06\x07", 4};
constexpr std::string_view kEnd64Signature{"PK\x06\x06", 4};
constexpr std::string_view kCentralSignature{"PK\x01\x02", 4};
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kEnd64LocatorBytes = 20;
constexpr std::size_t kEnd64Bytes = 56;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kLongestComment = 0xFFFF;
// A central directory beyond this (some two million entries) is not read into memory.
constexpr std::uint64_t kLargestDirectory = 256 * 1024 * 1024;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kNoValue32 = 0xFFFFFFFF;  // "see the ZIP64 extra field"
constexpr std::uint16_t kNoValue16 = 0xFFFF;

constexpr unsigned kDosFolderBit = 0x10;
constexpr unsigned kUnixHost = 3;  // the "version made by" high byte of a Unix host
constexpr unsigned kFileTypeMask = 0170000;
constexpr unsigned kFolderType = 0040000;
constexpr unsigned kLinkType = 0120000;
constexpr unsigned kEncryptedFlag = 0x1;

std::uint64_t Little(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}
std::uint16_t U16(std::string_view bytes, std::size_t at) { return static_cast<std::uint16_t>(Little(bytes, at, 2)); }
std::uint32_t U32(std::string_view bytes, std::size_t at) { return static_cast<std::uint32_t>(Little(bytes, at, 4)); }
std::uint64_t U64(std::string_view bytes, std::size_t at) { return Little(bytes, at, 8); }

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool ReadBytes(ArchiveReader& file, std::uint64_t offset, std::size_t count, std::string& bytes) {
    bytes.resize(count);
    return file.ReadAt(offset, bytes.data(), count);
}

// Where the central directory is and how many entries it holds, from the end records.
struct DirectoryPlace {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;  // as recorded
    std::uint64_t end = 0;     // where the directory ends in the file: at the (ZIP64) end record
};

// The last end of central directory record in the file: the one that tools read.
bool FindEndRecord(ArchiveReader& file, std::uint64_t& position, std::string& record) {
    if (file.Size() < kEndBytes) return false;
    const std::uint64_t tailStart = file.Size() > kEndBytes + kLongestComment ? file.Size() - kEndBytes - kLongestComment : 0;
    std::string tail;
    if (!ReadBytes(file, tailStart, static_cast<std::size_t>(file.Size() - tailStart), tail)) return false;
    for (std::size_t at = tail.size() - kEndBytes + 1; at-- > 0;) {
        if (std::string_view(tail).substr(at, 4) == kEndSignature) {
            position = tailStart + at;
            record = tail.substr(at, kEndBytes);
            return true;
        }
    }
    return false;
}

// The ZIP64 end record named by the locator just before the end record, when there is one.
bool ReadZip64Place(ArchiveReader& file, std::uint64_t endPosition, DirectoryPlace& place, bool& found) {
    found = false;
    std::string locator;
    if (endPosition < kEnd64LocatorBytes || !ReadBytes(file, endPosition - kEnd64LocatorBytes, kEnd64LocatorBytes, locator) ||
        std::string_view(locator).substr(0, 4) != kEnd64LocatorSignature)
        return true;
    found = true;
    const std::uint64_t recordOffset = U64(locator, 8);
    std::string record;
    if (U32(locator, 4) != 0 || recordOffset > endPosition || !ReadBytes(file, recordOffset, kEnd64Bytes, record) ||
        std::string_view(record).substr(0, 4) != kEnd64Signature)
        return false;
    if (U32(record, 16) != 0 || U32(record, 20) != 0 || U64(record, 24) != U64(record, 32)) return false;
    place.entries = U64(record, 32);
    place.size = U64(record, 40);
    place.offset = U64(record, 48);
    place.end = recordOffset;
    return true;
}

bool ReadDirectoryPlace(ArchiveReader& file, DirectoryPlace& place) {
    std::uint64_t endPosition = 0;
    std::string record;
    if (!FindEndRecord(file, endPosition, record)) return false;
    bool zip64 = false;
    if (!ReadZip64Place(file, endPosition, place, zip64)) return false;
    if (zip64) return true;
    if (U16(record, 4) != 0 || U16(record, 6) != 0 || U16(record, 8) != U16(record, 10)) return false;
    place.entries = U16(record, 10);
    place.size = U32(record, 12);
    place.offset = U32(record, 16);
    place.end = endPosition;
    return true;
}

// The 64-bit values that a central header's 32-bit fields leave to the ZIP64 extra field, in
// the order the format gives them: each is there only when its field says so.
struct Zip64Fields {
    std::uint64_t* size;
    std::uint64_t* compressedSize;
    std::uint64_t* localOffset;
    bool diskInExtra;
};

bool ReadExtraFields(std::string_view extra, const Zip64Fields& fields) {
    while (extra.size() >= 4) {
        const std::uint16_t id = U16(extra, 0);
        const std::size_t length = U16(extra, 2);
        if (length > extra.size() - 4) break;  // a short tail of padding, as some tools leave
        std::string_view data = extra.substr(4, length);
        extra.remove_prefix(4 + length);
        if (id != kZip64ExtraId) continue;
        for (std::uint64_t* value : {fields.size, fields.compressedSize, fields.localOffset}) {
            if (*value != kNoValue32) continue;
            if (data.size() < 8) return false;
            *value = U64(data, 0);
            data.remove_prefix(8);
        }
        return !fields.diskInExtra || data.size() >= 4;
    }
    return true;
}

ZipEntry EntryOf(std::string_view header, std::string name) {
    ZipEntry entry;
    entry.name = std::move(name);
    const unsigned host = U16(header, 4) >> 8;
    const std::uint32_t external = U32(header, 38);
    const unsigned mode = external >> 16;
    // A Unix host that recorded no mode at all (zero) is treated as having recorded none.
    entry.hasUnixMode = host == kUnixHost && mode != 0;
    entry.unixMode = entry.hasUnixMode ? mode : 0;
    entry.isLink = entry.hasUnixMode && (mode & kFileTypeMask) == kLinkType;
    entry.isFolder = (external & kDosFolderBit) != 0 || (entry.hasUnixMode && (mode & kFileTypeMask) == kFolderType) ||
                     (!entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\'));
    entry.modified = DosTimeToLocal(U32(header, 12));
    return entry;
}

// Reads the central header at the start of `rest` and moves past it; false when it is damaged.
bool ReadCentralHeader(std::string_view& rest, std::uint64_t prefix, ZipRecord& record) {
    if (rest.size() < kCentralBytes || rest.substr(0, 4) != kCentralSignature) return false;
    const std::size_t nameLength = U16(rest, 28), extraLength = U16(rest, 30), commentLength = U16(rest, 32);
    const std::size_t length = kCentralBytes + nameLength + extraLength + commentLength;
    if (length > rest.size()) return false;
    const std::string_view header = rest.substr(0, kCentralBytes);
    std::uint64_t size = U32(header, 24);
    record.compressedSize = U32(header, 20);
    std::uint64_t localOffset = U32(header, 42);
    const Zip64Fields fields{&size, &record.compressedSize, &localOffset, U16(header, 34) == kNoValue16};
    if (!ReadExtraFields(rest.substr(kCentralBytes + nameLength, extraLength), fields)) return false;
    if (localOffset > std::numeric_limits<std::uint64_t>::max() - prefix) return false;

    record.entry = EntryOf(header, std::string(rest.substr(kCentralBytes, nameLength)));
    record.entry.size = size;
    record.localOffset = localOffset + prefix;
    record.crc = U32(header, 16);
    record.method = U16(header, 10);
    record.encrypted = (U16(header, 8) & kEncryptedFlag) != 0;
    rest.remove_prefix(length);
    return true;
}

// Gives each entry its room, up to the next local header in the file; an entry whose header,
// name and data as recorded do not fit in it overlaps the next.
bool AssignRooms(std::vector<ZipRecord>& records, std::uint64_t directoryStart) {
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&records](std::size_t a, std::size_t b) { return records[a].localOffset < records[b].localOffset; });
    bool overlapping = false;
    for (std::size_t k = 0; k < order.size(); ++k) {
        ZipRecord& record = records[order[k]];
        record.roomEnd = k + 1 < order.size() ? records[order[k + 1]].localOffset : directoryStart;
        const std::uint64_t recordedEnd = SaturatingAdd(
            record.localOffset, SaturatingAdd(kLocalHeaderBytes + record.entry.name.size(), record.compressedSize));
        if (recordedEnd > record.roomEnd) overlapping = true;
    }
    return overlapping;
}

}  // namespace

bool ReadZipDirectory(ArchiveReader& file, ZipDirectory& directory) {
    directory = ZipDirectory{};
    DirectoryPlace place;
    if (!ReadDirectoryPlace(file, place)) return false;
    // Bytes before the archive (a self-extracting stub) shift every recorded offset.
    if (place.size > place.end || place.offset > place.end - place.size) return false;
    const std::uint64_t prefix = place.end - place.size - place.offset;
    if (place.size > kLargestDirectory || place.entries > place.size / kCentralBytes) return false;

    std::string central;
    if (!ReadBytes(file, place.offset + prefix, static_cast<std::size_t>(place.size), central)) return false;
    std::string_view rest = central;
    directory.records.resize(static_cast<std::size_t>(place.entries));
    for (ZipRecord& record : directory.records)
        if (!ReadCentralHeader(rest, prefix, record)) return false;
    directory.overlapping = AssignRooms(directory.records, place.offset + prefix);
    return true;
}

}  // namespace vesker
