#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vesker {

// An archive file read at offsets through one cached window of it, so that reading header
// after header and small entry after small entry costs a read of the file only for each
// window's worth. Neither copied nor assigned; the file is closed with the object.
class ArchiveReader {
public:
    static constexpr std::size_t kWindowBytes = 128 * 1024;

    ArchiveReader() = default;
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the regular file at `path`, closing any file opened before.
    bool Open(const std::string& path);
    void Close();
    std::uint64_t Size() const { return size_; }

    // Up to `count` bytes at `offset`, valid until the next call: fewer at the end of the
    // window or of the file; empty at or past the end of the file or when it cannot be read.
    std::string_view View(std::uint64_t offset, std::size_t count);
    // Exactly `count` bytes at `offset` into `destination`; false when the file holds fewer.
    bool ReadAt(std::uint64_t offset, char* destination, std::size_t count);

private:
    bool Load(std::uint64_t offset);

    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t windowStart_ = 0;
    std::size_t windowLength_ = 0;
    std::vector<char> window_;
};

}  // namespace vesker
