/*
 * Computes a file's SHA-256 and byte count in one pass of 256 KiB pieces, through a stream that
 * counts each byte it hashes.
 */
#include "signing/sha256_stream.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "signing/signing_keys.h"

namespace vesker::signing {

namespace {

constexpr std::size_t kReadPieceBytes = 256 * 1024;

}  // namespace

Sha256Stream::Sha256Stream() {
    EnsureSodiumInitialised();
    crypto_hash_sha256_init(&state_);
}

void Sha256Stream::Update(std::string_view piece) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    length_ += piece.size();
}

std::string Sha256Stream::HexDigest() {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, digest);
    char hex[2 * sizeof digest + 1];
    // The 64 hex characters plus the terminating zero that sodium_bin2hex writes fill the 65-byte
    // buffer.
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex, 2 * sizeof digest);
}

std::optional<FileFacts> ReadFileFacts(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    Sha256Stream digest;
    std::vector<char> piece(kReadPieceBytes);
    // The last, short read sets failbit but leaves gcount above 0, so its bytes are still fed
    // before the loop stops.
    while (file.read(piece.data(), static_cast<std::streamsize>(piece.size())) || file.gcount() > 0)
        digest.Update(std::string_view(piece.data(), static_cast<std::size_t>(file.gcount())));
    // Only a real read error sets bad(); the end of the file sets eof and fail, which this loop
    // expects.
    if (file.bad()) {
        error = "cannot read " + path + " to its end";
        return std::nullopt;
    }
    return FileFacts{digest.Length(), digest.HexDigest()};
}

}  // namespace vesker::signing
