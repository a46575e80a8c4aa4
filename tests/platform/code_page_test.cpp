/*
 * Checks locale charset lookup and the conversion between bytes and wide text.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace vesker::platform {
namespace {

// A name no locale knows falls back to UTF-8, like C and POSIX do.
TEST(CodePageTest, CLocaleAndUnknownLocalesCountAsUtf8) {
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.NOCHARSET"})
        EXPECT_EQ(CharsetOfLocale(name), "UTF-8") << name;
}

TEST(CodePageTest, DecodesSingleByteAndMultiByteSets) {
    EXPECT_EQ(DecodeText("caf\xE9", "ISO-8859-1"), L"caf\u00E9");
    // GBK uses two bytes per character here, so four bytes give two characters.
    EXPECT_EQ(DecodeText("\xD6\xD0\xCE\xC4", "GBK"), L"\u4E2D\u6587");
    EXPECT_EQ(DecodeText("\xE4\xB8\xAD", "UTF-8"), L"\u4E2D");
}

TEST(CodePageTest, UndecodableBytesBecomeReplacementCharacterAndDecodingGoesOn) {
    EXPECT_EQ(DecodeText("a\xFF" "b", "UTF-8"), L"a\uFFFDb");
    // The cut three-byte sequence at the end gives one replacement character per leftover byte.
    EXPECT_EQ(DecodeText("ab\xE4\xB8", "UTF-8"), L"ab\uFFFD\uFFFD");
}

TEST(CodePageTest, CharactersTheSetLacksBecomeQuestionMarks) {
    std::string out = "kept:";
    ASSERT_TRUE(EncodeText(L"caf\u00E9 \u20AC\u4E2D!", "ISO-8859-1", out));
    EXPECT_EQ(out, "kept:caf\xE9 ?" "?!");
}

TEST(CodePageTest, LongTextCrossesConversionChunks) {
    std::wstring text(10000, L'\u00E9');
    std::string encoded;
    ASSERT_TRUE(EncodeText(text, "UTF-8", encoded));
    // Each é takes two UTF-8 bytes, so 10000 of them give 20000 bytes.
    EXPECT_EQ(encoded.size(), 20000u);
    EXPECT_EQ(DecodeText(encoded, "UTF-8"), text);
}

TEST(CodePageTest, UnknownCharsetFails) {
    std::string out = "unchanged";
    EXPECT_FALSE(EncodeText(L"x", "NO-SUCH-CHARSET", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(DecodeText("x", "NO-SUCH-CHARSET"), L"");
}

}  // namespace
}  // namespace vesker::platform
