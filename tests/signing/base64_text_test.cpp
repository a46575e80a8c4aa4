/*
 * Checks the base64 conversion of signing data. `ToBase64` writes the standard alphabet with
 * padding. `FromBase64` takes the expected byte count and gives `std::nullopt` unless the text is
 * exactly one well-formed encoding of that many bytes.
 */
#include "signing/base64_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace vesker::signing {
namespace {

using namespace std::string_literals;

// 32 bytes, as a public key is long.
std::string KeySizedBytes() {
    std::string bytes;
    // The values run 3, 11, … 251 and so reach past 127. The 32 bytes encode to 44 characters
    // ending in a single '=' (ten full groups of three, then two bytes left over).
    for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(i * 8 + 3));
    return bytes;
}

TEST(Base64TextTest, StandardAlphabetWithPaddingBothWays) {
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
        {"\0\0\0"s, "AAAA"},
    };
    // Every case has to encode to its text and decode back from it when given its own length.
    for (const Case& c : cases) {
        EXPECT_EQ(ToBase64(c.bytes), c.text) << c.text;
        // The length passed in is the case's byte count, so the empty case decodes "" as zero
        // bytes.
        EXPECT_EQ(FromBase64(c.text, c.bytes.size()), c.bytes) << c.text;
    }
}

TEST(Base64TextTest, EveryByteValueComesBack) {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    EXPECT_EQ(FromBase64(ToBase64(bytes), bytes.size()), bytes);
}

TEST(Base64TextTest, RefusesAnythingButBase64OfExactlyTheLength) {
    const std::string bytes = KeySizedBytes();
    const std::string text = ToBase64(bytes);
    // Starting with bytes 0xfb 0xff gives the text a leading "+/" while keeping 32 bytes.
    // Replacing those two characters with "-_" then changes only the alphabet, not the length.
    std::string urlAlphabet = ToBase64("\xfb\xff" + bytes.substr(2));
    urlAlphabet.replace(0, 2, "-_");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one byte short", ToBase64(bytes.substr(1))},
        {"one byte long", ToBase64(bytes + "x")},
        {"twice as long", ToBase64(bytes + bytes)},
        {"padding left off", text.substr(0, text.size() - 1)},
        {"padding doubled", text + "="},
        {"a character outside the alphabet", "!" + text.substr(1)},
        {"the URL-safe alphabet", urlAlphabet},
        {"trailing garbage", text + "x"},
        {"trailing garbage after white space", text + "\nx"},
        {"a zero byte and more", text + "\0AAAA"s},
        {"a second text after the padding", text + text},
    };
    // Every case has to be refused for the 32-byte length, including texts that would decode to
    // some other length.
    for (const Case& c : cases) EXPECT_EQ(FromBase64(c.text, bytes.size()), std::nullopt) << c.name;
}

// Found by fuzzing: the decoder underneath took a zero byte for white space and some bytes
// above 127 for letters. In place of a letter, or added beside it, no such byte passes.
TEST(Base64TextTest, NoByteOutsideTheAlphabetPassesForALetterOrForWhiteSpace) {
    // Position 5 lies well inside the 44-character text and away from the padding.
    const std::string bytes = KeySizedBytes();
    const std::string text = ToBase64(bytes);
    for (int value = 0; value < 256; ++value) {
        const char c = static_cast<char>(value);
        // Letters, digits, '+', '/', '=' and white space are skipped, because putting them in
        // could still leave a valid text.
        const bool allowed = std::isalnum(value) || std::string_view("+/= \t\r\n").find(c) != std::string_view::npos;
        if (allowed) continue;
        std::string replaced = text;
        replaced[5] = c;
        EXPECT_EQ(FromBase64(replaced, bytes.size()), std::nullopt) << "byte " << value << " in place of a letter";
        // The byte is inserted before position 5 rather than replacing a letter, so the text gets
        // one character longer.
        EXPECT_EQ(FromBase64(text.substr(0, 5) + c + text.substr(5), bytes.size()), std::nullopt)
            << "byte " << value << " added";
    }
}

}  // namespace
}  // namespace vesker::signing
