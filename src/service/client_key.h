#pragma once

#include <array>
#include <optional>
#include <string>

namespace vesker::service {

// The file in the service's data folder that holds the client key: 32 random bytes.
inline constexpr const char* kClientKeyFile = "client.key";

// Turns client ids into keyed hashes (HMAC-SHA256), so the store never holds a raw id and ids
// cannot be tried against it without the key. Instances that share a store must share the key.
class ClientHasher {
public:
    static constexpr std::size_t kKeyBytes = 32;
    using Key = std::array<unsigned char, kKeyBytes>;

    ClientHasher(const Key& key, std::string keyFile);

    // Lowercase hex of the HMAC-SHA256 of the id.
    std::string Hash(const std::string& clientId) const;
    // A short lowercase-hex mark of the key that reveals nothing of it; a store keeps it to know
    // which key filled it.
    std::string Fingerprint() const;
    const std::string& KeyFile() const { return keyFile_; }

private:
    Key key_;
    std::string keyFile_;
};

// The key of the file at `path`, which is made (mode 0600, written whole) when nothing is there.
// Empty, with `error` saying why, when the file cannot be read or does not hold exactly a key:
// such a file is left as it is.
std::optional<ClientHasher> LoadClientKey(const std::string& path, std::string& error);

}  // namespace vesker::service
