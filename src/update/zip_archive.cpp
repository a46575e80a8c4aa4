#include "update/zip_archive.h"

#include <minizip/unzip.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace vesker {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kDosFolderBit = 0x10;
constexpr unsigned kUnixHost = 3;  // the "version made by" high byte of a Unix host
constexpr unsigned kFileTypeMask = 0170000;
constexpr unsigned kFolderType = 0040000;
constexpr unsigned kLinkType = 0120000;
constexpr unsigned long kEncryptedFlag = 0x1;
constexpr std::time_t kDay = 24 * 60 * 60;

unzFile Handle(void* handle) { return static_cast<unzFile>(handle); }

// The DOS date (high 16 bits) and time (low 16 bits) as broken-down local time.
std::tm DosFields(unsigned long dosDateTime) {
    const unsigned date = static_cast<unsigned>(dosDateTime >> 16) & 0xFFFF;
    const unsigned time = static_cast<unsigned>(dosDateTime) & 0xFFFF;
    std::tm fields{};
    fields.tm_year = static_cast<int>((date >> 9) & 0x7F) + 1980 - 1900;
    fields.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    fields.tm_mday = static_cast<int>(date & 0x1F);
    fields.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    fields.tm_min = static_cast<int>((time >> 5) & 0x3F);
    fields.tm_sec = static_cast<int>(time & 0x1F) * 2;
    fields.tm_isdst = -1;
    return fields;
}

long OffsetAt(std::time_t when) {
    std::tm local{};
    return localtime_r(&when, &local) != nullptr ? local.tm_gmtoff : std::numeric_limits<long>::min();
}

// The DOS date and time read as local time, as mktime reads it; -1 when mktime fails. mktime
// looks at the time zone file again on every call, so where the zone's offset stays the same
// for a day either side the time is worked out from that offset instead: there it has exactly
// one answer, the one mktime gives.
std::time_t DosTimeToLocal(unsigned long dosDateTime) {
    std::tm fields = DosFields(dosDateTime);
    std::tm wall = fields;
    const std::time_t wallAsUtc = timegm(&wall);
    if (wallAsUtc != static_cast<std::time_t>(-1)) {
        const long offset = OffsetAt(wallAsUtc);
        const std::time_t guess = wallAsUtc - offset;
        if (offset != std::numeric_limits<long>::min() && OffsetAt(guess) == offset &&
            OffsetAt(guess - kDay) == offset && OffsetAt(guess + kDay) == offset)
            return guess;
    }
    return std::mktime(&fields);
}

