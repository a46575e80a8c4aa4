/*
 * Builds zip archives for tests with minizip, then damages them in place by patching their
 * headers. WriteZip writes each ZipItem with its DOS date and time and its DOS or Unix attributes,
 * stored or raw-deflated. The damage helpers load the whole file into a string and find the
 * entry's local header (and for ShrinkStoredEntry its central directory header) by signature and
 * name. They rewrite little-endian fields, or one data byte, and store the file back.
 */
#include "update/zip_builder.h"

#include <minizip/zip.h>
#include <zlib.h>

namespace vesker::test {

// The date packs years since 1980, the month and the day into 7, 4 and 5 bits. The time packs
// hours, minutes and halved seconds into 5, 6 and 5 bits, so odd seconds round down. For example,
// 2021-06-15 10:20:30 gives date (41<<9)|(6<<5)|15 = 21199 and time (10<<11)|(20<<5)|15 = 21135.
std::uint32_t ZipItem::DosDateTime(int year, int month, int day, int hour, int minute, int second) {
    const std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

ZipItem FileItem(const std::string& name, const std::string& content, std::optional<unsigned> unixMode) {
    ZipItem item;
    item.name = name;
    item.content = content;
    item.unixMode = unixMode;
    return item;
}

ZipItem FolderItem(const std::string& name) {
    ZipItem item;
    item.name = name;
    // 0x10 in the external attributes is the DOS directory attribute. The entry is stored rather
    // than deflated, and it has no content.
    item.dosFolderBit = true;
    item.deflate = false;
    return item;
}

ZipItem LinkItem(const std::string& name, const std::string& linkTarget) {
    ZipItem item;
    item.name = name;
    item.content = linkTarget;
    // The Unix mode 0120777 is the symbolic-link file type with all permission bits. The target is
    // stored uncompressed as the entry's data.
    item.unixMode = 0120777;
    item.deflate = false;
    return item;
}

bool WriteZip(const std::string& path, const std::vector<ZipItem>& items) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return false;
    bool ok = true;
    for (const ZipItem& item : items) {
        zip_fileinfo info{};
        info.dosDate = item.dosDateTime;
        // The DOS attributes go in the low half of the external attributes and the Unix mode in
        // the high 16 bits.
        info.external_fa = (item.dosFolderBit ? 0x10u : 0u) | (item.unixMode ? (*item.unixMode << 16) : 0u);
        // The high byte of "version made by" is the host: 3 is Unix and 0 is DOS. 20 means version
        // 2.0.
        const uLong versionMadeBy = item.unixMode ? ((3u << 8) | 20u) : 20u;
        const int method = item.deflate ? Z_DEFLATED : 0;
        // Raw deflate (negative window bits) is what zip entries hold. Stored entries get method 0
        // and level 0. Once any step fails, later entries are neither opened nor written.
        ok = ok && zipOpenNewFileInZip4_64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                           item.deflate ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                           Z_DEFAULT_STRATEGY, nullptr, 0, versionMadeBy, 0, 0) == ZIP_OK;
        if (ok && !item.content.empty())
            ok = zipWriteInFileInZip(zip, item.content.data(), static_cast<unsigned>(item.content.size())) == ZIP_OK;
        // The close comes before `&& ok`, so it still runs after a failed open or write. The same
        // holds for zipClose below.
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    return ok;
}

}  // namespace vesker::test

#include <cstring>
#include <fstream>
#include <iterator>

namespace vesker::test {

namespace {

// Little-endian, as all zip header fields are. For example, bytes 0x1E 0x00 read as 30.
std::uint32_t Read16(const std::string& data, std::size_t at) {
    return static_cast<unsigned char>(data[at]) | (static_cast<unsigned char>(data[at + 1]) << 8);
}

std::uint32_t Read32(const std::string& data, std::size_t at) { return Read16(data, at) | (Read16(data, at + 2) << 16); }

void Write32(std::string& data, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool Load(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool Store(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return static_cast<bool>(out);
}

// Built with an explicit length so that the string is exactly these four bytes.
const std::string kLocalSignature("PK\x03\x04", 4);
const std::string kCentralSignature("PK\x01\x02", 4);

// Offset of the local header of the named entry, or npos.
std::size_t FindLocalHeader(const std::string& data, const std::string& name) {
    // Every occurrence of the signature is tried, including ones inside entry data, but a hit
    // counts only when its name field matches. The first matching entry wins. The 30-byte bound
    // keeps the reads of the fixed header inside the data.
    for (std::size_t at = data.find(kLocalSignature); at != std::string::npos && at + 30 <= data.size();
         at = data.find(kLocalSignature, at + 1)) {
        const std::uint32_t nameLength = Read16(data, at + 26);
        if (data.compare(at + 30, nameLength, name) == 0 && nameLength == name.size()) return at;
    }
    return std::string::npos;
}

std::size_t FindCentralHeader(const std::string& data, const std::string& name) {
    // Central directory headers are 46 bytes, with the name length at offset 28 and the name right
    // after the header.
    for (std::size_t at = data.find(kCentralSignature); at != std::string::npos && at + 46 <= data.size();
         at = data.find(kCentralSignature, at + 1)) {
        const std::uint32_t nameLength = Read16(data, at + 28);
        if (data.compare(at + 46, nameLength, name) == 0 && nameLength == name.size()) return at;
    }
    return std::string::npos;
}

}  // namespace

bool FlipEntryData(const std::string& zipPath, const std::string& entryName) {
    std::string data;
    if (!Load(zipPath, data)) return false;
    const std::size_t local = FindLocalHeader(data, entryName);
    if (local == std::string::npos) return false;
    // The compressed size sits at offset 18 of the local header. A size of zero leaves no byte to
    // flip.
    const std::uint32_t compressedSize = Read32(data, local + 18);
    if (compressedSize == 0) return false;
    // Data starts after the 30-byte header, the name and the extra field, whose length is at
    // offset 28. For example, with name "a" (length 1), no extra field and a compressed size of
    // 10, the byte flipped is at local + 31 + 5.
    const std::size_t start = local + 30 + Read16(data, local + 26) + Read16(data, local + 28);
    data[start + compressedSize / 2] = static_cast<char>(~data[start + compressedSize / 2]);
    return Store(zipPath, data);
}

bool ShrinkStoredEntry(const std::string& zipPath, const std::string& entryName, std::uint32_t newSize) {
    std::string data;
    if (!Load(zipPath, data)) return false;
    const std::size_t local = FindLocalHeader(data, entryName);
    const std::size_t central = FindCentralHeader(data, entryName);
    if (local == std::string::npos || central == std::string::npos) return false;
    // Only the compressed size is rewritten, at offset 18 of the local header and offset 20 of the
    // central one. The uncompressed size keeps its old value.
    Write32(data, local + 18, newSize);
    Write32(data, central + 20, newSize);
    return Store(zipPath, data);
}

}  // namespace vesker::test
