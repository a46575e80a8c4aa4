/*
 * Signs and checks package bytes with libsodium's multi-part Ed25519 state (init, update, final),
 * reading files in 256 KiB pieces through a descriptor that closes itself on every return. The
 * free functions and the stream's constructor set libsodium up and start a state, bytes are fed
 * through update, and finishing spends the state. A signature made from this state is not the one
 * crypto_sign_detached gives over the same bytes, so package and statement signatures cannot stand
 * in for each other.
 */
#include "signing/package_signature.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "signing/base64_text.h"

namespace vesker::signing {

namespace {

constexpr std::size_t kReadPieceBytes = 256 * 1024;

class FileDescriptor {
public:
    // A failed open leaves -1, which Get reports and the destructor skips.
    explicit FileDescriptor(const std::string& path) : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

// Feeds the whole file to the signing state; false when it cannot be read to its end.
bool HashFile(const std::string& path, crypto_sign_state& state) {
    FileDescriptor file(path);
    if (file.Get() < 0) return false;
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<unsigned char> piece(kReadPieceBytes);
    for (;;) {
        const ssize_t got = ::read(file.Get(), piece.data(), piece.size());
        // A read cut short by a signal is retried instead of being taken as a failure; zero bytes
        // marks the end of the file.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        crypto_sign_update(&state, piece.data(), static_cast<unsigned long long>(got));
    }
}

std::string Finish(crypto_sign_state& state, const PrivateKey& key) {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_final_create(&state, signature, nullptr, key.Bytes());
    return ToBase64(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature));
}

}  // namespace

std::string SignBytes(std::string_view bytes, const PrivateKey& key) {
    EnsureSodiumInitialised();
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return Finish(state, key);
}

std::optional<std::string> SignFile(const std::string& path, const PrivateKey& key, std::string& error) {
    EnsureSodiumInitialised();
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!HashFile(path, state)) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return Finish(state, key);
}

const char* SignatureCheckName(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::Holds: return "holds";
        case SignatureCheck::Differs: return "does not hold";
        case SignatureCheck::Unreadable: return "package unreadable";
    }
    // Reached only for a value outside the three named ones.
    return "?";
}

SignatureCheck CheckFileSignature(const std::string& path, const PublicKey& key, const std::string& signatureText) {
    std::optional<std::string> signature = FromBase64(signatureText, crypto_sign_BYTES);
    // A text that is not base64 of exactly 64 bytes gives Differs before the file is opened, so a
    // bad text over an unreadable file reports Differs, not Unreadable.
    if (!signature) return SignatureCheck::Differs;
    EnsureSodiumInitialised();
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!HashFile(path, state)) return SignatureCheck::Unreadable;
    const bool holds =
        crypto_sign_final_verify(&state, reinterpret_cast<const unsigned char*>(signature->data()), key.data()) == 0;
    return holds ? SignatureCheck::Holds : SignatureCheck::Differs;
}

PackageSignatureStream::PackageSignatureStream() {
    EnsureSodiumInitialised();
    crypto_sign_init(&state_);
}

void PackageSignatureStream::Update(std::string_view piece) {
    crypto_sign_update(&state_, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

bool PackageSignatureStream::HoldsForAnyOf(const std::vector<PublicKey>& keys, const std::string& signatureText) const {
    const std::optional<std::string> signature = FromBase64(signatureText, crypto_sign_BYTES);
    if (!signature) return false;
    for (const PublicKey& key : keys) {
        // final_verify spends the state it is given, so each key checks its own copy; state_ stays
        // unfinished and the stream can still take more pieces.
        crypto_sign_state finished = state_;  // verifying finishes the state it is given
        if (crypto_sign_final_verify(&finished, reinterpret_cast<const unsigned char*>(signature->data()), key.data()) == 0)
            return true;
    }
    return false;
}

}  // namespace vesker::signing
