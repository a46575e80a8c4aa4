/*
 * Gives read access to a zip archive by entry index and extracts entries whole or not at all. Open
 * reads the central directory once through ReadZipDirectory and keeps its records, overlap flag
 * and reader until Close or the next Open. ExtractEntry refuses encrypted and unsupported entries,
 * then either inflates a small entry into the reused content_ buffer and writes it as a new file,
 * or streams a larger one in kCopyBytes pieces into a TemporaryFile. EntryStream checks each entry
 * against its recorded size and CRC. Nothing reaches the target name before that check passes.
 */
#include "archive/zip_archive.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "archive/archive_reader.h"
#include "archive/entry_stream.h"
#include "archive/zip_directory.h"

namespace vesker {

namespace {

namespace fs = std::filesystem;

// The piece size for entries above kWholeInMemoryBytes; content_ grows to at least this before
// streaming.
constexpr std::size_t kCopyBytes = 64 * 1024;

// A new file of a name no one else uses beside the target; removed again unless kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        // Shared by all instances and atomic, so two temporaries made at the same moment still get
        // different counter values in their names.
        static std::atomic<unsigned> counter{0};
        const auto stamp = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        // Only a name that already exists (EEXIST) leads to another try, up to 100; any other
        // error, such as a missing folder, stops at once.
        for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
            path_ = target + ".vesker-" + std::to_string(stamp % 1000000007ULL) + "-" +
                    std::to_string(counter++) + ".tmp";
            errno = 0;
            // "x": created here, never an existing file or a link followed.
            file_ = std::fopen(path_.c_str(), "wbx");
            if (file_ == nullptr && errno != EEXIST) break;
        }
        // A cleared path leaves IsOpen false and gives the destructor nothing to remove.
        if (file_ == nullptr) path_.clear();
        else std::setvbuf(file_, nullptr, _IONBF, 0);  // the callers write in large pieces
    }
    ~TemporaryFile() {
        if (file_ != nullptr) std::fclose(file_);
        // Commit clears path_ only after a successful rename, so any early return by a caller
        // removes the partial temporary file.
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
        // The file is closed even when the flush failed, so the handle is released; path_ stays
        // set on failure so the destructor removes the file.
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

bool MakeParentFolders(const std::string& target) {
    const fs::path parent = fs::path(target).parent_path();
    if (parent.empty()) return true;
    std::error_code error;
    // The error is ignored here: what counts is whether the parent is a folder afterwards, which
    // also covers one that already existed.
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
    // Parent folders are made only when the first open failed for a missing path, and then the
    // open is tried once more.
    if (file == nullptr && errno == ENOENT && MakeParentFolders(target)) file = std::fopen(target.c_str(), "wbx");
    // EEXIST tells the caller to replace the target through a temporary file instead.
    if (file == nullptr) return errno == EEXIST ? NewFile::TargetExists : NewFile::Failed;
    std::setvbuf(file, nullptr, _IONBF, 0);
    // A zero size skips fwrite, so an empty entry still gives an empty file.
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    ok = std::fclose(file) == 0 && ok;
    // The file can be removed because "x" proved this call created it.
    if (!ok) std::remove(target.c_str());
    return ok ? NewFile::Written : NewFile::Failed;
}

}  // namespace

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::Close() {
    file_.reset();
    open_ = false;
    overlapping_ = false;
    records_.clear();
}

bool ZipArchive::Open(const std::string& path) {
    // Closing first means a failed Open leaves the object closed, not holding the earlier archive.
    Close();
    auto file = std::make_unique<ArchiveReader>();
    ZipDirectory directory;
    if (!file->Open(path) || !ReadZipDirectory(*file, directory)) return false;
    file_ = std::move(file);
    records_ = std::move(directory.records);
    overlapping_ = directory.overlapping;
    open_ = true;
    return true;
}

int ZipArchive::EntryCount() const { return static_cast<int>(records_.size()); }

bool ZipArchive::ReadEntry(int index, ZipEntry& entry) const {
    if (index < 0 || index >= EntryCount()) return false;
    entry = records_[static_cast<std::size_t>(index)].entry;
    return true;
}

ExtractResult ZipArchive::ExtractEntry(int index, const std::string& targetPath) {
    if (index < 0 || index >= EntryCount()) return ExtractResult::Failed;
    const ZipRecord& record = records_[static_cast<std::size_t>(index)];
    if (record.encrypted || (record.method != 0 && record.method != 8)) return ExtractResult::Failed;

    std::string target = targetPath;
    for (char& c : target)
        if (c == '\\') c = '/';
    if (target.empty() || target.back() == '/') return ExtractResult::Failed;

    // An entry of exactly 131072 bytes goes through memory; one of 131073 is streamed.
    if (record.entry.size <= kWholeInMemoryBytes) {
        if (const ExtractResult inflated = InflateToMemory(record); inflated != ExtractResult::Written) return inflated;
        const auto size = static_cast<std::size_t>(record.entry.size);
        const NewFile written = WriteNewFile(target, content_.data(), size);
        // On TargetExists content_ still holds the verified entry, so the same bytes are written
        // to a temporary file and renamed over the target.
        if (written != NewFile::TargetExists) return written == NewFile::Written ? ExtractResult::Written : ExtractResult::Failed;
        TemporaryFile temporary(target);
        const bool replaced = temporary.IsOpen() && temporary.Write(content_.data(), size) && temporary.Commit(target);
        return replaced ? ExtractResult::Written : ExtractResult::Failed;
    }
    if (!MakeParentFolders(target)) return ExtractResult::Failed;
    return InflateToTemporaryFile(record, target);
}

// Inflates the entry into content_; Written when it gave exactly its recorded size and its
// CRC matched.
ExtractResult ZipArchive::InflateToMemory(const ZipRecord& record) {
    const auto size = static_cast<std::size_t>(record.entry.size);
    if (content_.size() < size) content_.resize(size);
    EntryStream stream(*file_, record);
    std::size_t total = 0;
    for (;;) {
        std::size_t produced = 0;
        // Once total reaches size the capacity is 0, but Read reaches Finish first because all of
        // the recorded size has been given; an empty entry ends on the first call.
        const EntryStream::Status status = stream.Read(content_.data() + total, size - total, produced);
        if (status == EntryStream::Status::End) return ExtractResult::Written;
        if (status == EntryStream::Status::BadData) return ExtractResult::BadData;
        total += produced;
    }
}

ExtractResult ZipArchive::InflateToTemporaryFile(const ZipRecord& record, const std::string& target) {
    TemporaryFile temporary(target);
    if (!temporary.IsOpen()) return ExtractResult::Failed;
    if (content_.size() < kCopyBytes) content_.resize(kCopyBytes);
    EntryStream stream(*file_, record);
    for (;;) {
        std::size_t produced = 0;
        const EntryStream::Status status = stream.Read(content_.data(), kCopyBytes, produced);
        if (status == EntryStream::Status::End) break;
        // Returning here lets TemporaryFile's destructor remove the partial file, so the target
        // stays untouched.
        if (status == EntryStream::Status::BadData) return ExtractResult::BadData;
        if (!temporary.Write(content_.data(), produced)) return ExtractResult::Failed;
    }
    return temporary.Commit(target) ? ExtractResult::Written : ExtractResult::Failed;
}

}  // namespace vesker
