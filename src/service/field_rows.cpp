/*
 * Tests whether check and outcome rows are fit to be stored, and takes the day out of a UTC
 * moment. FollowsPattern checks only the shape, digit by digit, so the digits are not checked as a
 * real day or time.
 */
#include "service/field_rows.h"

#include <string_view>

namespace vesker::service {

namespace {

// `text` follows `pattern`, where '9' stands for any decimal digit and other characters for themselves.
bool FollowsPattern(std::string_view text, std::string_view pattern) {
    // Comparing lengths first keeps pattern[i] in range.
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool fits = pattern[i] == '9' ? (text[i] >= '0' && text[i] <= '9') : text[i] == pattern[i];
        if (!fits) return false;
    }
    return true;
}

constexpr std::string_view kDayPattern = "9999-99-99";
constexpr std::string_view kMomentPattern = "9999-99-99T99:99:99Z";

}  // namespace

std::string CheckRowProblem(const CheckRow& row) {
    if (!FollowsPattern(row.day, kDayPattern)) return "the day \"" + row.day + "\" is not YYYY-MM-DD";
    if (row.client.empty()) return "a check without a client";
    return "";
}

std::string OutcomeRowProblem(const OutcomeRow& row) {
    if (!FollowsPattern(row.receivedAt, kMomentPattern))
        return "the moment \"" + row.receivedAt + "\" is not YYYY-MM-DDTHH:MM:SSZ";
    if (row.client.empty()) return "an outcome without a client";
    if (row.outcome.empty()) return "an outcome without its name";
    return "";
}

// This takes the first ten characters without checking them. A shorter string comes back whole.
std::string DayOf(const std::string& utcMoment) { return utcMoment.substr(0, kDayPattern.size()); }

}  // namespace vesker::service
