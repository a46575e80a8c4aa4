#include "update/zip_archive.h"

#include <minizip/unzip.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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
constexpr std::size_t kLongestName = 0xFFFF;  // the format's 16-bit name length
constexpr std::size_t kCopyBytes = 64 * 1024;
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

// The archive file as minizip reads it: through two windows of the file kept in memory, one
// usually over the central directory and one over the entries, so reading header after header
// and entry after entry costs a read of the file only for each window's worth.
class CachedArchiveFile {
public:
    static constexpr std::size_t kWindowBytes = 128 * 1024;

    explicit CachedArchiveFile(std::FILE* file) : file_(file) {
        std::setvbuf(file_, nullptr, _IONBF, 0);
        for (Window& window : windows_) window.bytes.resize(kWindowBytes);
        if (std::fseek(file_, 0, SEEK_END) == 0) {
            const long end = std::ftell(file_);
            if (end > 0) size_ = static_cast<std::uint64_t>(end);
        }
    }
    ~CachedArchiveFile() { std::fclose(file_); }
    CachedArchiveFile(const CachedArchiveFile&) = delete;
    CachedArchiveFile& operator=(const CachedArchiveFile&) = delete;

    std::size_t Read(char* destination, std::size_t count) {
        std::size_t done = 0;
        while (done < count && position_ < size_) {
            const Window* window = WindowAt(position_);
            if (window == nullptr) break;
            const std::size_t offset = static_cast<std::size_t>(position_ - window->start);
            const std::size_t take = std::min(count - done, window->length - offset);
            std::memcpy(destination + done, window->bytes.data() + offset, take);
            done += take;
            position_ += take;
        }
        return done;
    }
    long Seek(std::uint64_t offset, int origin) {
        std::uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = position_;
        else if (origin == ZLIB_FILEFUNC_SEEK_END) base = size_;
        else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
        position_ = base + offset;
        return 0;
    }
    std::uint64_t Tell() const { return position_; }
    bool Failed() const { return failed_; }

private:
    struct Window {
        std::uint64_t start = 0;
        std::size_t length = 0;
        unsigned lastUse = 0;
        std::vector<char> bytes;
    };

    // The window holding `position`, loading the one used least recently when none does.
    const Window* WindowAt(std::uint64_t position) {
        ++uses_;
        Window* oldest = &windows_[0];
        for (Window& window : windows_) {
            if (position >= window.start && position - window.start < window.length) {
                window.lastUse = uses_;
                return &window;
            }
            if (window.lastUse < oldest->lastUse) oldest = &window;
        }
        oldest->length = 0;
        if (position > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
            std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
            failed_ = true;
            return nullptr;
        }
        oldest->length = std::fread(oldest->bytes.data(), 1, oldest->bytes.size(), file_);
        if (oldest->length == 0) {
            failed_ = std::ferror(file_) != 0;
            return nullptr;
        }
        oldest->start = position;
        oldest->lastUse = uses_;
        return oldest;
    }

    std::FILE* file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    bool failed_ = false;
    unsigned uses_ = 0;
    Window windows_[2];
};

CachedArchiveFile* Cached(voidpf stream) { return static_cast<CachedArchiveFile*>(stream); }

voidpf ZCALLBACK OpenCached(voidpf, const void* path, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || path == nullptr) return nullptr;
    std::FILE* file = std::fopen(static_cast<const char*>(path), "rb");
    if (file == nullptr) return nullptr;
    return new CachedArchiveFile(file);
}
uLong ZCALLBACK ReadCached(voidpf, voidpf stream, void* buffer, uLong size) {
    return static_cast<uLong>(Cached(stream)->Read(static_cast<char*>(buffer), size));
}
uLong ZCALLBACK WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK TellCached(voidpf, voidpf stream) { return Cached(stream)->Tell(); }
long ZCALLBACK SeekCached(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    return Cached(stream)->Seek(offset, origin);
}
int ZCALLBACK CloseCached(voidpf, voidpf stream) {
    delete Cached(stream);
    return 0;
}
int ZCALLBACK CachedFailed(voidpf, voidpf stream) { return Cached(stream)->Failed() ? 1 : 0; }

zlib_filefunc64_def CachedFileFunctions() {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenCached;
    functions.zread_file = ReadCached;
    functions.zwrite_file = WriteNothing;
    functions.ztell64_file = TellCached;
    functions.zseek64_file = SeekCached;
    functions.zclose_file = CloseCached;
    functions.zerror_file = CachedFailed;
    return functions;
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
        else std::setvbuf(file_, nullptr, _IONBF, 0);  // the callers write in large pieces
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

enum class NewFile { Written, TargetExists, Failed };

// Writes `size` bytes as a new file at `target` with one write; a file that could not be
// written whole is removed again. Never touches anything already at the target.
NewFile WriteNewFile(const std::string& target, const char* data, std::size_t size) {
    errno = 0;
    // "x": created here, never an existing file or a link followed.
    std::FILE* file = std::fopen(target.c_str(), "wbx");
    if (file == nullptr && errno == ENOENT && MakeParentFolders(target)) file = std::fopen(target.c_str(), "wbx");
    if (file == nullptr) return errno == EEXIST ? NewFile::TargetExists : NewFile::Failed;
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(target.c_str());
    return ok ? NewFile::Written : NewFile::Failed;
}

ZipEntry EntryOf(const unz_file_info64& info, std::string name) {
    ZipEntry entry;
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
    return entry;
}

}  // namespace

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::Close() {
    if (handle_ != nullptr) unzClose(Handle(handle_));
    handle_ = nullptr;
    openEmpty_ = false;
    records_.clear();
}

