#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "signing/signing_keys.h"
#include "support/scratch_folder.h"

namespace vesker::test {

// A new private key; throws std::runtime_error where libsodium cannot make one.
signing::PrivateKey NewKey();

// Rewrites the private key file at `path` with the key's byte at `index` changed (the seed is
// bytes 0 to 31, the public key bytes 32 to 63), still as one line of base64.
void ChangeKeyFileByte(const std::string& path, std::size_t index);

// A test with a new key and a scratch folder for the files made with it.
class KeyAndScratchFolderTest : public testing::Test {
protected:
    ScratchFolder scratch;
    signing::PrivateKey key = NewKey();
};

}  // namespace vesker::test
