/*
 * Checks TracedText, which escapes a text so that it fits on one trace line. Line ends, tabs,
 * other control bytes and backslashes become escapes, and every other byte is kept.
 */
#include "platform/traced_text.h"

#include <string>

#include <gtest/gtest.h>

namespace vesker::platform {
namespace {

TEST(TracedText, EscapesLineEndsControlsAndBackslashesAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string traced;
    } cases[] = {
        {"plain text, spaces and \"quotes\"", "plain text, spaces and \"quotes\""},
        {"a\n#Dudu#forged", R"(a\n#Dudu#forged)"},
        {"a\r\n#Dudu#forged\r", R"(a\r\n#Dudu#forged\r)"},
        {"tab\there", R"(tab\there)"},
        {"\x1b[2K\x01\x7f", R"(\x1b[2K\x01\x7f)"},
        {std::string("nul\0end", 7), R"(nul\x00end)"},
        {R"(C:\n is no line end)", R"(C:\\n is no line end)"},
        {"\xc3\xa9t\xc3\xa9 \xff", "\xc3\xa9t\xc3\xa9 \xff"},  // bytes above 0x7f stay as they are
        {"", ""},
    };
    // Control bytes without a letter of their own, including NUL and 0x7f, become \x followed by
    // two lowercase hex digits. A backslash is doubled, so an escape already present in the text
    // stays apart from one TracedText writes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.traced);
        EXPECT_EQ(TracedText(c.text), c.traced);
    }
}

}  // namespace
}  // namespace vesker::platform
