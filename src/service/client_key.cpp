/*
 * Loads the service's client key from a file, or makes one, and uses it to hash client ids and to
 * compute a short mark of the key. LoadClientKey starts libsodium and reads the file. When the
 * file holds exactly kKeyBytes bytes, those bytes become the key. When nothing is at the path, it
 * writes fresh random bytes with mode 0600. When another process creates the file first, it reads
 * that process's key instead. Hash and Fingerprint both encode their digests through LowercaseHex.
 */
#include "service/client_key.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/atomic_file.h"

namespace vesker::service {

namespace {

// Bytes of the fingerprint: enough to tell keys apart, short enough to read in an error.
constexpr std::size_t kFingerprintBytes = 8;

std::string LowercaseHex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex writes a terminating NUL, so the buffer needs one byte beyond the two hex
    // digits per byte, and pop_back drops it: a 32-byte MAC gives 65 bytes, then 64 characters.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file is expected, so only badbit, a real read error, counts as
    // failure.
    return !in.bad();
}

std::optional<ClientHasher> KeyOfText(const std::string& content, const std::string& path, std::string& error) {
    // The size must match exactly, so a 33-byte file, such as a key with a trailing newline, is
    // refused rather than trimmed.
    if (content.size() != ClientHasher::kKeyBytes) {
        error = "the client key " + path + " holds " + std::to_string(content.size()) + " bytes, not " +
                std::to_string(ClientHasher::kKeyBytes) + "; it was left as it is";
        return std::nullopt;
    }
    ClientHasher::Key key{};
    std::copy(content.begin(), content.end(), key.begin());
    return ClientHasher(key, path);
}

}  // namespace

ClientHasher::ClientHasher(const Key& key, std::string keyFile) : key_(key), keyFile_(std::move(keyFile)) {}

std::string ClientHasher::Hash(const std::string& clientId) const {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    // Each call starts a fresh HMAC state from the stored key, so the same id always gives the
    // same hash under one key.
    crypto_auth_hmacsha256_init(&state, key_.data(), key_.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(clientId.data()), clientId.size());
    crypto_auth_hmacsha256_final(&state, mac);
    return LowercaseHex(mac, sizeof mac);
}

std::string ClientHasher::Fingerprint() const {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, key_.data(), key_.size());
    // Only the first 8 of the 32 SHA-256 bytes are encoded, giving 16 hex characters.
    return LowercaseHex(digest, kFingerprintBytes);
}

std::optional<ClientHasher> LoadClientKey(const std::string& path, std::string& error) {
    // libsodium must be started before randombytes_buf is used, and a repeated start is harmless.
    if (sodium_init() < 0) {
        error = "libsodium cannot start";
        return std::nullopt;
    }
    std::string content;
    if (ReadWholeFile(path, content)) return KeyOfText(content, path, error);
    // A failed ifstream does not say why, so fopen and errno tell an absent file (ENOENT) from one
    // that exists but cannot be read. Only the absent case may lead to a new key, so an existing
    // key is never overwritten.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe != nullptr || errno != ENOENT) {
        if (probe != nullptr) std::fclose(probe);
        error = "cannot read the client key " + path;
        return std::nullopt;
    }
    ClientHasher::Key key{};
    randombytes_buf(key.data(), key.size());
    bool existed = false;
    // existed is consulted only when creating the file fails.
    if (platform::CreateFileWhole(path, std::string(key.begin(), key.end()), 0600, existed))
        return ClientHasher(key, path);
    // Another instance made it at the same moment: that key is the one.
    if (existed && ReadWholeFile(path, content)) return KeyOfText(content, path, error);
    error = "cannot create the client key " + path;
    return std::nullopt;
}

}  // namespace vesker::service
