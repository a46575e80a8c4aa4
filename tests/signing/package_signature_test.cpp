/*
 * Checks that signing a package file gives the same signature as signing its bytes in memory, and
 * that CheckFileSignature reports Holds, Differs or Unreadable. Each case writes seeded random
 * bytes to packagePath in the fixture's scratch folder, then compares the file functions with
 * SignBytes. Lengths and changed bytes sit on either side of kPiece seams, so a wrong split of the
 * file into pieces shows up as a different signature.
 */
#include "signing/package_signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "signing/base64_text.h"
#include "signing/test_keys.h"
#include "support/scratch_folder.h"

namespace vesker::signing {
namespace {

using test::WriteTextFile;

// The library reads a file in pieces of this size; the cases put changes on either side of a seam.
constexpr std::size_t kPiece = 256 * 1024;
// Four whole pieces plus 123 bytes (4 × 262144 + 123 = 1048699), so the last piece is a partial
// one.
constexpr std::size_t kPackageBytes = 4 * kPiece + 123;

std::string SomeBytes(std::size_t length) {
    // Seeded with the length, so a given length always yields the same bytes, while different
    // lengths yield different bytes.
    std::mt19937 random(length);
    std::string bytes(length, '\0');
    // The generator gives 32-bit values; the cast keeps only the low byte of each.
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::string WithByteChanged(std::string bytes, std::size_t index) {
    // XOR with 0x20 flips one bit, so the byte always differs from before; `bytes` is taken by
    // value, so the caller's copy stays intact. `index` must be below the length.
    bytes[index] ^= 0x20;
    return bytes;
}

// A plain Ed25519 signature of the bytes themselves, not of their hash.
std::string PlainSignature(const std::string& bytes, const PrivateKey& key) {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         key.Bytes());
    // Encoded in the same base64 form as SignBytes output, so the check can only reject it for
    // what was signed, not for its format.
    return ToBase64(std::string(reinterpret_cast<const char*>(signature), sizeof signature));
}

class PackageSignatureTest : public test::KeyAndScratchFolderTest {
protected:
    // Every case overwrites this one file, so each check sees only the bytes of its own case.
    std::string packagePath = scratch / "package.zip";
};

TEST_F(PackageSignatureTest, SigningAFileAndItsBytesGiveTheSameSignatureThatHolds) {
    // Covers an empty file, a single byte, one byte short of a piece, exactly one piece, one byte
    // past it, and several pieces with a partial last one.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, kPiece - 1, kPiece, kPiece + 1, kPackageBytes}) {
        const std::string bytes = SomeBytes(length);
        WriteTextFile(packagePath, bytes);
        std::string error;
        const std::optional<std::string> signature = SignFile(packagePath, key, error);
        ASSERT_TRUE(signature) << error;
        // Equality shows that reading the file piece by piece feeds the signature exactly what the
        // whole byte string does; Ed25519 signing is deterministic, so equal input gives equal
        // text.
        EXPECT_EQ(*signature, SignBytes(bytes, key)) << length << " bytes";
        EXPECT_EQ(CheckFileSignature(packagePath, key.Public(), *signature), SignatureCheck::Holds) << length;
    }
}

TEST_F(PackageSignatureTest, AChangedPackageDoesNotHold) {
    const std::string bytes = SomeBytes(kPackageBytes);
    // Made once over the unchanged bytes; every case below must then fail against it.
    const std::string signature = SignBytes(bytes, key);
    struct Case {
        const char* name;
        std::string package;
    } cases[] = {
        {"first byte changed", WithByteChanged(bytes, 0)},
        {"last byte of the first piece changed", WithByteChanged(bytes, kPiece - 1)},
        {"first byte of the second piece changed", WithByteChanged(bytes, kPiece)},
        {"a byte deep in changed", WithByteChanged(bytes, 3 * kPiece + 7)},
        {"last byte changed", WithByteChanged(bytes, kPackageBytes - 1)},
        {"a zero byte appended", bytes + '\0'},
        {"another package appended", bytes + bytes},
        {"last byte cut off", bytes.substr(0, kPackageBytes - 1)},
        {"last piece cut off", bytes.substr(0, 4 * kPiece)},
        {"emptied", ""},
    };
    for (const Case& c : cases) {
        WriteTextFile(packagePath, c.package);
        // Cases include an exact cut at the 4 × kPiece seam and an empty file, so lengths ending
        // on a piece boundary and length zero must also come out as Differs.
        EXPECT_EQ(CheckFileSignature(packagePath, key.Public(), signature), SignatureCheck::Differs) << c.name;
    }
}

TEST_F(PackageSignatureTest, OnlyTheSignersSignatureOfTheseBytesHolds) {
    const std::string bytes = SomeBytes(kPiece + 1);
    WriteTextFile(packagePath, bytes);
    const std::string signature = SignBytes(bytes, key);
    // Decoded to raw bytes so that one bit of the signature itself can be flipped for the "one bit
    // changed" case.
    const std::optional<std::string> signatureBytes = FromBase64(signature, crypto_sign_BYTES);
    ASSERT_TRUE(signatureBytes);
    const PrivateKey otherKey = test::NewKey();
    struct Case {
        const char* name;
        std::string signature;
        PublicKey key;
    } cases[] = {
        {"checked with another key", signature, otherKey.Public()},
        {"made with another key", SignBytes(bytes, otherKey), key.Public()},
        {"made over other bytes", SignBytes(bytes + "x", key), key.Public()},
        {"one bit changed", ToBase64(WithByteChanged(*signatureBytes, 10)), key.Public()},
        {"plain, not over the hash", PlainSignature(bytes, key), key.Public()},
        {"empty", "", key.Public()},
        {"garbage", "no signature at all", key.Public()},
        {"truncated", signature.substr(0, signature.size() - 4), key.Public()},
        {"trailing garbage", signature + "AAAA", key.Public()},
    };
    // Each case varies only one thing (key, signed bytes, signature text or its format) against
    // the same file.
    for (const Case& c : cases)
        EXPECT_EQ(CheckFileSignature(packagePath, c.key, c.signature), SignatureCheck::Differs) << c.name;
    // The unchanged trio must hold, so the Differs results above come from each change and not
    // from the file or key.
    EXPECT_EQ(CheckFileSignature(packagePath, key.Public(), signature), SignatureCheck::Holds);
}

// A missing path and a folder both fail to read; signing must then give no signature and name the
// path, and checking must say Unreadable rather than Differs.
TEST_F(PackageSignatureTest, APackageThatCannotBeReadIsNeitherSignedNorChecked) {
    // A well-formed signature, so the Unreadable result can come only from the path.
    const std::string signature = SignBytes("", key);
    std::filesystem::create_directories(scratch / "folder.zip");
    for (const std::string& path : {scratch / "missing.zip", scratch / "folder.zip"}) {
        std::string error;
        EXPECT_EQ(SignFile(path, key, error), std::nullopt) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(CheckFileSignature(path, key.Public(), signature), SignatureCheck::Unreadable) << path;
    }
}

}  // namespace
}  // namespace vesker::signing