// A new file of a name no one else uses beside the target; removed again unless kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        const auto stamp = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
            path_ = target + ".vesker-" + std::to_string(stamp % 1000000007ULL) + "-" +
                    std::to_string(counter++) + ".tmp";
            errno = 0;
            // "x": created here, never an existing file or a link followed.
            file_ = std::fopen(path_.c_str(), "wbx");
            if (file_ == nullptr && errno != EEXIST) break;
        }
        if (file_ == nullptr) path_.clear();
    }
    ~TemporaryFile() {
        if (file_ != nullptr) std::fclose(file_);
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    bool Write(const char* data, std::size_t size) {
        return std::fwrite(data, 1, size, file_) == size;
    }
    // Flushes, closes and renames the file over the target; true when all of it succeeded.
    bool Commit(const std::string& target) {
        bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        ok = (std::fclose(file_) == 0) && ok;
        file_ = nullptr;
        if (!ok || std::rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

// Closes the entry opened for reading, whatever happens; the close result tells of CRC errors.
class OpenEntry {
public:
    explicit OpenEntry(unzFile file) : file_(file), opened_(unzOpenCurrentFile(file) == UNZ_OK) {}
    ~OpenEntry() {
        if (opened_) unzCloseCurrentFile(file_);
    }
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;

    bool IsOpen() const { return opened_; }
    // UNZ_CRCERROR when the whole entry was read and its CRC did not match.
    int Close() {
        opened_ = false;
        return unzCloseCurrentFile(file_);
    }

private:
    unzFile file_;
    bool opened_;
};

// True when the file is a zip archive of no entries: only the end of central directory record
// (with its comment). minizip cannot open such a file, since the record stands at offset 0.
bool IsEmptyZip(const std::string& path) {
    constexpr std::size_t kRecordSize = 22;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string data(kRecordSize + 0xFFFF + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    if (data.size() < kRecordSize || data.compare(0, 4, std::string("PK\x05\x06", 4)) != 0) return false;
    const auto byte = [&data](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(data[at])); };
    for (std::size_t at = 4; at < 20; ++at)
        if (byte(at) != 0) return false;  // disk numbers, entry counts, directory size and offset
    return byte(20) + (byte(21) << 8) == data.size() - kRecordSize;
}

bool MakeParentFolders(const std::string& target) {
    const fs::path parent = fs::path(target).parent_path();
    if (parent.empty()) return true;
    std::error_code error;
    fs::create_directories(parent, error);
    return fs::is_directory(parent, error);
}

}  // namespace

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::Close() {
    if (handle_ != nullptr) unzClose(Handle(handle_));
    handle_ = nullptr;
    openEmpty_ = false;
    positions_.clear();
}

bool ZipArchive::Open(const std::string& path) {
    Close();
    if (path.empty()) return false;
    unzFile file = unzOpen64(path.c_str());
    if (file == nullptr) {
        openEmpty_ = IsEmptyZip(path);
        return openEmpty_;
    }
    handle_ = file;

    // Remember where each entry stands, so entries can be reached by index later.
    for (int result = unzGoToFirstFile(file); result == UNZ_OK; result = unzGoToNextFile(file)) {
        unz64_file_pos position{};
        if (unzGetFilePos64(file, &position) != UNZ_OK) break;
        positions_.push_back({position.pos_in_zip_directory, position.num_of_file});
        if (positions_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) break;
    }
    return true;
}

int ZipArchive::EntryCount() const { return static_cast<int>(positions_.size()); }

bool ZipArchive::GoTo(int index) {
    if (handle_ == nullptr || index < 0 || index >= EntryCount()) return false;
    const Position& stored = positions_[static_cast<std::size_t>(index)];
    unz64_file_pos position{};
    position.pos_in_zip_directory = stored.directoryOffset;
    position.num_of_file = stored.fileNumber;
    return unzGoToFilePos64(Handle(handle_), &position) == UNZ_OK;
}

bool ZipArchive::ReadEntry(int index, ZipEntry& entry) {
    if (!GoTo(index)) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(Handle(handle_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    std::string name(info.size_filename, '\0');
    if (info.size_filename > 0 &&
        unzGetCurrentFileInfo64(Handle(handle_), &info, name.data(), static_cast<uLong>(name.size()), nullptr,
                                0, nullptr, 0) != UNZ_OK)
        return false;

    entry = ZipEntry{};
    entry.name = std::move(name);
    const unsigned host = static_cast<unsigned>(info.version >> 8) & 0xFF;
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16) & 0xFFFF;
    // A Unix host that recorded no mode at all (zero) is treated as having recorded none.
    entry.hasUnixMode = host == kUnixHost && mode != 0;
    entry.unixMode = entry.hasUnixMode ? mode : 0;
    entry.isLink = entry.hasUnixMode && (mode & kFileTypeMask) == kLinkType;
    entry.isFolder = (info.external_fa & kDosFolderBit) != 0 ||
                     (entry.hasUnixMode && (mode & kFileTypeMask) == kFolderType) ||
                     (!entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\'));
    entry.modified = DosTimeToLocal(info.dosDate);
    return true;
}

bool ZipArchive::ExtractEntry(int index, const std::string& targetPath) {
    if (!GoTo(index)) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(Handle(handle_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if ((info.flag & kEncryptedFlag) != 0) return false;

    std::string target = targetPath;
    for (char& c : target)
        if (c == '\\') c = '/';
    if (target.empty() || target.back() == '/') return false;
    if (!MakeParentFolders(target)) return false;

    TemporaryFile temporary(target);
    if (!temporary.IsOpen()) return false;
    OpenEntry entry(Handle(handle_));
    if (!entry.IsOpen()) return false;

    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    for (;;) {
        const int read = unzReadCurrentFile(Handle(handle_), buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read < 0) return false;
        if (read == 0) break;
        if (!temporary.Write(buffer.data(), static_cast<std::size_t>(read))) return false;
        total += static_cast<std::uint64_t>(read);
        if (total > info.uncompressed_size) return false;
    }
    // minizip checks the CRC only when the whole recorded size was read, so check the size too.
    if (entry.Close() != UNZ_OK || total != info.uncompressed_size) return false;
    return temporary.Commit(target);
}

}  // namespace vesker
