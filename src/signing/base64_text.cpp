#include "signing/base64_text.h"

#include <sodium.h>

namespace vesker::signing {

namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
constexpr const char* kWhiteSpace = " \t\r\n";

// libsodium's decoder takes some bytes above 127 for letters of the alphabet, and a zero byte
// for white space (it looks them up with strchr); neither belongs in the text.
bool HasOnlyBase64Characters(std::string_view text) {
    for (const char c : text) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && std::string_view("+/= \t\r\n").find(c) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

std::string ToBase64(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      kVariant);
    text.resize(text.size() - 1);  // the encoder's terminating zero
    return text;
}

std::optional<std::string> FromBase64AtMost(std::string_view text, std::size_t longest) {
    if (!HasOnlyBase64Characters(text)) return std::nullopt;
    // One byte of room more than wanted, so that a longer text shows as longer, not as an error.
    std::string bytes(longest + 1, '\0');
    std::size_t decodedLength = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          kWhiteSpace, &decodedLength, &end, kVariant) != 0)
        return std::nullopt;
    if (end != text.data() + text.size() || decodedLength > longest) return std::nullopt;
    bytes.resize(decodedLength);
    return bytes;
}

std::optional<std::string> FromBase64(std::string_view text, std::size_t length) {
    std::optional<std::string> bytes = FromBase64AtMost(text, length);
    if (bytes && bytes->size() != length) return std::nullopt;
    return bytes;
}

}  // namespace vesker::signing
