#include "offer/package_size.h"

#include <climits>

namespace vesker {

namespace {

// The leading integer of the text, read as atoi reads it: blanks, an optional sign, then
// decimal digits up to the first other character; 0 when there are none. Values beyond
// the range of int are held at its ends.
int LeadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}


}  // namespace

bool IsFullPackageSize(const std::string& size) { return LeadingInteger(size) >= kFullPackageMegabytes; }

}  // namespace vesker
