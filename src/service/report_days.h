#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesker::service {

// Days as the field store keeps them: UTC, "YYYY-MM-DD".

// The day `text` names; nothing when it is not a real day in that form.
std::optional<std::chrono::sys_days> ReadDay(std::string_view text);
std::string DayText(std::chrono::sys_days day);

// The days from `first` to `last`, both included, at most `longest` of them (the first ones);
// empty when either does not read or `last` comes before `first`.
std::vector<std::string> DaysFromTo(const std::string& first, const std::string& last, int longest = 3660);

struct DayRange {
    std::string first;
    std::string last;
};

// The `count` days (1 or more) that end with today, UTC.
DayRange DaysEndingToday(int count);

}  // namespace vesker::service
