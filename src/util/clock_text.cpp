/*
 * Formats the current local time; localtime_r fills a tm owned by the caller, so concurrent calls
 * share no buffer.
 */
#include "util/clock_text.h"

#include <ctime>

namespace vesker {

std::string FormatNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

}  // namespace vesker
