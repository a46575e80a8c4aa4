#include "util/version_order.h"

#include <string>

#include <gtest/gtest.h>

namespace vesker {
namespace {

enum class Order { Older, Same, Newer };

struct OrderCase {
    std::string offered;
    std::string known;
    Order order;  // of `offered` against `known`
};

// Each case is checked both ways round: newer one way is older the other, the same both ways.
void ExpectOrder(const OrderCase& c) {
    const bool newer = IsNewerVersion(c.offered, c.known);
    const bool older = IsNewerVersion(c.known, c.offered);
    const Order seen = newer ? Order::Newer : older ? Order::Older : Order::Same;
    EXPECT_FALSE(newer && older) << "'" << c.offered << "' vs '" << c.known << "'";
    EXPECT_EQ(seen, c.order) << "'" << c.offered << "' vs '" << c.known << "'";
}

TEST(UpdateVersionOrder, DottedPartsCompareAsNumbers) {
    const OrderCase cases[] = {
        {"5.0.1", "5.0.1", Order::Same},
        {"5.0.10", "5.0.9", Order::Newer},
        {"2.1.10", "2.1.9", Order::Newer},
        {"10.0", "9.0", Order::Newer},
        {"5.1", "5.0.9", Order::Newer},
        {"3.2.0.0", "3.1.0.7", Order::Newer},
        {"1.10.0", "1.9.99", Order::Newer},
        // A missing part counts as 0.
        {"3.0", "3.0.0", Order::Same},
        {"3", "3.0.0.0", Order::Same},
        {"3.0.0.1", "3.0", Order::Newer},
        {"3.0.", "3.0", Order::Same},
        // Leading zeros change nothing.
        {"5.010", "5.9", Order::Newer},
        {"5.01", "5.1", Order::Same},
        {"007", "7", Order::Same},
        {"0.0", "", Order::Same},
        // Empty texts and parts are 0.
        {"1.0", "", Order::Newer},
        {"", "", Order::Same},
        {"1..2", "1.0.2", Order::Same},
        {".1", "0.1", Order::Same},
    };
    for (const auto& c : cases) ExpectOrder(c);
}

TEST(UpdateVersionOrder, NumbersOfAnyLengthCompareWhole) {
    const std::string huge = "18446744073709551616";        // 2^64: one past what 64 bits hold
    const std::string huger = "184467440737095516160000";
    const OrderCase cases[] = {
        {"1." + huge, "1.18446744073709551615", Order::Newer},
        {"1." + huge, "1.0", Order::Newer},
        {"1." + huger, "1." + huge, Order::Newer},
        {"1.000" + huge, "1." + huge, Order::Same},
        {huge + ".1", huge, Order::Newer},
        {std::string(5000, '9'), std::string(4999, '9'), Order::Newer},
        {std::string(5000, '9'), "1" + std::string(5000, '0'), Order::Older},
    };
    for (const auto& c : cases) ExpectOrder(c);
}

// A part that is not a number comes after every number; two such parts compare by their
// bytes, unsigned, a prefix first.
TEST(UpdateVersionOrder, PartsThatAreNotNumbersCompareByTheirBytes) {
    const OrderCase cases[] = {
        {"1.0.beta", "1.0.alpha", Order::Newer},
        {"1.0.beta", "1.0.beta", Order::Same},
        {"1.0.a", "1.0.99", Order::Newer},
        {"1.0.a", "1.0", Order::Newer},
        {"2.1.9b", "2.1.10", Order::Newer},
        {"2.1.10b", "2.1.9b", Order::Older},
        {"1.x", "1.X", Order::Newer},
        {"1.0a", "1.0a.0", Order::Same},
        {"1. 2", "1.2", Order::Newer},
        {"a", "B", Order::Newer},
        {"-1", "0", Order::Newer},
        // Bytes above 0x7f count as large, not as negative chars.
        {"1.\xE9", "1.z", Order::Newer},
        {"\x80", "\x7f", Order::Newer},
        {std::string("1\0" "2", 3), std::string("1\0" "1", 3), Order::Newer},
        {"5.0", "5.0.rc1", Order::Older},
    };
    for (const auto& c : cases) ExpectOrder(c);
}

}  // namespace
}  // namespace vesker
