#pragma once

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesker::signing {

// SHA-256 of bytes fed in pieces, and how many there were.
class Sha256Stream {
public:
    Sha256Stream();
    void Update(std::string_view piece);
    // Lowercase hex; the stream is spent after it.
    std::string HexDigest();
    std::uint64_t Length() const { return length_; }

private:
    crypto_hash_sha256_state state_;
    std::uint64_t length_ = 0;
};

struct FileFacts {
    std::uint64_t length = 0;
    std::string sha256;  // lowercase hex
};
// The file's length and SHA-256, read in pieces; empty, with `error` saying why, when it
// cannot be read to its end.
std::optional<FileFacts> ReadFileFacts(const std::string& path, std::string& error);

}  // namespace vesker::signing
