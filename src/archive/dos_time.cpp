#include "archive/dos_time.h"

#include <limits>

namespace vesker {

namespace {

constexpr std::time_t kDay = 24 * 60 * 60;

std::tm DosFields(unsigned long dosDateTime) {
    const unsigned date = static_cast<unsigned>(dosDateTime >> 16) & 0xFFFF;
    const unsigned time = static_cast<unsigned>(dosDateTime) & 0xFFFF;
    std::tm fields{};
    fields.tm_year = static_cast<int>((date >> 9) & 0x7F) + 1980 - 1900;
    fields.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    fields.tm_mday = static_cast<int>(date & 0x1F);
    fields.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    fields.tm_min = static_cast<int>((time >> 5) & 0x3F);
    fields.tm_sec = static_cast<int>(time & 0x1F) * 2;
    fields.tm_isdst = -1;
    return fields;
}

long OffsetAt(std::time_t when) {
    std::tm local{};
    return localtime_r(&when, &local) != nullptr ? local.tm_gmtoff : std::numeric_limits<long>::min();
}

}  // namespace

// mktime looks at the time zone file again on every call, so where the zone's offset stays the
// same for a day either side the time is worked out from that offset instead: there it has
// exactly one answer, the one mktime gives.
std::time_t DosTimeToLocal(unsigned long dosDateTime) {
    std::tm fields = DosFields(dosDateTime);
    std::tm wall = fields;
    const std::time_t wallAsUtc = timegm(&wall);
    if (wallAsUtc != static_cast<std::time_t>(-1)) {
        const long offset = OffsetAt(wallAsUtc);
        const std::time_t guess = wallAsUtc - offset;
        if (offset != std::numeric_limits<long>::min() && OffsetAt(guess) == offset &&
            OffsetAt(guess - kDay) == offset && OffsetAt(guess + kDay) == offset)
            return guess;
    }
    return std::mktime(&fields);
}

}  // namespace vesker
