#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signing/signing_keys.h"

namespace vesker::signing {

// A package is signed with Ed25519 in its pre-hashed form (SHA-512 of the bytes, fed in
// pieces), so signing and checking read a file of any size in memory of a fixed size.
// Signatures travel as text: base64 of their 64 bytes.

// The signature text of `bytes`.
std::string SignBytes(std::string_view bytes, const PrivateKey& key);
// The signature text of the file's bytes; empty, with `error` saying why, when it cannot be read.
std::optional<std::string> SignFile(const std::string& path, const PrivateKey& key, std::string& error);

enum class SignatureCheck {
    Holds,        // the signature was made over these bytes by the key's owner
    Differs,      // it was not: other bytes, another key, or no signature text at all
    Unreadable,   // the file could not be read to its end
};
const char* SignatureCheckName(SignatureCheck check);

SignatureCheck CheckFileSignature(const std::string& path, const PublicKey& key, const std::string& signatureText);

// The same check over bytes fed in pieces, for a reader that computes other digests of the
// same bytes as it goes.
class PackageSignatureStream {
public:
    PackageSignatureStream();
    void Update(std::string_view piece);
    // Whether the signature text was made over the bytes fed so far by one of `keys`.
    bool HoldsForAnyOf(const std::vector<PublicKey>& keys, const std::string& signatureText) const;

private:
    crypto_sign_state state_;
};

}  // namespace vesker::signing
