/*
 * Reads an unbuffered file through one 128 KiB window. View serves bytes from the window when the
 * offset lies inside it, and otherwise reloads the window starting at that offset. ReadAt loops
 * over View, copying piece by piece across window edges. Open records the file size once, and
 * Close resets it and empties the window.
 */
#include "archive/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace vesker {

ArchiveReader::~ArchiveReader() { Close(); }

void ArchiveReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    windowLength_ = 0;
}

bool ArchiveReader::Open(const std::string& path) {
    Close();
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) return false;
    std::setvbuf(file_, nullptr, _IONBF, 0);  // the window is the buffer
    // A failed seek or tell leaves -1, and Open then fails.
    const long end = std::fseek(file_, 0, SEEK_END) == 0 ? std::ftell(file_) : -1;
    if (end < 0) {
        Close();
        return false;
    }
    size_ = static_cast<std::uint64_t>(end);
    window_.resize(kWindowBytes);
    return true;
}

bool ArchiveReader::Load(std::uint64_t offset) {
    // Cleared first, so a failed load leaves no window that View could match.
    windowLength_ = 0;
    // fseek takes a long, so offsets beyond its range are refused.
    if (file_ == nullptr || offset >= size_ || offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
        std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    windowStart_ = offset;
    windowLength_ = std::fread(window_.data(), 1, window_.size(), file_);
    return windowLength_ > 0;
}

std::string_view ArchiveReader::View(std::uint64_t offset, std::size_t count) {
    const bool inWindow = offset >= windowStart_ && offset - windowStart_ < windowLength_;
    if (!inWindow && !Load(offset)) return {};
    const std::size_t at = static_cast<std::size_t>(offset - windowStart_);
    // With a full window at 0, View(131000, 200) returns 72 bytes. ReadAt then asks again at
    // 131072, which reloads the window.
    return {window_.data() + at, std::min(count, windowLength_ - at)};
}

bool ArchiveReader::ReadAt(std::uint64_t offset, char* destination, std::size_t count) {
    while (count > 0) {
        const std::string_view part = View(offset, count);
        if (part.empty()) return false;
        std::memcpy(destination, part.data(), part.size());
        destination += part.size();
        offset += part.size();
        count -= part.size();
    }
    return true;
}

}  // namespace vesker
