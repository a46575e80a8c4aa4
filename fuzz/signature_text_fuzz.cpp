// The text forms of a signature (an offer's Signature attribute) and of a public key (the
// configuration's publicKey): what decodes is exactly the canonical base64 of its bytes, white
// space aside, and a signature that decodes is checked without fault.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "scratch_folder.h"
#include "signing/base64_text.h"
#include "signing/package_signature.h"

namespace vesker::fuzz {
namespace {

std::string WithoutWhiteSpace(const std::string& text) {
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') kept += c;
    }
    return kept;
}

void CheckDecoding(const std::string& text, std::size_t length) {
    const std::optional<std::string> bytes = signing::FromBase64(text, length);
    if (!bytes) return;
    FUZZ_CHECK(bytes->size() == length);
    FUZZ_CHECK(signing::ToBase64(*bytes) == WithoutWhiteSpace(text));
}

}  // namespace
}  // namespace vesker::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesker;
    using namespace vesker::fuzz;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckDecoding(text, crypto_sign_PUBLICKEYBYTES);
    CheckDecoding(text, crypto_sign_BYTES);

    static const std::string package = [] {
        const std::string path = ScratchFolder() + "package";
        WriteWholeFile(path, "the package's bytes");
        return path;
    }();
    static const signing::PrivateKey key = *signing::PrivateKey::Generate();
    const signing::SignatureCheck check = signing::CheckFileSignature(package, key.Public(), text);
    FUZZ_CHECK(check != signing::SignatureCheck::Unreadable);
    if (check == signing::SignatureCheck::Holds) FUZZ_CHECK(text == signing::SignBytes("the package's bytes", key));
    return 0;
}
