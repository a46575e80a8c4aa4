/*
 * Makes, writes, reads and converts Ed25519 keys, setting libsodium up once through
 * EnsureSodiumInitialised. A private key is libsodium's 64-byte form (seed, then public key),
 * stored as one base64 line in a file only its owner may read. Every buffer that held a key's text
 * or bytes is zeroed before returning.
 */
#include "signing/signing_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "signing/base64_text.h"

namespace vesker::signing {

namespace {

// A key file is one short line; anything much longer is no key file.
constexpr std::size_t kMostKeyFileBytes = 4096;

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without making
        // progress.
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool EnsureSodiumInitialised() {
    // The static is set on the first call and later calls return that same result; sodium_init
    // gives -1 only on failure and 1 when libsodium is already set up.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

std::optional<PrivateKey> PrivateKey::Generate() {
    if (!EnsureSodiumInitialised()) return std::nullopt;
    PrivateKey key;
    PublicKey publicKey;
    crypto_sign_keypair(publicKey.data(), key.bytes_.data());
    return key;
}

PublicKey PrivateKey::Public() const {
    PublicKey publicKey;
    crypto_sign_ed25519_sk_to_pk(publicKey.data(), bytes_.data());
    return publicKey;
}

std::string PublicKeyText(const PublicKey& key) {
    return ToBase64(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::optional<PublicKey> ReadPublicKeyText(const std::string& text) {
    EnsureSodiumInitialised();
    const std::optional<std::string> bytes = FromBase64(text, crypto_sign_PUBLICKEYBYTES);
    if (!bytes) return std::nullopt;
    PublicKey key;
    std::memcpy(key.data(), bytes->data(), key.size());
    return key;
}

bool WritePrivateKeyFile(const std::string& path, const PrivateKey& key, std::string& error) {
    std::string line = ToBase64(std::string_view(reinterpret_cast<const char*>(key.Bytes()), crypto_sign_SECRETKEYBYTES)) + "\n";
    // O_EXCL refuses a file that already exists rather than overwriting it, and mode 0600 limits
    // the new file to its owner.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        error = SystemError("cannot create " + path);
        sodium_memzero(line.data(), line.size());
        return false;
    }
    const bool written = WriteAll(descriptor, line) && ::fsync(descriptor) == 0;
    if (!written) error = SystemError("cannot write " + path);
    sodium_memzero(line.data(), line.size());
    // A failed close is reported only when the write succeeded, so the first error is the one
    // kept.
    if (::close(descriptor) != 0 && written) error = SystemError("cannot write " + path);
    // The key file is removed after any failure, so no partly written key stays behind.
    if (!error.empty()) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

std::optional<PrivateKey> ReadPrivateKeyFile(const std::string& path, std::string& error) {
    EnsureSodiumInitialised();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = SystemError("cannot read " + path);
        return std::nullopt;
    }
    // One byte more than allowed is read, so a longer file shows as gcount above the limit and is
    // refused without being decoded.
    std::string text(kMostKeyFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    std::optional<std::string> bytes;
    if (text.size() <= kMostKeyFileBytes) bytes = FromBase64(text, crypto_sign_SECRETKEYBYTES);
    sodium_memzero(text.data(), text.size());
    if (!bytes) {
        error = path + " holds no private key";
        return std::nullopt;
    }
    PrivateKey key;
    std::memcpy(key.bytes_.data(), bytes->data(), key.bytes_.size());
    sodium_memzero(bytes->data(), bytes->size());
    // The key's second half is its public key; the seed must give the same one.
    PublicKey derived;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> rebuilt;
    // The seed is the key's first 32 bytes; rebuilding from it gives a full 64-byte key, which
    // must equal what was read, so a file whose two halves do not belong together is refused.
    crypto_sign_seed_keypair(derived.data(), rebuilt.data(), key.bytes_.data());
    const bool consistent = sodium_memcmp(rebuilt.data(), key.bytes_.data(), rebuilt.size()) == 0;
    sodium_memzero(rebuilt.data(), rebuilt.size());
    if (!consistent) {
        error = path + " holds a damaged private key";
        return std::nullopt;
    }
    return key;
}

}  // namespace vesker::signing
