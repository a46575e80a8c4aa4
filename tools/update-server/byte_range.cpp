/*
 * Turns one "bytes=first-last" or "bytes=-N" value into a whole, part or unsatisfiable request
 * against the resource's size. Malformed input falls back to the whole resource.
 */
#include "byte_range.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace vesker {

namespace {

constexpr std::string_view kBytesUnit = "bytes=";

// A run of decimal digits; a value too large for 64 bits reads as the largest value.
std::optional<std::uint64_t> ParseByteNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    // On overflow, from_chars still consumes every digit, so an all-digit value passes the end
    // check and maps to the maximum.
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (stop != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
    if (error != std::errc()) return std::nullopt;
    return value;
}

RangeRequest Part(std::uint64_t first, std::uint64_t last) {
    return {RangeRequest::Kind::kPart, first, last};
}

RangeRequest Unsatisfiable() {
    return {RangeRequest::Kind::kUnsatisfiable, 0, 0};
}

// "-N": the last N bytes.
RangeRequest SuffixRange(std::uint64_t count, std::uint64_t size) {
    if (count == 0 || size == 0) return Unsatisfiable();
    // With size 100, "-30" gives bytes 70 to 99, and "-500" is cut to 0 to 99.
    return Part(size - std::min(count, size), size - 1);
}

}  // namespace

RangeRequest ParseRangeHeader(std::string_view header, std::uint64_t size) {
    // The unit is matched case-sensitively, so "Bytes=0-9" is served whole.
    if (header.substr(0, kBytesUnit.size()) != kBytesUnit) return {};
    const std::string_view rangeText = header.substr(kBytesUnit.size());
    const std::size_t dash = rangeText.find('-');
    if (dash == std::string_view::npos || rangeText.find(',') != std::string_view::npos) return {};

    const auto first = ParseByteNumber(rangeText.substr(0, dash));
    const auto last = ParseByteNumber(rangeText.substr(dash + 1));
    if (!first && !last) return {};
    if (!first) return SuffixRange(*last, size);
    // A reversed range such as "500-100" is served whole, not refused.
    if (last && *last < *first) return {};
    if (*first >= size) return Unsatisfiable();
    // "10-" on 100 bytes gives 10 to 99, and "10-5000" is cut to 10 to 99. When size is 0, the
    // check above always returns first, so size - 1 never wraps.
    return Part(*first, std::min(last.value_or(size - 1), size - 1));
}

}  // namespace vesker
