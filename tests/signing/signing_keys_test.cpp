/*
 * Tests writing and reading private key files and reading public key text. A written file must
 * have mode 0600, read back as the same key despite other line ends, and never replace an existing
 * file or follow a link. Damaged or foreign files are refused with the path named and without
 * their text echoed. A public key text must be exactly 44 base64 characters once the whitespace is
 * dropped. Each test uses the fixture's fresh key and keyPath in its own scratch folder.
 */
#include "signing/signing_keys.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "signing/test_keys.h"
#include "support/scratch_folder.h"

namespace vesker::signing {
namespace {

namespace fs = std::filesystem;
using test::ReadTextFile;
using test::WriteTextFile;

bool SameKey(const PrivateKey& one, const PrivateKey& other) {
    // Compares every secret-key byte, the seed and the public half alike.
    return std::memcmp(one.Bytes(), other.Bytes(), crypto_sign_SECRETKEYBYTES) == 0;
}

// The key text split into lines of 20 characters, each line after `lineStart`.
std::string Wrapped(const std::string& text, const std::string& lineStart) {
    std::string wrapped;
    // Every piece, the first too, is preceded by `lineStart`; a 44-character text with " " becomes
    // " " plus 20, " " plus 20, then " " plus 4.
    for (std::size_t at = 0; at < text.size(); at += 20) wrapped += lineStart + text.substr(at, 20);
    return wrapped;
}

class SigningKeysTest : public test::KeyAndScratchFolderTest {
protected:
    std::string keyPath = scratch / "vendor.key";

    // Writes the key to keyPath; the file's text.
    std::string WrittenKeyText() {
        std::string error;
        EXPECT_TRUE(WritePrivateKeyFile(keyPath, key, error)) << error;
        // The text comes back with the line end the writer put there.
        return ReadTextFile(keyPath);
    }
};

TEST_F(SigningKeysTest, AWrittenKeyFileIsTheOwnersAloneAndReadsBackAsTheSameKey) {
    std::string error;
    ASSERT_TRUE(WritePrivateKeyFile(keyPath, key, error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(keyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::optional<PrivateKey> read = ReadPrivateKeyFile(keyPath, error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(SameKey(*read, key));
    EXPECT_EQ(read->Public(), key.Public());
}

TEST_F(SigningKeysTest, AKeyFileWithOtherLineEndsStillReads) {
    const std::string line = WrittenKeyText();
    // The key line without its end, tried with no line end, with a CRLF, and between blank lines.
    const std::string text = line.substr(0, line.find('\n'));
    std::string error;
    for (const std::string& content : {text, text + "\r\n", "\n" + text + "\n\n"}) {
        WriteTextFile(keyPath, content);
        const std::optional<PrivateKey> read = ReadPrivateKeyFile(keyPath, error);
        ASSERT_TRUE(read) << error;
        EXPECT_TRUE(SameKey(*read, key));
    }
}

TEST_F(SigningKeysTest, AnExistingFileIsNeverReplaced) {
    WrittenKeyText();
    const std::string otherFile = scratch / "notes.txt";
    WriteTextFile(otherFile, "not a key\n");
    const std::string emptyFile = scratch / "empty.key";
    WriteTextFile(emptyFile, "");
    // An existing key, an unrelated text and an empty file must all be refused with EEXIST, with
    // the path named and the content unchanged.
    for (const std::string& path : {keyPath, otherFile, emptyFile}) {
        const std::string before = ReadTextFile(path);
        std::string refusal;
        EXPECT_FALSE(WritePrivateKeyFile(path, test::NewKey(), refusal)) << path;
        EXPECT_EQ(ReadTextFile(path), before) << path;
        EXPECT_NE(refusal.find(path), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(std::strerror(EEXIST)), std::string::npos) << refusal;
    }
}

TEST_F(SigningKeysTest, ALinkIsNotFollowedToWriteElsewhere) {
    const fs::path outside = scratch / "elsewhere/target.key";
    fs::create_directories(outside.parent_path());
    // keyPath is a link to a file that does not exist yet; writing through it must fail rather
    // than create that file.
    fs::create_symlink(outside, keyPath);
    std::string error;
    EXPECT_FALSE(WritePrivateKeyFile(keyPath, key, error));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(error.empty());
}

TEST_F(SigningKeysTest, AFileThatHoldsNoSoundKeyIsRefusedWithoutShowingItsText) {
    const std::string keyText = WrittenKeyText();
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file at all
        std::optional<std::size_t> changedByte = std::nullopt;  // of the key, once written
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"not base64", "this is no key, only some words!\n"},
        {"truncated", keyText.substr(0, keyText.size() / 2) + "\n"},
        {"a key followed by a second line", keyText + "AAAA\n"},
        {"a key and more white space than a key file holds", keyText + std::string(5000, ' ')},
        {"public half edited", keyText, 40},
        {"last byte of the public half edited", keyText, 63},
        {"seed edited", keyText, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own file, so the "missing" case's file never exists.
        const std::string path = scratch / (std::string(c.name) + ".key");
        if (c.content) WriteTextFile(path, *c.content);
        if (c.changedByte) test::ChangeKeyFileByte(path, *c.changedByte);
        // Read after any byte change, so the leak check covers the text actually on disk.
        const std::string content = c.content ? ReadTextFile(path) : "";
        std::string refusal;
        EXPECT_FALSE(ReadPrivateKeyFile(path, refusal)) << c.name;
        EXPECT_NE(refusal.find(path), std::string::npos) << c.name << ": " << refusal;
        EXPECT_EQ(refusal.find(keyText.substr(0, 16)), std::string::npos) << c.name << ": " << refusal;
        // Contents shorter than 16 characters, such as the empty one, are too short to search for
        // meaningfully.
        if (content.size() >= 16) {
            EXPECT_EQ(refusal.find(content.substr(0, 16)), std::string::npos) << c.name << ": " << refusal;
        }
    }
}

TEST_F(SigningKeysTest, APublicKeyTextBrokenOverLinesReadsAsTheSameKey) {
    const std::string text = PublicKeyText(key.Public());
    // 44 characters is the padded base64 of the 32-byte Ed25519 public key.
    EXPECT_EQ(text.size(), 44u);
    for (const std::string& layout : {text, "  " + text + "\n", Wrapped(text, "\n        "), Wrapped(text, "\r\n\t"),
                                      Wrapped(text, " ")}) {
        const std::optional<PublicKey> read = ReadPublicKeyText(layout);
        ASSERT_TRUE(read) << layout;
        EXPECT_EQ(*read, key.Public()) << layout;
    }
}

TEST_F(SigningKeysTest, APublicKeyTextOfOtherLengthIsNoKey) {
    const std::string privateText = WrittenKeyText();
    const std::string publicText = PublicKeyText(key.Public());
    // Empty text, the private key file's text, the first 40 characters and 4 extra characters must
    // all be refused.
    for (const std::string& text : {std::string(), privateText, publicText.substr(0, 40), publicText + "AAAA"})
        EXPECT_EQ(ReadPublicKeyText(text), std::nullopt) << text;
}

}  // namespace
}  // namespace vesker::signing
