/*
 * Tests IsNewerVersion as a plain byte comparison from left to right. Digits are not read as
 * numbers, so 5.0.10 is not newer than 5.0.9; a proper prefix is older, and equal strings are not
 * newer.
 */
#include "update/version_order.h"

#include <string>

#include <gtest/gtest.h>

namespace vesker {
namespace {

TEST(UpdateVersionOrder, BytesLeftToRightPrefixIsSmaller) {
    // Bytes compare as unsigned, so 0xE9 outranks 'z', and the embedded NUL counts because the
    // length comes from std::string.
    const struct {
        std::string offered;
        std::string known;
        bool newer;
    } cases[] = {
        {"5.0.1", "5.0.1", false},
        {"5.0.10", "5.0.9", false},
        {"5.0.9", "5.0.10", true},
        {"5.1", "5.0.9", true},
        {"5.0.9", "5.1", false},
        {"2.1.10", "2.1.9", false},
        {"3.0", "3.0.0", false},
        {"3.0.0", "3.0", true},
        {"1.0", "", true},
        {"", "1.0", false},
        {"", "", false},
        {"10.0", "9.0", false},
        {"a", "B", true},
        // Bytes above 0x7f count as large, not as negative chars.
        {"1.\xE9", "1.z", true},
        {"1.z", "1.\xE9", false},
        {"\x80", "\x7f", true},
        {std::string("1\0" "2", 3), std::string("1\0" "1", 3), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNewerVersion(c.offered, c.known), c.newer) << "'" << c.offered << "' vs '" << c.known << "'";
    }
}

}  // namespace
}  // namespace vesker