bool ZipArchive::Open(const std::string& path) {
    Close();
    if (path.empty()) return false;
    zlib_filefunc64_def functions = CachedFileFunctions();
    unzFile file = unzOpen2_64(path.c_str(), &functions);
    if (file == nullptr) {
        openEmpty_ = IsEmptyZip(path);
        return openEmpty_;
    }
    handle_ = file;
    ReadDirectory();
    return true;
}

// Reads every entry of the central directory, in order, up to the first one that cannot be read.
bool ZipArchive::ReadDirectory() {
    unzFile file = Handle(handle_);
    std::string name(kLongestName, '\0');
    for (int result = unzGoToFirstFile(file); result == UNZ_OK; result = unzGoToNextFile(file)) {
        unz64_file_pos position{};
        unz_file_info64 info{};
        if (unzGetFilePos64(file, &position) != UNZ_OK ||
            unzGetCurrentFileInfo64(file, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            return false;
        Record record;
        record.entry = EntryOf(info, name.substr(0, std::min<std::size_t>(info.size_filename, name.size())));
        record.directoryOffset = position.pos_in_zip_directory;
        record.fileNumber = position.num_of_file;
        record.size = info.uncompressed_size;
        record.encrypted = (info.flag & kEncryptedFlag) != 0;
        records_.push_back(std::move(record));
        if (records_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) break;
    }
    return true;
}

int ZipArchive::EntryCount() const { return static_cast<int>(records_.size()); }

bool ZipArchive::GoTo(int index) {
    if (handle_ == nullptr || index < 0 || index >= EntryCount()) return false;
    const Record& record = records_[static_cast<std::size_t>(index)];
    unz64_file_pos position{};
    position.pos_in_zip_directory = record.directoryOffset;
    position.num_of_file = record.fileNumber;
    return unzGoToFilePos64(Handle(handle_), &position) == UNZ_OK;
}

bool ZipArchive::ReadEntry(int index, ZipEntry& entry) const {
    if (index < 0 || index >= EntryCount()) return false;
    entry = records_[static_cast<std::size_t>(index)].entry;
    return true;
}

bool ZipArchive::ExtractEntry(int index, const std::string& targetPath) {
    if (!GoTo(index)) return false;
    const Record& record = records_[static_cast<std::size_t>(index)];
    if (record.encrypted) return false;

    std::string target = targetPath;
    for (char& c : target)
        if (c == '\\') c = '/';
    if (target.empty() || target.back() == '/') return false;

    if (record.size <= kWholeInMemoryBytes) {
        if (!InflateToMemory(record)) return false;
        const NewFile written = WriteNewFile(target, content_.data(), static_cast<std::size_t>(record.size));
        if (written != NewFile::TargetExists) return written == NewFile::Written;
        TemporaryFile temporary(target);
        return temporary.IsOpen() && temporary.Write(content_.data(), static_cast<std::size_t>(record.size)) &&
               temporary.Commit(target);
    }
    if (!MakeParentFolders(target)) return false;
    return InflateToTemporaryFile(record, target);
}

// Inflates the current entry into content_; true when it gave exactly its recorded size and
// its CRC matched.
bool ZipArchive::InflateToMemory(const Record& record) {
    const std::size_t size = static_cast<std::size_t>(record.size);
    // One byte more than recorded, to see an entry that gives more.
    if (content_.size() < size + 1) content_.resize(size + 1);
    OpenEntry entry(Handle(handle_));
    if (!entry.IsOpen()) return false;
    std::size_t total = 0;
    for (;;) {
        const int read = unzReadCurrentFile(Handle(handle_), content_.data() + total,
                                            static_cast<unsigned>(size + 1 - total));
        if (read < 0) return false;
        if (read == 0) break;
        total += static_cast<std::size_t>(read);
        if (total > size) return false;
    }
    // minizip checks the CRC only when the whole recorded size was read, so check the size too.
    return entry.Close() == UNZ_OK && total == size;
}

bool ZipArchive::InflateToTemporaryFile(const Record& record, const std::string& target) {
    TemporaryFile temporary(target);
    if (!temporary.IsOpen()) return false;
    OpenEntry entry(Handle(handle_));
    if (!entry.IsOpen()) return false;

    if (content_.size() < kCopyBytes) content_.resize(kCopyBytes);
    std::uint64_t total = 0;
    for (;;) {
        const int read = unzReadCurrentFile(Handle(handle_), content_.data(), static_cast<unsigned>(kCopyBytes));
        if (read < 0) return false;
        if (read == 0) break;
        if (!temporary.Write(content_.data(), static_cast<std::size_t>(read))) return false;
        total += static_cast<std::uint64_t>(read);
        if (total > record.size) return false;
    }
    if (entry.Close() != UNZ_OK || total != record.size) return false;
    return temporary.Commit(target);
}

}  // namespace vesker
