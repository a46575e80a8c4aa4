#include "archive/entry_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "archive/archive_reader.h"
#include "archive/zip_directory.h"

namespace vesker {

namespace {

constexpr std::string_view kLocalSignature{"PK\x03\x04", 4};
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr unsigned kStored = 0;
constexpr std::size_t kLargestPiece = std::numeric_limits<uInt>::max();

unsigned U16(const char* bytes) {
    return static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned>(static_cast<unsigned char>(bytes[1])) << 8);
}

}  // namespace

EntryStream::EntryStream(ArchiveReader& file, const ZipRecord& record) : file_(file), record_(record) {}

EntryStream::~EntryStream() {
    if (streamOpen_) inflateEnd(&stream_);
}

// Reads the local header: the data follows its name and extra field, and must end within the
// entry's room.
bool EntryStream::Start() {
    char header[kLocalHeaderBytes];
    if (!file_.ReadAt(record_.localOffset, header, sizeof header) ||
        std::string_view(header, 4) != kLocalSignature || U16(header + 8) != record_.method)
        return false;
    dataStart_ = record_.localOffset + kLocalHeaderBytes + U16(header + 26) + U16(header + 28);
    if (dataStart_ > record_.roomEnd || record_.compressedSize > record_.roomEnd - dataStart_) return false;
    crc_ = crc32(0, nullptr, 0);
    if (record_.method == kStored) return record_.compressedSize == record_.entry.size;
    streamOpen_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    return streamOpen_;
}

EntryStream::Status EntryStream::Read(char* destination, std::size_t capacity, std::size_t& produced) {
    produced = 0;
    if (!started_) {
        started_ = true;
        failed_ = !Start();
    }
    if (failed_) return Status::BadData;
    if (produced_ == record_.entry.size) return Finish();
    const std::uint64_t remaining = record_.entry.size - produced_;
    capacity = static_cast<std::size_t>(std::min<std::uint64_t>({capacity, remaining, kLargestPiece}));
    const Status status = capacity == 0 ? Status::BadData
                          : record_.method == kStored ? ReadStored(destination, capacity, produced)
                                                      : ReadDeflated(destination, capacity, produced);
    if (status == Status::BadData) {
        failed_ = true;
        return status;
    }
    produced_ += produced;
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(destination), static_cast<uInt>(produced));
    return status;
}

EntryStream::Status EntryStream::ReadStored(char* destination, std::size_t capacity, std::size_t& produced) {
    const std::string_view part = file_.View(dataStart_ + consumed_, capacity);
    if (part.empty()) return Status::BadData;  // the file ends before the entry's data
    std::memcpy(destination, part.data(), part.size());
    consumed_ += part.size();
    produced = part.size();
    return Status::More;
}

// Hands zlib the next part of the entry's compressed data; false when none is left or the
// file ends before it.
bool EntryStream::FeedInput() {
    if (consumed_ >= record_.compressedSize) return false;
    const std::uint64_t left = record_.compressedSize - consumed_;
    const std::string_view part =
        file_.View(dataStart_ + consumed_, static_cast<std::size_t>(std::min<std::uint64_t>(left, kLargestPiece)));
    if (part.empty()) return false;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    stream_.avail_in = static_cast<uInt>(part.size());
    consumed_ += part.size();
    return true;
}

EntryStream::Status EntryStream::ReadDeflated(char* destination, std::size_t capacity, std::size_t& produced) {
    if (streamEnded_) return Status::BadData;  // the stream ended before the recorded size
    stream_.next_out = reinterpret_cast<Bytef*>(destination);
    stream_.avail_out = static_cast<uInt>(capacity);
    for (;;) {
        if (stream_.avail_in == 0 && !FeedInput() && consumed_ < record_.compressedSize) return Status::BadData;
        const int result = inflate(&stream_, Z_NO_FLUSH);
        produced = capacity - stream_.avail_out;
        if (result == Z_STREAM_END) {
            streamEnded_ = true;
            return produced > 0 ? Status::More : Status::BadData;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) return Status::BadData;
        if (produced > 0) return Status::More;
        if (stream_.avail_in == 0 && consumed_ >= record_.compressedSize) return Status::BadData;  // cut short
    }
}

// The whole recorded size has been given: a deflated stream must end there, without a byte
// more, and the CRC must match. An empty entry may come without any stream at all.
EntryStream::Status EntryStream::Finish() {
    while (record_.method != kStored && !streamEnded_ && record_.compressedSize > 0) {
        char extra = 0;
        std::size_t produced = 0;
        const Status status = ReadDeflated(&extra, 1, produced);
        if (status == Status::BadData && streamEnded_ && produced == 0) break;  // ended right at the size
        failed_ = true;
        return Status::BadData;  // more than recorded, or damaged
    }
    if (crc_ != record_.crc) {
        failed_ = true;
        return Status::BadData;
    }
    return Status::End;
}

}  // namespace vesker
