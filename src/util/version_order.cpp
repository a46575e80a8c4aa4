#include "util/version_order.h"

#include <algorithm>

namespace vesker {

namespace {

bool IsNumber(std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Byte by byte as unsigned values; negative, zero or positive as `a` comes before, with or after `b`.
int CompareBytes(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Two numbers of any length: without their leading zeros, the longer is the larger, and
// digits of equal count compare as their bytes do.
int CompareNumbers(std::string_view a, std::string_view b) {
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return CompareBytes(a, b);
}

int CompareParts(std::string_view a, std::string_view b) {
    const bool aNumber = IsNumber(a);
    const bool bNumber = IsNumber(b);
    if (aNumber && bNumber) return CompareNumbers(a, b);
    if (aNumber != bNumber) return aNumber ? -1 : 1;
    return CompareBytes(a, b);
}

// The part before the first "." of `rest`, taken off it; "" once nothing is left, which a
// missing part is: the number 0.
std::string_view TakePart(std::string_view& rest) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    rest.remove_prefix(dot == std::string_view::npos ? rest.size() : dot + 1);
    return part;
}

}  // namespace

bool IsNewerVersion(std::string_view offered, std::string_view known) {
    // A text ending in "." has an empty last part; it counts as 0 as a missing one does.
    while (!offered.empty() || !known.empty()) {
        const int order = CompareParts(TakePart(offered), TakePart(known));
        if (order != 0) return order > 0;
    }
    return false;
}

}  // namespace vesker
