/*
 * Test helpers for the signing tests: NewKey makes a fresh key or throws, and ChangeKeyFileByte
 * damages one byte of a stored private key while keeping the file one line of base64 of the same
 * length.
 */
#include "signing/test_keys.h"

#include <stdexcept>

#include "signing/base64_text.h"
#include "support/scratch_folder.h"

namespace vesker::test {

signing::PrivateKey NewKey() {
    std::optional<signing::PrivateKey> key = signing::PrivateKey::Generate();
    // Generate signals failure with an empty result; throwing makes a fixture that needs a key
    // fail at once.
    if (!key) throw std::runtime_error("libsodium makes no key here");
    return *key;
}

void ChangeKeyFileByte(const std::string& path, std::size_t index) {
    std::optional<std::string> bytes = signing::FromBase64(ReadTextFile(path), crypto_sign_SECRETKEYBYTES);
    if (!bytes) throw std::runtime_error(path + " holds no key to change");
    (*bytes)[index] ^= 0x01;
    WriteTextFile(path, signing::ToBase64(*bytes) + "\n");
}

}  // namespace vesker::test
