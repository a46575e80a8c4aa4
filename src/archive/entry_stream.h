#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace vesker {

class ArchiveReader;
struct ZipRecord;

// The content of one stored or deflated entry, piece by piece, held to what the central
// directory records: it never gives more than the recorded size, and it ends only once it has
// given exactly that size with the recorded CRC, from data that lies within the entry's room.
class EntryStream {
public:
    enum class Status {
        More,     // `produced` bytes were given (at least one)
        End,      // the entry is whole: its size and CRC match
        BadData,  // the entry's data does not match its record: damaged, cut short, longer
                  // than recorded, outside its room, or not where its local header should be
    };

    EntryStream(ArchiveReader& file, const ZipRecord& record);
    ~EntryStream();
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    // Gives the next piece of at most `capacity` bytes (which must not be 0 while some of the
    // recorded size is still to come).
    Status Read(char* destination, std::size_t capacity, std::size_t& produced);

private:
    bool Start();
    Status ReadStored(char* destination, std::size_t capacity, std::size_t& produced);
    Status ReadDeflated(char* destination, std::size_t capacity, std::size_t& produced);
    Status Finish();
    bool FeedInput();

    ArchiveReader& file_;
    const ZipRecord& record_;
    bool started_ = false;
    bool failed_ = false;
    bool streamOpen_ = false;
    bool streamEnded_ = false;
    std::uint64_t dataStart_ = 0;
    std::uint64_t consumed_ = 0;  // compressed bytes handed to zlib or copied
    std::uint64_t produced_ = 0;
    unsigned long crc_ = 0;
    z_stream stream_{};
};

}  // namespace vesker
