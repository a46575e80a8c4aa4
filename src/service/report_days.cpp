/*
 * Reads and writes UTC days as "YYYY-MM-DD" and lists runs of them. ReadDay checks the shape and
 * the calendar, and DayText writes the same form back. DaysFromTo and DaysEndingToday build on the
 * two to make the day ranges the reports use.
 */
#include "service/report_days.h"

#include <charconv>
#include <cstdio>

namespace vesker::service {

namespace {

using namespace std::chrono;

std::optional<int> ReadNumber(std::string_view text) {
    int value = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (fault != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<sys_days> ReadDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Every digit position is checked first, so each ReadNumber below is sure to succeed and its
    // dereference holds.
    for (const std::size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
    const year_month_day date{year(*ReadNumber(text.substr(0, 4))), month(static_cast<unsigned>(*ReadNumber(text.substr(5, 2)))),
                              day(static_cast<unsigned>(*ReadNumber(text.substr(8, 2))))};
    // This rejects days that fit the pattern but not the calendar, such as "2023-02-30" or month
    // "13".
    if (!date.ok()) return std::nullopt;
    return sys_days(date);
}

std::string DayText(sys_days day) {
    const year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return text;
}

std::vector<std::string> DaysFromTo(const std::string& first, const std::string& last, int longest) {
    const std::optional<sys_days> from = ReadDay(first);
    const std::optional<sys_days> to = ReadDay(last);
    std::vector<std::string> range;
    if (!from || !to) return range;
    // A `last` before `first` runs no step and gives an empty list. `longest` stops long ranges
    // after their first days.
    for (sys_days day = *from; day <= *to && static_cast<int>(range.size()) < longest; day += days(1))
        range.push_back(DayText(day));
    return range;
}

DayRange DaysEndingToday(int count) {
    const sys_days today = floor<days>(system_clock::now());
    // For example, a count of 3 gives the day before yesterday to today.
    return {DayText(today - days(count - 1)), DayText(today)};
}

}  // namespace vesker::service
