#pragma once

#include <sodium.h>

#include <array>
#include <optional>
#include <string>

namespace vesker::signing {

// Sets up libsodium once per process; false when it cannot run here (no randomness).
bool EnsureSodiumInitialised();

using PublicKey = std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>;

// An Ed25519 private key (its seed followed by its public key). The bytes are wiped when
// the key goes.
class PrivateKey {
public:
    PrivateKey() = default;
    ~PrivateKey() { sodium_memzero(bytes_.data(), bytes_.size()); }
    PrivateKey(const PrivateKey& other) = default;
    PrivateKey& operator=(const PrivateKey& other) = default;

    // A new key from the system's randomness; empty when libsodium cannot start.
    static std::optional<PrivateKey> Generate();

    PublicKey Public() const;
    const unsigned char* Bytes() const { return bytes_.data(); }

private:
    friend std::optional<PrivateKey> ReadPrivateKeyFile(const std::string& path, std::string& error);
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> bytes_{};
};

// The public key's text form: base64 of its 32 bytes. This is what a configuration carries.
std::string PublicKeyText(const PublicKey& key);
// The key of that text form (white space passed over); empty when it is none.
std::optional<PublicKey> ReadPublicKeyText(const std::string& text);

// A private key file holds one line: base64 of the key's 64 bytes. Writing makes the file
// readable by its owner alone and never replaces a file that is there; a file that cannot be
// written whole is removed. Both say what went wrong in `error`.
bool WritePrivateKeyFile(const std::string& path, const PrivateKey& key, std::string& error);
// Refuses a file whose seed does not give the public key it holds (a damaged or edited key).
std::optional<PrivateKey> ReadPrivateKeyFile(const std::string& path, std::string& error);

}  // namespace vesker::signing
