#include "util/text_codec.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"

namespace vesker {
namespace {

// The test runs under the C or a UTF-8 locale, where narrow text is UTF-8; conversions to
// other character sets are covered by the code page tests.
class TextCodecTest : public testing::Test {
protected:
    void SetUp() override {
        if (platform::NarrowCharset() != "UTF-8") GTEST_SKIP() << "needs a UTF-8 locale";
    }
};

TEST_F(TextCodecTest, AnsiToWide) {
    EXPECT_EQ(AnsiToWide(""), L"");
    EXPECT_EQ(AnsiToWide("plain"), L"plain");
    EXPECT_EQ(AnsiToWide("\xEF\xBB\xBFhome.html"), L"home.html");
    EXPECT_EQ(AnsiToWide("a\xEF\xBB\xBF" "b"), L"a\uFEFFb");
    EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST_F(TextCodecTest, WideToAnsiStopsAtTheFirstZero) {
    EXPECT_EQ(WideToAnsi(L""), "");
    EXPECT_EQ(WideToAnsi(L"\u4E2D/x"), "\xE4\xB8\xAD/x");
    EXPECT_EQ(WideToAnsi(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST_F(TextCodecTest, Utf8ToAnsiKeepsTextAndMarksBrokenBytes) {
    EXPECT_EQ(Utf8ToAnsi(""), "");
    EXPECT_EQ(Utf8ToAnsi("<Version>2.0</Version>\xE4\xB8\xAD"), "<Version>2.0</Version>\xE4\xB8\xAD");
    EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

// Under a UTF-8 locale the text stays as it is, but for the bytes that are no character.
// (Under GB18030: DeviceInfoCommand.TextInTheLocalesCharacterSetReachesTheServicesAsUtf8.)
TEST_F(TextCodecTest, AnsiToUtf8KeepsCharactersAndMarksBrokenBytes) {
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(AnsiToUtf8("K40 \u4e2d \xE4\xB8\xAD"), "K40 \u4e2d \xE4\xB8\xAD");
    EXPECT_EQ(AnsiToUtf8("a\xFF" "b\xE4\xB8"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(AnsiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST_F(TextCodecTest, RoundTripOfAPath) {
    const std::string path = "/home/\xE7\x94\xA8\xE6\x88\xB7/Vesker Suite/download/";
    EXPECT_EQ(WideToAnsi(AnsiToWide(path)), path);
}

}  // namespace
}  // namespace vesker
